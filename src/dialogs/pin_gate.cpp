/*
 * Decides whether a window needs the settings PIN and, if so, asks for it. An empty SetupPIN turns
 * every guard off. The general settings need the PIN whenever one is set, and every other feature
 * follows its own flag.
 */
#include "pin_gate.h"

#include "kavro_base.h"

namespace kavro {

bool featureNeedsPIN(const TkavroSettingsData &d, TkavroFeature f)
{
    if (d.SetupPIN.isEmpty())
        return false;
    switch (f) {
    case TkavroFeature::GeneralSettings:
        return true;
    case TkavroFeature::Scenes:
        return d.PINreqScene;
    case TkavroFeature::Scheduler:
        return d.PINreqScheduler;
    case TkavroFeature::Alerts:
        return d.PINreqAlert;
    case TkavroFeature::Simulation:
        return d.PINreqSimu;
    case TkavroFeature::Style:
        return d.PINreqStyle;
    case TkavroFeature::FirmwareUpdate:
        return d.PINreqFirmwareUpdate;
    case TkavroFeature::SEM:
        return d.PINreqSEM;
    }
    // Reached only for a value outside the listed cases, which then counts as guarded.
    return true;
}

bool featureAllowed(const TkavroSettingsData &d, TkavroFeature f)
{
    return !featureNeedsPIN(d, f) || askPIN(d.SetupPIN);
}

} // namespace kavro
