/*
 * Moves a parsed profile into an account's three cache files and reads them back, and keeps those
 * files in step with the account's cached images when accounts are swapped or removed.
 * saveProfileFiles writes the component tree, then the frames, then the alerts. loadLayoutFiles
 * reads the same three files in that order.
 */
#include "profile_store.h"

#include "local_images.h"
#include "page_component.h"
#include "profile_parser.h"

TkavroCachedLayout::TkavroCachedLayout() = default;
TkavroCachedLayout::~TkavroCachedLayout() = default;
TkavroCachedLayout::TkavroCachedLayout(TkavroCachedLayout &&) noexcept = default;
TkavroCachedLayout &TkavroCachedLayout::operator=(TkavroCachedLayout &&) noexcept = default;

namespace kavro {

bool saveProfileFiles(const TkavroProfile &profile, int account, const QString &folder,
                      QString *error)
{
    // The root check guards the dereference below, because storable() looks only at the frame and
    // the start page.
    if (!profile.storable() || !profile.root) {
        if (error)
            *error = QStringLiteral("Profile without frame or start page");
        return false;
    }
    if (!saveComponentFile(accountFilePath(componentFileName(account), folder), *profile.root,
                           error))
        return false;
    if (!saveLayoutFile(accountFilePath(layoutFileName(account), folder), *profile.startFrame,
                        error))
        return false;
    return saveAlertFile(accountFilePath(alertFileName(account), folder), profile.alerts, error);
}

TkavroCachedLayout loadLayoutFiles(int account, const QString &folder)
{
    TkavroCachedLayout out;
    // One error string serves all three reads; each failure copies it into out.error only while
    // out.error is still empty, so the reason kept is the first damaged file's.
    QString error;
    out.basePage = loadComponentFile(accountFilePath(componentFileName(account), folder), &error);
    if (!out.basePage)
        out.error = error;
    out.startFrame = loadLayoutFile(accountFilePath(layoutFileName(account), folder), &error);
    if (!out.startFrame) {
        if (out.error.isEmpty())
            out.error = error;
        // The default frame lets callers dereference startFrame without a check, even when ok() is
        // false.
        out.startFrame = std::make_unique<TkavroFrameData>();
    }
    out.alerts = loadAlertFile(accountFilePath(alertFileName(account), folder), &error);
    if (!out.alerts && out.error.isEmpty())
        out.error = error;
    // Pages and alerts of half a profile would not fit together.
    if (!out.error.isEmpty()) {
        // basePage and alerts are dropped together, while startFrame keeps whatever was read or
        // the default frame.
        out.basePage.reset();
        out.alerts.reset();
    }
    return out;
}

void switchProfileAccountFiles(TLocalImages *images, int ac1, int ac2, const QString &folder)
{
    if (images)
        images->switchAccountImages(ac1, ac2);
    switchAccountFiles(ac1, ac2, folder);
}

void removeProfileAccountFiles(TLocalImages *images, int ac, const QString &folder)
{
    removeAccountFiles(ac, folder);
    if (images)
        images->removeAccountImages(ac);
}

} // namespace kavro
