#pragma once

#include "component_files.h"

#include <QString>

#include <memory>

class TLocalImages;
class TkavroPageComponent;
struct TkavroProfile;

// The model of an account as its cache files hold it: what the last stored
// profile gave, read back at start-up and on an account switch so that the
// pages show before the device answers.
struct TkavroCachedLayout
{
    // nullptr, like alerts, when any of the three files is damaged.
    std::unique_ptr<TkavroPageComponent> basePage;
    // Never nullptr: a missing or damaged layout file gives a default frame.
    std::unique_ptr<TkavroFrameData> startFrame;
    std::unique_ptr<TkavroAlerts> alerts;
    QString error; // the first damaged file's reason

    TkavroCachedLayout();
    ~TkavroCachedLayout();
    TkavroCachedLayout(TkavroCachedLayout &&) noexcept;
    TkavroCachedLayout &operator=(TkavroCachedLayout &&) noexcept;

    bool ok() const { return error.isEmpty(); }
};

namespace kavro {

// Writes the component tree, the frames and the alerts of a storable profile
// to the account's files (in folder; the data folder when empty). Stops at
// the first file that cannot be written and answers false with the reason;
// a profile that is not storable writes nothing and answers false.
bool saveProfileFiles(const TkavroProfile &profile, int account, const QString &folder = QString(),
                      QString *error = nullptr);

// Reads the three files of an account. A missing file gives an empty object
// (a node without fields, a default frame, no alerts).
TkavroCachedLayout loadLayoutFiles(int account, const QString &folder = QString());

// The account files together with the account's cached images, for the
// settings dialog's reordering and removing of accounts. images may be
// nullptr when no image cache exists yet.
void switchProfileAccountFiles(TLocalImages *images, int ac1, int ac2,
                               const QString &folder = QString());
void removeProfileAccountFiles(TLocalImages *images, int ac, const QString &folder = QString());

} // namespace kavro
