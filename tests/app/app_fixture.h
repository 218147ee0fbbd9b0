#pragma once

#include "settings_file.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>

// A private data folder holding one account that points at a closed port on
// 127.0.0.1 and the cached files of a small profile: an "h" frame with a
// fixed page frame showing page 1 ("Home") and a rest page frame showing
// page 2 ("Living"); page 3 ("Plan") is reached by number. The switch
// "Light" on page 1 shows status 12 and sends to group 1/1/1. Alerts: 5
// "Door [x] at [t]" (sound "doorbell", opens page 3, at most every 300 s),
// 6 "-" (sound "bell") and 7 "." (a sound name that is a path).
struct TAppFixture
{
    QTemporaryDir dir;
    QString dataHome() const;
    // Makes the folder the process's data folder and writes the files.
    void prepare(int introdone, int returnToPageTime = 60,
                 const std::function<void(TkavroSettingsData &)> &tweak = {});
};

// Runs the event loop until pred holds or ms passed.
bool waitFor(const std::function<bool()> &pred, int ms);
