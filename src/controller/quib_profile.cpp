// The controller's profile model: reading a profile, storing it in the
// account files, loading it back, and fetching the custom images it names.
#include "quib.h"

#include "component_files.h"
#include "http_call.h"
#include "kavro_base.h"
#include "languages.h"
#include "local_images.h"
#include "log.h"
#include "page_component.h"
#include "profile_parser.h"
#include "profile_store.h"
#include "request.h"
#include "status_cache.h"

// Parses a profile and applies it; on failure it logs, calls onLoadProfileFailed and returns
// false. Otherwise a demo gets a stop row on its start page, while a real account has its images
// handed to the image store and, for a storable profile, its files, status cache entry and
// settings renewed; only a storable profile then replaces the shown pages, with the rebuild
// queued.
bool TQuib::parseProfileXML(const QString &xml)
{
    // The warning flags are cleared before parsing, so they are false even when the read fails.
    OtherWarning = OtherWarning3 = OtherWarning4 = OtherWarning5 = OtherWarning6 = false;
    QString error;
    std::unique_ptr<TkavroProfile> profile = kavro::parseProfileXml(xml, &error);
    if (!profile) {
        kavro::Log(QStringLiteral("Profile could not be read: ") + error);
        if (onLoadProfileFailed)
            onLoadProfileFailed();
        return false;
    }
    if (onLog)
        for (const QString &line : std::as_const(profile->subpageLog))
            onLog(line);

    if (demo > 0) {
        // The demos end through a row on their start page.
        if (TkavroPageComponent *start = profile->startPage()) {
            // The row is added only when the start page and its first section exist; otherwise the
            // demo profile is used as it is.
            if (TkavroPageComponent *section = start->getSection(0)) {
                auto *row = new TkavroPageComponent;
                row->setCType(QStringLiteral("sendvalue"));
                row->setName(kavro::translate(QStringLiteral("Stop demo")));
                row->setStatusgroup(QString());
                row->setSendgroup(QString());
                row->setExtra(QStringLiteral("stopdemo=1"));
                row->initVisEn();
                section->addChildComponent(row);
            }
        }
    } else {
        TkavroSettings *a = activeAccount();
        if (localImages && a)
            localImages->processImageArray(profile->images, a->Profile);
        // This needs both a storable profile and an active account; a failed file write below is
        // only logged, and the flags and settings are still taken.
        if (profile->storable() && a) {
            data.DeviceNameChanged = true;
            SetDeviceToken();
            TkavroStatusCache::instance().deleteNumber(data.accountnr);
            QString why;
            if (!kavro::saveProfileFiles(*profile, data.accountnr, accountFolder, &why))
                kavro::Log(QStringLiteral("Account files not written: ") + why);
            const TkavroProfileFlags &f = profile->flags;
            a->MD5 = f.MD5;
            a->allowFullColorIcons = f.allowFullColorIcons;
            a->forceDesign = f.forceDesign;
            // A preferred design of -2 survives unless the profile forces its design: with
            // forceDesign 0 it stays -2, and with forceDesign 1 it takes the profile's value.
            if (!(a->preferedDesign == -2 && a->forceDesign != 1))
                a->preferedDesign = f.preferedDesign;
            a->returnToPage = f.returnToPage;
            a->returnToPageTime = f.returnToPageTime;
            a->mainConfigScenesEnabled = f.mainConfigScenesEnabled;
            a->mainConfigSchedulerEnabled = f.mainConfigSchedulerEnabled;
            a->mainConfigAlertsEnabled = f.mainConfigAlertsEnabled;
            a->mainConfigSimulationEnabled = f.mainConfigSimulationEnabled;
            a->deviceHasSEMSetup = f.deviceHasSEMSetup;
            a->mainConfigSEMEnabled = f.mainConfigSEMEnabled;
            // A design number packs type and colour scheme together: 2003 gives type 2 and scheme
            // 3, and a negative number leaves both as they were.
            if (a->preferedDesign >= 0) {
                a->designType = a->preferedDesign / 1000;
                a->designColorScheme = a->preferedDesign % 1000;
                a->autoDarkMode = true;
            }
            saveSettings();
        }
    }
    // Only a profile with frames and a start page replaces what is shown.
    if (!profile->storable())
        return true;
    // The old page tree is parked in m_retiredBasePage, so it stays alive until recreateLayout has
    // called onLayoutChanged.
    m_retiredBasePage = std::move(basePage);
    basePage = std::move(profile->root);
    XMLstartFrame = std::move(profile->startFrame);
    Alerts = std::make_unique<TkavroAlerts>(std::move(profile->alerts));
    // The rebuild is queued, so parseProfileXML returns true before listeners see the new layout.
    QMetaObject::invokeMethod(
        this, [this] { recreateLayout(); }, Qt::QueuedConnection);
    return true;
}

void TQuib::loadLayout()
{
    // Unlike parseProfileXML, a failed read is only logged, its result still replaces the shown
    // pages, and the rebuild runs at once.
    TkavroCachedLayout cached = kavro::loadLayoutFiles(data.accountnr, accountFolder);
    if (!cached.ok())
        kavro::Log(QStringLiteral("Account files could not be read: ") + cached.error);
    m_retiredBasePage = std::move(basePage);
    basePage = std::move(cached.basePage);
    XMLstartFrame = std::move(cached.startFrame);
    Alerts = std::move(cached.alerts);
    recreateLayout();
}

// Listeners are told first; the retired page tree is freed only afterwards.
void TQuib::recreateLayout()
{
    if (onLayoutChanged)
        onLayoutChanged();
    m_retiredBasePage.reset();
}

void TQuib::switchAccountFiles(int ac1, int ac2)
{
    kavro::switchProfileAccountFiles(localImages, ac1, ac2, accountFolder);
}

void TQuib::removeAccountFiles(int ac)
{
    kavro::removeProfileAccountFiles(localImages, ac, accountFolder);
}

void TQuib::setLocalImages(TLocalImages *images)
{
    // The store asks the controller for each image through requestFetch; a null store only clears
    // localImages.
    localImages = images;
    if (images)
        images->requestFetch = [this](const TImageInfo &item) { getLocalImage(item); };
}

void TQuib::deliverImage(int identifier, const QByteArray &bytes, int httpStatus, bool ok)
{
    if (!localImages)
        return;
    // Success passes the bytes and HTTP status to the store, while failure passes only the
    // identifier; the layout refreshes its images either way.
    if (ok)
        localImages->parseData(identifier, bytes, httpStatus);
    else
        localImages->fetchFailed(identifier);
    if (layout)
        layout->refreshImages();
}

void TQuib::getLocalImage(const TImageInfo &Item)
{
    const int id = Item.identifier;
    // An image without a URL is fetched from the device through the profile overload, and only
    // while device commands are allowed.
    if (Item.LoadURL.isEmpty()) {
        if (!deviceCommandAllowed()) {
            // Nothing can fetch it now; the next image gets its turn.
            QMetaObject::invokeMethod(
                this, [this, id] { deliverImage(id, {}, 0, false); }, Qt::QueuedConnection);
            return;
        }
        getLocalImage(Item.profile, id);
        return;
    }
    auto *call = new THTTPcall(this);
    auto done = [this, id](THTTPcall *c, int, int httpCode, bool, const QString &) {
        // Any status from 200 to 299 counts as success; a 404, for example, still passes its body,
        // but with ok false.
        deliverImage(id, c->BodyStream, httpCode, httpCode >= 200 && httpCode < 300);
        c->deleteLater();
    };
    call->OnFinished = done;
    call->OnFailed = [this, id](THTTPcall *c, int, int, bool, const QString &) {
        deliverImage(id, {}, 0, false);
        c->deleteLater();
    };
    // A call that can't connect is reported through the same queued failure path, so the store
    // hears of it only after this call has returned.
    if (!call->Connect(Item.LoadURL)) {
        call->deleteLater();
        QMetaObject::invokeMethod(
            this, [this, id] { deliverImage(id, {}, 0, false); }, Qt::QueuedConnection);
    }
}
