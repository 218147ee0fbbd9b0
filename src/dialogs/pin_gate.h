#pragma once

#include "settings_file.h"

// Which windows the settings PIN guards. The general settings are guarded
// whenever a PIN exists; every other window when its flag is set as well.
enum class TkavroFeature
{
    GeneralSettings,
    Scenes,
    Scheduler,
    Alerts,
    Simulation,
    Style,
    FirmwareUpdate,
    SEM
};

namespace kavro {

// True when opening the feature has to ask for the PIN (no prompt here).
bool featureNeedsPIN(const TkavroSettingsData &d, TkavroFeature f);
// True when the feature may open: at once when it needs no PIN, else after
// the user typed the PIN (kavro::askPIN, compared with the stored hash). A
// wrong or cancelled PIN answers false and shows nothing further.
bool featureAllowed(const TkavroSettingsData &d, TkavroFeature f);

} // namespace kavro
