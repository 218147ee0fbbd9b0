// The device command set of the controller and the routing of answers.
#include "quib.h"

#include "chart_statistics_controller.h"
#include "kavro_base.h"
#include "languages.h"
#include "log.h"
#include "request.h"
#include "local_images.h"
#include "sinks.h"
#include "text_util.h"

#include <QDateTime>

namespace {
// Separator between body lines. newRequest joins every body list with it into one string, and the
// batch bodies are built with it by hand.
const QString kCRLF = QStringLiteral("\r\n");

// Text fields from profiles or users cannot add lines to a framed body.
QString field(const QString &s)
{
    // Strips CR and LF so a profile or user value cannot end its own "key=value" line and start
    // another. All other characters pass unchanged, so "a\r\nb" becomes "ab".
    QString out = s;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}
} // namespace

// Every request made here is owned by m_owned and also listed by raw pointer in allrequests. The
// returned pointer stays valid for as long as m_owned holds its unique_ptr.
TkavroRequest *TQuib::newRequest(const QString &path, int version, const QStringList &body,
                                 int kind, bool doReturn, QObject *sender)
{
    auto owned = std::make_unique<TkavroRequest>();
    TkavroRequest *r = owned.get();
    r->postcom = path;
    r->postver = version;
    // The body list becomes a single string. For example, {"md5=x", "id=7", ""} joins to
    // "md5=x\r\nid=7\r\n". A trailing empty element is what gives the body its closing CRLF.
    r->postbody = QStringList{body.join(kCRLF)};
    r->toDo = kind;
    r->doReturn = doReturn;
    r->sender = sender;
    // Each request is stamped with the time it was created, not the time it is sent.
    r->onTime = QDateTime::currentDateTime();
    m_owned.push_back(std::move(owned));
    allrequests.append(r);
    return r;
}

QString TQuib::md5Line() const
{
    // The first body line of most commands. Without an active account it is "md5=" with an empty
    // value.
    const TkavroSettings *a = activeAccount();
    return QStringLiteral("md5=") + (a ? a->MD5 : QString());
}

bool TQuib::deviceCommandAllowed() const
{
    // Allows sending only outside demo mode (demo == 0), with a connector and an active account.
    // Every command checks this before send(), because send() dereferences kavroConnector and
    // several commands dereference activeAccount().
    return demo == 0 && kavroConnector && activeAccount();
}

void TQuib::send(TkavroRequest *r, Route route)
{
    // The connector is pointed at the current active account before every request, so a change of
    // account takes effect on the next command.
    kavroConnector->settings = activeAccount();
    switch (route) {
    case Route::P:
        kavroConnector->Request(r, true);
        break;
    case Route::S:
        kavroConnector->Request(r, false);
        break;
    case Route::LR:
    // Both LR routes send one copy of the request with argument 1 and a twin with argument 2. LR
    // leaves the two unlinked; LRTwins links them so that RequestFailed can let one side's failure
    // defer to the other.
    case Route::LRTwins: {
        // The same request to the local and the remote address.
        TkavroRequest *twin =
            newRequest(r->postcom, r->postver, {}, r->toDo, r->doReturn, r->sender);
        // The twin is created with an empty list and the joined body copied afterwards; passing
        // the body through newRequest again would join it a second time. postsubver and tag are
        // copied by hand because newRequest does not set them.
        twin->postbody = r->postbody;
        twin->postsubver = r->postsubver;
        twin->tag = r->tag;
        if (route == Route::LRTwins)
            TkavroRequest::linkTwins(r, twin);
        kavroConnector->RequestEx(r, false, 1);
        kavroConnector->RequestEx(twin, false, 2);
        break;
    }
    }
}

// ---- commands ---------------------------------------------------------------

void TQuib::getValueForGroup(const QString &statusgroup, QObject *Sender, int Tag)
{
    // An empty group asks for nothing, whether or not a batch is open.
    if (statusgroup.isEmpty())
        return;
    // In demo mode the demo host answers, if there is one, and nothing reaches the connector.
    if (demo != 0) {
        if (demoHost)
            demoHost->getValueForGroup(statusgroup, Sender, Tag);
        return;
    }
    if (!deviceCommandAllowed())
        return;
    // While a batch is open (between initMultiRequest and doMultiRequest), the ask is only
    // recorded. The member is kind 1 and is not put in allrequests or m_owned. dispatchBatch later
    // matches it by its snid.
    if (MultiGetStarted) {
        auto member = std::make_unique<TkavroRequest>();
        member->toDo = 1;
        member->snid = statusgroup;
        member->sender = Sender;
        member->tag = Tag;
        member->doReturn = true;
        MultiGetRequests->push_back(std::move(member));
        // Every asker gets the answer; the device is asked once per id.
        const QString id = field(statusgroup);
        // m_multiGetIds removes duplicates. Two asks for group "12" give two members but only one
        // "id=12" line, and both members receive the answer.
        if (!m_multiGetIds.contains(id)) {
            m_multiGetIds.insert(id);
            MultiGetRequestString += QStringLiteral("id=") + id + kCRLF;
        }
        return;
    }
    // A single ask sends "md5=…\r\nid=<group>\r\n" as kind 1. RequestSucces routes the answer to
    // dispatchKind1.
    TkavroRequest *r = newRequest(
        QStringLiteral("/iphone/status"), 2,
        {md5Line(), QStringLiteral("id=") + field(statusgroup), QString()}, 1, true, Sender);
    r->tag = Tag;
    send(r, Route::P);
}

void TQuib::initMultiRequest()
{
    // Ignored in demo mode and when a batch is already open, so a nested call cannot discard asks
    // that are already recorded.
    if (demo != 0 || MultiGetStarted)
        return;
    MultiGetStarted = true;
    MultiGetRequests = std::make_unique<TkavroRequestList>();
    MultiGetRequestString.clear();
    m_multiGetIds.clear();
}

void TQuib::doMultiRequest()
{
    if (!MultiGetStarted || demo != 0)
        return;
    // The flag is cleared first, so calls to getValueForGroup after this point go out singly. If
    // nothing was recorded, or sending is not allowed, the members are dropped and no asker gets
    // an answer.
    MultiGetStarted = false;
    m_multiGetIds.clear();
    if (MultiGetRequestString.isEmpty() || !deviceCommandAllowed()) {
        MultiGetRequests.reset();
        return;
    }
    TkavroRequest *r = newRequest(QStringLiteral("/iphone/mstatus"), 2, {}, 5, true, nullptr);
    // The body is the md5 line, one id line per distinct group, and a closing "id=0" line. For
    // groups 5 and 9 this gives "md5=…\r\nid=5\r\nid=9\r\nid=0\r\n".
    r->postbody =
        QStringList{md5Line() + kCRLF + MultiGetRequestString + QStringLiteral("id=0") + kCRLF};
    // The recorded members move into the request as its subrequests, where dispatchBatch reads
    // them. The tag is the controller's own tag member, not any member's tag.
    r->subrequests = std::move(*MultiGetRequests);
    MultiGetRequests.reset();
    MultiGetRequestString.clear();
    r->tag = tag;
    send(r, Route::P);
}

void TQuib::setValueForCID(const QString &value, const QString &CID, int valuetype, QObject *Sender)
{
    // The demo host gets the value without its type.
    if (demo != 0) {
        if (demoHost)
            demoHost->setValueForCID(value, CID, Sender);
        return;
    }
    if (!deviceCommandAllowed())
        return;
    QString line;
    // Types 1 to 3 select "i", "f" or "s". Any other type builds no line. For example, type 2 with
    // CID "c1" and value "3.5" gives "cid=c1,type=f,value=3.5".
    if (valuetype >= 1 && valuetype <= 3) {
        static const char *types[] = {"i", "f", "s"};
        line = QStringLiteral("cid=") + field(CID) + QStringLiteral(",type=") +
               QLatin1String(types[valuetype - 1]) + QStringLiteral(",value=") + field(value);
    }
    // During a multi-send the line is only appended. An empty line adds nothing.
    if (MultiSendStarted) {
        if (!line.isEmpty())
            MultiSendString += line + kCRLF;
        return;
    }
    // The single form is the md5 line, the value line and an empty element, which ends the body
    // with CRLF. Without a value line it is just the md5 line and CRLF.
    QStringList body{md5Line()};
    if (!line.isEmpty())
        body << line << QString();
    else
        body << QString();
    send(newRequest(QStringLiteral("/iphone/send"), 2, body, 4, true, Sender), Route::P);
}

void TQuib::setValueForGroup(const QString &group, const QString &EIS, const QString &value,
                             QObject *Sender)
{
    if (demo != 0) {
        if (demoHost)
            demoHost->setValueForGroup(group, EIS, value, Sender);
        return;
    }
    if (!deviceCommandAllowed())
        return;
    // The three lines are kept together as one block, both in a batch and in a single send.
    const QStringList lines{QStringLiteral("group=") + field(group),
                            QStringLiteral("eis=") + field(EIS),
                            QStringLiteral("value=") + field(value)};
    if (MultiSendStarted) {
        MultiSendString += lines.join(kCRLF) + kCRLF;
        return;
    }
    send(newRequest(QStringLiteral("/iphone/send"), 2,
                    QStringList{md5Line()} + lines + QStringList{QString()}, 4, true, Sender),
         Route::P);
}

void TQuib::initMultiSend()
{
    // Unlike initMultiRequest, this is not blocked in demo mode. A second call while a batch is
    // open keeps the collected lines.
    if (MultiSendStarted)
        return;
    MultiSendStarted = true;
    MultiSendString.clear();
}

void TQuib::doMultiSend()
{
    if (!MultiSendStarted)
        return;
    MultiSendStarted = false;
    // When sending is not allowed, the collected lines stay in MultiSendString until the next
    // initMultiSend clears them.
    if (!deviceCommandAllowed())
        return;
    TkavroRequest *r = newRequest(QStringLiteral("/iphone/msend"), 2, {}, 4, true, nullptr);
    // The body is the md5 line, every collected line and a closing "END" line. It is sent even
    // when nothing was collected.
    r->postbody = QStringList{md5Line() + kCRLF + MultiSendString + QStringLiteral("END") + kCRLF};
    MultiSendString.clear();
    send(r, Route::P);
}

void TQuib::previewComponents(const QString &compString, QObject *Sender)
{
    if (!deviceCommandAllowed())
        return;
    TkavroRequest *r =
        newRequest(QStringLiteral("/iphone/previewscenario"), 2, {}, 8, true, Sender);
    // compString goes in as given, without field(). It is closed by "END\n" with a bare LF, and
    // the request is kind 8, the same kind saveScene uses.
    r->postbody = QStringList{md5Line() + kCRLF + compString + QStringLiteral("END\n")};
    send(r, Route::P);
}

void TQuib::getSEMhtml(QObject *Sender, bool combinedfases, int phase, int chart)
{
    if (!deviceCommandAllowed())
        return;
    // No table translates "langcode": the key itself is what the device gets.
    const QString body = QStringLiteral("sum=%1,lang=%2,phase=%3,chart=%4")
                             .arg(combinedfases ? 1 : 0)
                             .arg(kavro::translate(QStringLiteral("langcode")))
                             .arg(phase)
                             .arg(chart);
    send(
        newRequest(QStringLiteral("/semcharts"), 2, {md5Line(), body, QString()}, 42, true, Sender),
        Route::S);
}

void TQuib::getSEMjson(QObject *Sender, qint64 sid)
{
    if (!deviceCommandAllowed())
        return;
    TkavroRequest *r =
        newRequest(QStringLiteral("/semjson"), 2,
                   {md5Line(), QStringLiteral("sid=%1").arg(sid), QString()}, 43, true, Sender);
    // snid carries the sid as text; a cell sink receives it with the answer. A nonzero sid uses
    // route P and sid 0 uses route S.
    r->snid = QString::number(sid);
    send(r, sid != 0 ? Route::P : Route::S);
}

void TQuib::execOnSEM(QObject *Sender, qint64 sid, const QString &command)
{
    if (!deviceCommandAllowed())
        return;
    TkavroRequest *r = newRequest(QStringLiteral("/semset"), 2,
                                  {md5Line(), field(command), QString()}, 44, true, Sender);
    r->snid = QString::number(sid);
    send(r, Route::S);
}

void TQuib::getAccessToken(QObject *Sender, const QString &tokentype, const QString &comtype)
{
    if (!deviceCommandAllowed())
        return;
    TkavroRequest *r = newRequest(
        QStringLiteral("/acctoken"), 2,
        {md5Line(), QStringLiteral("tokentype=") + field(tokentype), QString()}, 46, true, Sender);
    // comtype travels in snid. RequestSucces hands the token to shell.accessToken, and
    // RequestFailed calls shell.accessTokenFailed, only when snid is "1".
    r->snid = comtype;
    send(r, Route::S);
}

void TQuib::reloadConfigProxy(QObject *Sender)
{
    // Both status warnings are reset even when no request goes out.
    UPSKStatusWarning = UPSKStatusWarning3 = false;
    if (!deviceCommandAllowed())
        return;
    const TkavroSettings *a = activeAccount();
    // Version 3 bodies start with an empty line, so this body is CRLF, then the query, then two
    // trailing CRLFs. The profile number and the URL-encoded device ID fill the two markers.
    const QString query = QStringLiteral("/iphone/getconfigproxy.php?Profile=%1&DevType=Desktop&"
                                         "appv=3&DeviceToken=%2")
                              .arg(a->Profile)
                              .arg(kavro::urlEncode(kavro::getDeviceID()));
    // Kind 2 is sent as linked twins. The first success parses the profile XML, restarts the
    // timers and clears all senders.
    send(newRequest(QStringLiteral("/iphone/proxygeturl"), 3,
                    {QString(), query, QString(), QString()}, 2, true, Sender),
         Route::LRTwins);
}

void TQuib::getProfiles(QObject *Sender)
{
    // All six OtherWarning flags and both status warnings are cleared before any check, so they
    // reset even when nothing is sent.
    OtherWarning = OtherWarning2 = OtherWarning3 = OtherWarning4 = OtherWarning5 = OtherWarning6 =
        false;
    UPSKStatusWarning = UPSKStatusWarning3 = false;
    if (!deviceCommandAllowed())
        return;
    // Kind 3 is sent as linked twins. On success the other side's answer is switched off, so only
    // one profile list reaches onProfilesLoaded.
    send(newRequest(
             QStringLiteral("/iphone/proxygeturl"), 3,
             {QString(), QStringLiteral("/iphone/getprofilesproxy.php"), QString(), QString()}, 3,
             true, Sender),
         Route::LRTwins);
}

void TQuib::SetDeviceToken()
{
    // Settings are saved first, even when no request is then sent.
    saveSettings();
    if (!deviceCommandAllowed())
        return;
    const TkavroSettings *a = activeAccount();
    using kavro::urlEncode;
    // Built by concatenation: encoded values hold "%" signs that arg() would
    // take for its own markers.
    const QString params = QStringLiteral("Name=") + urlEncode(data.DeviceName) +
                           QStringLiteral("&Lang=") + urlEncode(Lang) + QStringLiteral("&Token=") +
                           urlEncode(kavro::getDeviceID()) + QStringLiteral("&DeviceType=3&pid=") +
                           QString::number(a->Profile) + QStringLiteral("&ds=") +
                           QString::number(a->designType) + QStringLiteral("&dsc=") +
                           QString::number(a->designColorScheme) + QStringLiteral("&dm=0&ovrn=") +
                           QString::number(data.DeviceNameChanged ? 1 : 0);
    // Kind 14 goes to both addresses without linking them. RequestFailed skips its twin and
    // warning handling for this kind, so a failure on either side raises no warning.
    send(newRequest(QStringLiteral("/iphone/proxygeturlP"), 3,
                    {QString(), QStringLiteral("/iphone/setDeviceToken.php"), params, QString(),
                     QString()},
                    14, true, nullptr),
         Route::LR);
}

void TQuib::getAlertLog(QObject *Sender, qint64 SinceWhen)
{
    if (!deviceCommandAllowed())
        return;
    const QString params =
        QStringLiteral("Profile=%1&Fromwhere=%2").arg(activeAccount()->Profile).arg(SinceWhen);
    // Kind 15 hands the alert log text to onDocument and dispatchExchange.
    send(newRequest(
             QStringLiteral("/iphone/proxygeturlP"), 3,
             {QString(), QStringLiteral("/iphone/getalertlog.php"), params, QString(), QString()},
             15, true, Sender),
         Route::S);
}

void TQuib::getLocalImage(int profile, int imageId)
{
    if (!deviceCommandAllowed())
        return;
    TkavroRequest *r =
        newRequest(QStringLiteral("/iphone/proxygeturlP"), 3,
                   {QString(), QStringLiteral("/iphone/getImage.php"),
                    QStringLiteral("Profile=%1&imageID=%2").arg(profile).arg(imageId), QString()},
                   51, true, nullptr);
    // nid carries the image id, so deliverImage receives it on both success and failure. There is
    // no sender.
    r->nid = imageId;
    send(r, Route::S);
}

void TQuib::getSonosImage(const QString &urls, QObject *Sender)
{
    if (!deviceCommandAllowed())
        return;
    TkavroRequest *r = newRequest(QStringLiteral("/iphone/proxysonosimage"), 3,
                                  {QString(), QString(), field(urls), QString()}, 55, true, Sender);
    r->postsubver = 3;
    send(r, Route::S);
}

void TQuib::getSnapShot(int snapshot, const QString &snapdevice, const QString &snapac,
                        QObject *Sender)
{
    // Demo mode returns before the snapac check, so no snapshot is requested in demo mode at all.
    if (demo != 0)
        return; // neither the device nor the web API has pictures for a demo
    // With an access value the picture is fetched through getSnapShotFromServer instead. That path
    // is not gated by deviceCommandAllowed here.
    if (!snapac.isEmpty()) {
        getSnapShotFromServer(snapshot, snapdevice, snapac);
        return;
    }
    if (!deviceCommandAllowed())
        return;
    TkavroRequest *r =
        newRequest(QStringLiteral("/iphone/getsnapshot"), 3,
                   {md5Line(), QStringLiteral("snapshot=%1").arg(snapshot),
                    QStringLiteral("device=") + field(snapdevice), QString(), QString()},
                   52, true, Sender);
    // nid carries the snapshot number to the snapshot sink, or to onSnapShotLoad, on both success
    // and failure.
    r->nid = snapshot;
    send(r, Route::S);
}

void TQuib::getFirmwareInfo(QObject *Sender)
{
    if (!deviceCommandAllowed())
        return;
    send(newRequest(QStringLiteral("/iphone/firmwareversion"), 2, {md5Line(), QString()}, 40, true,
                    Sender),
         Route::S);
}

void TQuib::getFirmwareUpdate(QObject *Sender, bool onlystatus)
{
    if (!deviceCommandAllowed())
        return;
    // Kind 38 starts an update and kind 39 only asks for its status. The firmware dialog receives
    // step 3 on success, and -4 or -5 on failure.
    send(newRequest(onlystatus ? QStringLiteral("/iphone/firmwareupdatestatus")
                               : QStringLiteral("/iphone/dofirmwareupdate"),
                    2, {md5Line(), QString()}, onlystatus ? 39 : 38, true, Sender),
         Route::S);
}

namespace {
// Path, body version and kind of one document command.
struct DocumentCommand
{
    const char *path;
    int version;
    int kind;
};
} // namespace

// Commands of the scene, schedule and simulation documents that the demo
// simulator can answer too.
#define KAVRO_DOC_COMMAND(method, path, version, kind)                                             \
    void TQuib::method(QObject *Sender)                                                            \
    {                                                                                              \
        if (demo != 0 && !demoHost)                                                                \
            return;                                                                                \
        if (demo == 0 && !deviceCommandAllowed())                                                  \
            return;                                                                                \
        TkavroRequest *r =                                                                         \
            newRequest(QStringLiteral(path), version, {md5Line(), QString()}, kind, true, Sender); \
        if (demo != 0) {                                                                           \
            demoHost->answerDocument(r);                                                           \
            return;                                                                                \
        }                                                                                          \
        send(r, Route::S);                                                                         \
    }

// Each expansion defines a command. In demo mode with a host, the request is built and handed to
// demoHost->answerDocument instead of being sent; in demo mode without a host, nothing is built.
// Outside demo mode it needs deviceCommandAllowed. The body is the md5 line and CRLF.
KAVRO_DOC_COMMAND(getScenes, "/iphone/scenes", 2, 6)
KAVRO_DOC_COMMAND(getCommands, "/iphone/gcommands", 2, 17)
KAVRO_DOC_COMMAND(getSchedulers, "/iphone/gschedule", 3, 9)
KAVRO_DOC_COMMAND(getScheduleParts, "/iphone/gschactions", 2, 10)
#undef KAVRO_DOC_COMMAND

void TQuib::getScene(int sceneID, QObject *Sender)
{
    // Same pattern as the macro above, with a sid line added to the body.
    if (demo == 0 && !deviceCommandAllowed())
        return;
    if (demo != 0 && !demoHost)
        return;
    TkavroRequest *r =
        newRequest(QStringLiteral("/iphone/gscene"), 3,
                   {md5Line(), QStringLiteral("sid=%1").arg(sceneID), QString()}, 7, true, Sender);
    if (demo != 0) {
        demoHost->answerDocument(r);
        return;
    }
    send(r, Route::S);
}

void TQuib::learnScene(int sceneID)
{
    if (!deviceCommandAllowed())
        return;
    // doReturn is false and there is no sender. The answer is ignored, and on failure
    // onCommandFailed is called instead of any warning.
    send(newRequest(QStringLiteral("/iphone/lscene"), 3,
                    {md5Line(), QStringLiteral("sid=%1").arg(sceneID), QString()}, 33, false,
                    nullptr),
         Route::S);
}

void TQuib::deleteScene(int sceneID, QObject *Sender)
{
    if (!deviceCommandAllowed())
        return;
    // Kind 25 has no case in RequestSucces, so success only frees the request.
    send(newRequest(QStringLiteral("/iphone/deletescene"), 3,
                    {md5Line(), QStringLiteral("sid=%1").arg(sceneID), QString()}, 25, true,
                    Sender),
         Route::S);
}

void TQuib::renameScene(int sceneID, const QString &newName, QObject *Sender)
{
    // In demo mode only a demo host is required; otherwise deviceCommandAllowed must hold.
    if (demo != 0 ? !demoHost : !deviceCommandAllowed())
        return;
    TkavroRequest *r = newRequest(QStringLiteral("/iphone/renamescene"), 3,
                                  {md5Line(), QStringLiteral("sid=%1").arg(sceneID),
                                   QStringLiteral("name=") + field(newName), QString()},
                                  26, true, Sender);
    if (demo != 0) {
        demoHost->answerDocument(r); // the simulator keeps the new name
        return;
    }
    send(r, Route::S);
}

void TQuib::addScene(QObject *Sender)
{
    if (!deviceCommandAllowed())
        return;
    send(newRequest(QStringLiteral("/iphone/addscene"), 3, {md5Line(), QString(), QString()}, 24,
                    true, Sender),
         Route::S);
}

void TQuib::saveScene(const QString &scenedata, QObject *Sender)
{
    if (demo != 0 ? !demoHost : !deviceCommandAllowed())
        return;
    TkavroRequest *r = newRequest(QStringLiteral("/iphone/sscene"), 2, {}, 8, true, Sender);
    // The scene data follows the md5 line as given, without field(), and without a closing CRLF.
    r->postbody = QStringList{md5Line() + kCRLF + scenedata};
    if (demo != 0) {
        demoHost->answerDocument(r);
        return;
    }
    send(r, Route::S);
}

void TQuib::saveScheduler(const QString &schdata, QObject *Sender)
{
    if (demo != 0 ? !demoHost : !deviceCommandAllowed())
        return;
    TkavroRequest *r = newRequest(QStringLiteral("/iphone/sschedule"), 2, {}, 11, true, Sender);
    // Same framing as saveScene, sent as kind 11.
    r->postbody = QStringList{md5Line() + kCRLF + schdata};
    if (demo != 0) {
        demoHost->answerDocument(r);
        return;
    }
    send(r, Route::S);
}

void TQuib::getSimulation(QObject *Sender)
{
    if (!deviceCommandAllowed())
        return;
    send(newRequest(QStringLiteral("/iphone/gsimulation"), 3, {md5Line(), QString()}, 30, true,
                    Sender),
         Route::S);
}

void TQuib::saveSimulation(const QString &simudata, QObject *Sender)
{
    if (!deviceCommandAllowed())
        return;
    // Kind 0 with doReturn false: success dispatches nothing, and failure goes to onCommandFailed.
    TkavroRequest *r = newRequest(QStringLiteral("/iphone/ssimulation"), 3, {}, 0, false, Sender);
    // An empty line separates the md5 line from the simulation data.
    r->postbody = QStringList{md5Line() + kCRLF + kCRLF + simudata};
    send(r, Route::S);
}

void TQuib::setSimulationStatus(int nstatus, QObject *Sender)
{
    if (!deviceCommandAllowed())
        return;
    // The status sits on the third line, after an empty second line. Like saveSimulation, failure
    // is reported only through onCommandFailed.
    send(newRequest(QStringLiteral("/iphone/setsimulationstatus"), 3,
                    {md5Line(), QString(), QStringLiteral("status=%1").arg(nstatus), QString()}, 0,
                    false, Sender),
         Route::S);
}

void TQuib::getStatistics(const QString &sid, QObject *Sender)
{
    if (demo != 0 ? !demoHost : !deviceCommandAllowed())
        return;
    // The sid passes through field(). The answer is kind 18, which goes to onDocument and to a
    // TChartStatistics sender.
    TkavroRequest *r = newRequest(
        QStringLiteral("/iphone/gstatistic"), 3,
        {md5Line(), QStringLiteral("sid=") + field(sid), QString(), QString()}, 18, true, Sender);
    if (demo != 0) {
        demoHost->answerDocument(r); // built-in statistics
        return;
    }
    send(r, Route::S);
}

void TQuib::enableRemoteAccess()
{
    if (!deviceCommandAllowed())
        return;
    // Kind 19 hides the loading form on success. On failure it raises forced warning 8; disable,
    // kind 20, raises forced warning 9.
    send(newRequest(QStringLiteral("/iphone/enableremoteaccess"), 3,
                    {md5Line(), QString(), QString()}, 19, true, nullptr),
         Route::S);
}

void TQuib::disableRemoteAccess()
{
    if (!deviceCommandAllowed())
        return;
    send(newRequest(QStringLiteral("/iphone/disableremoteaccess"), 3,
                    {md5Line(), QString(), QString()}, 20, true, nullptr),
         Route::S);
}

void TQuib::PageOpened(int p)
{
    // Not sent unless the firmware version reported by TkavroConThread is above 2005001.
    if (!deviceCommandAllowed() || TkavroConThread::deviceFirmwareVersion() <= 2005001)
        return;
    // The body names the profile and the page, for example "pageopened=4,2" for profile 4 and page
    // 2. Failure goes to onCommandFailed.
    send(newRequest(QStringLiteral("/iphone/pageopen"), 2,
                    {md5Line(),
                     QStringLiteral("pageopened=%1,%2").arg(activeAccount()->Profile).arg(p),
                     QString()},
                    27, false, nullptr),
         Route::S);
}

void TQuib::resetVisiblePageComponents()
{
    // Sends nothing; it only makes the layout refresh its values.
    if (layout)
        layout->RefreshValues();
}

// ---- answers ------------------------------------------------------------------

void TQuib::dispatchKind1(TkavroRequest *req)
{
    // Both answer lines must be longer than the prefixes cut off: 12 characters for the group and
    // 7 for the value. For example, a 10-character second line yields its last 3 characters. The
    // length check runs before any CR is removed.
    if (!req->doReturn || !req->sender)
        return;
    const QStringList lines = req->requestResultString.split(QLatin1Char('\n'));
    if (lines.size() < 2 || lines[0].size() <= 12 || lines[1].size() <= 7)
        return;
    QString first = lines[0];
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    QString second = lines[1];
    if (second.endsWith(QLatin1Char('\r')))
        second.chop(1);
    const QString group = first.mid(12);
    const QString value = second.mid(7);
    // Only the first sink type that matches receives the answer, tried in order: cell, status
    // string, value.
    if (auto *cell = dynamic_cast<IkavroCellSink *>(req->sender.data()))
        cell->setValue(group, QString(), value, req->tag);
    else if (auto *page = dynamic_cast<IkavroStatusStringSink *>(req->sender.data()))
        page->processStatusString(group, value, req->tag);
    else if (auto *node = dynamic_cast<IkavroValueSink *>(req->sender.data()))
        node->setValue(value, req->tag);
}

void TQuib::dispatchBatch(TkavroRequest *req)
{
    // Answers to doMultiRequest. Without subrequests there is no one to deliver to.
    if (!req->doReturn || !req->subrequests)
        return;
    QString id;
    TSetValueListener *lastListener = nullptr;
    for (QString line : req->requestResultString.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.startsWith(QLatin1String("id:"))) {
            // mid(4) skips "id:" and one more character, so "id: 12" gives "12".
            id = line.mid(4);
            continue;
        }
        // A value line counts only right after an id line. Lines before the first id are ignored.
        if (!line.startsWith(QLatin1String("value:")) || id.isEmpty())
            continue;
        // mid(7) skips "value:" and one more character, so "value: on" gives "on".
        const QString value = line.mid(7);
        // Every member asking for this id receives the value, so duplicate asks merged into one id
        // line are each answered. The sink order here differs from dispatchKind1.
        for (const auto &m : *req->subrequests) {
            if (m->snid != id || !m->sender || !m->doReturn)
                continue;
            QObject *s = m->sender.data();
            if (auto *node = dynamic_cast<IkavroValueSink *>(s)) {
                node->setValue(value, m->tag);
            } else if (auto *cell = dynamic_cast<IkavroCellSink *>(s)) {
                cell->setValue(m->snid, QString(), value, m->tag);
            } else if (auto *listener = dynamic_cast<TSetValueListenerObject *>(s)) {
                if (listener->listener.setValue)
                    listener->listener.setValue(m->snid, QString(), value, m->tag);
                // Only the last listener matched across the whole answer is remembered.
                lastListener = &listener->listener;
            } else if (auto *page = dynamic_cast<IkavroStatusStringSink *>(s)) {
                page->processStatusString(m->snid, value, m->tag);
            }
        }
        // Clearing the id means a second value line without a new id line is dropped.
        id.clear();
    }
    // allSet is called once, after every line, and only for that last listener.
    if (lastListener && lastListener->allSet)
        lastListener->allSet();
}

void TQuib::RequestSucces(TkavroRequest *req)
{
    // The request leaves the active list before dispatch. It is freed later through FreeDelayed,
    // so req stays usable until the end of this method.
    RemoveAllRequests(req);
    const bool configMenu = inConfigMenu;
    // Statuses 202, 203 and 204 raise warnings 3, 4 and 5, but only outside the config menu and
    // for requests that expect an answer. 202 is also silent for kinds 2, 51 and 52 and while
    // justActive is set.
    if (req->statusCode == 202) {
        if (req->toDo != 2 && req->toDo != 51 && req->toDo != 52 && !configMenu && req->doReturn &&
            !justActive)
            WarningNR(3);
    } else if (req->statusCode == 203 && !configMenu && req->doReturn) {
        WarningNR(4);
    } else if (req->statusCode == 204 && !configMenu && req->doReturn) {
        WarningNR(5);
    }
    if (req->simuPlayback && !configMenu && req->doReturn)
        WarningNR(24);

    switch (req->toDo) {
    case 1:
        dispatchKind1(req);
        break;
    case 2:
        // A loaded profile clears the warnings and all senders. It then opens the justActive
        // window, which keeps 202 warnings silent, and restarts the reconnect timer before
        // parsing.
        OtherWarning = OtherWarning2 = OtherWarning3 = OtherWarning4 = OtherWarning5 =
            OtherWarning6 = false;
        RemoveAllSenders(nullptr);
        justActive = true;
        m_activeTimer.start(activeDelayMs);
        m_reconnectTimer.start(reconnectIntervalMs);
        parseProfileXML(req->requestResultString);
        if (onDocument)
            onDocument(2, req);
        break;
    case 3:
        // The first profile list to arrive switches off the other side's answer.
        if (req->relatedRequest)
            req->relatedRequest->doReturn = false;
        if (onProfilesLoaded)
            onProfilesLoaded(req->requestResultString);
        break;
    case 5:
        dispatchBatch(req);
        break;
    case 6:
    case 7:
    case 9:
    case 10:
    case 15:
    case 17:
    case 24:
    case 30:
        if (onDocument)
            onDocument(req->toDo, req); // the text as it came (tools, logs)
        dispatchExchange(req);
        break;
    case 12:
        if (onAccountCheckResult)
            onAccountCheckResult(req->statusCode, req->tag, QString());
        break;
    case 18:
        if (req->doReturn && req->sender && onDocument)
            onDocument(18, req);
        if (auto *stats = qobject_cast<TChartStatistics *>(req->sender.data());
            stats && req->doReturn)
            stats->parseXMLString(req->requestResultString);
        break;
    case 19:
    case 20:
        if (req->doReturn && onHideLoadingForm)
            onHideLoadingForm();
        break;
    case 38:
    case 39:
        if (req->doReturn && shell.firmwareDialogOpen && shell.firmwareDialogOpen() &&
            shell.firmwareStep)
            shell.firmwareStep(3, req->statusCode, req->requestResultString);
        break;
    case 40:
        // Outside the firmware dialog, every line starting with "SN" updates the account's serial.
        // mid(3) turns "SN:ABC" into "ABC", and settings are saved only when the value differs
        // ignoring case.
        if (!req->doReturn)
            break;
        if (shell.firmwareDialogOpen && shell.firmwareDialogOpen()) {
            if (shell.firmwareStep)
                shell.firmwareStep(1, req->statusCode, req->requestResultString);
            break;
        }
        for (QString line : req->requestResultString.split(QLatin1Char('\n'))) {
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            TkavroSettings *a = activeAccount();
            if (!a || !line.startsWith(QLatin1String("SN")))
                continue;
            const QString sn = line.mid(3);
            if (sn.compare(a->SN, Qt::CaseInsensitive) != 0) {
                a->SN = sn;
                saveSettings();
            }
        }
        break;
    case 42:
        // A sender that is not a cell sink gets the page through shell.semHtml. A cell sink gets
        // it as a value with tag 42.
        if (shell.semHtml && req->sender && !dynamic_cast<IkavroCellSink *>(req->sender.data()))
            shell.semHtml(req->requestResultString);
        else if (auto *cell = dynamic_cast<IkavroCellSink *>(req->sender.data()))
            cell->setValue(req->snid, QString(), req->requestResultString, 42);
        break;
    case 43:
    case 44:
        if (!req->doReturn || !req->sender)
            break;
        if (auto *node = dynamic_cast<IkavroValueSink *>(req->sender.data()))
            node->setValue(req->requestResultString, 0);
        else if (auto *cell = dynamic_cast<IkavroCellSink *>(req->sender.data()))
            cell->setValue(req->snid, QString(), req->requestResultString, 0);
        else if (req->toDo == 43 && shell.semJson)
            shell.semJson(req->requestResultString);
        break;
    case 46:
        if (req->doReturn && req->snid == QLatin1String("1") && shell.accessToken)
            shell.accessToken(req->requestResultString);
        break;
    case 51:
        // The image is delivered regardless of doReturn.
        deliverImage(req->nid, req->requestData, req->statusCode, true);
        break;
    case 52:
        if (!req->doReturn)
            break;
        // A snapshot sink gets the raw data. With no sender at all, onSnapShotLoad gets the data
        // decoded by TLocalImages.
        if (auto *sink = dynamic_cast<IkavroSnapshotSink *>(req->sender.data()))
            sink->snapshotsucces(req->nid, req->requestData);
        else if (!req->sender && onSnapShotLoad)
            onSnapShotLoad(req->nid, TLocalImages::parseDataToBitmap(req->requestData));
        break;
    case 55:
        if (req->sender)
            if (auto *sink = dynamic_cast<IkavroImageSink *>(req->sender.data()))
                sink->imageLoaded(req->requestData);
        break;
    default:
        break;
    }
    FreeDelayed(req);
}

void TQuib::RequestFailed(TkavroRequest *req)
{
    RemoveAllRequests(req);
    const int kind = req->toDo;
    // onCommandFailed hears only about requests that expect no answer, such as learnScene,
    // saveSimulation or PageOpened.
    if (!req->doReturn && onCommandFailed)
        onCommandFailed(kind, req->ErrorNr, req->statusCode, req->sender.data());
    if (kind == 46 && req->snid == QLatin1String("1") && shell.accessTokenFailed)
        shell.accessTokenFailed(req->statusCode);
    // The SEM shell callbacks get an empty text only when the sender is neither a cell sink nor a
    // value sink.
    if ((kind == 42 || kind == 43) && req->doReturn && req->sender &&
        !dynamic_cast<IkavroCellSink *>(req->sender.data()) &&
        !dynamic_cast<IkavroValueSink *>(req->sender.data())) {
        if (kind == 42 && shell.semHtml)
            shell.semHtml(QString());
        if (kind == 43 && shell.semJson)
            shell.semJson(QString());
    }
    if ((kind == 40 || kind == 38 || kind == 39) && req->doReturn && shell.firmwareDialogOpen &&
        shell.firmwareDialogOpen() && shell.firmwareStep)
        shell.firmwareStep(kind == 40 ? -1 : kind == 38 ? -4 : -5, req->statusCode, QString());
    if (kind == 51)
        deliverImage(req->nid, {}, req->statusCode, false); // the next image gets its turn
    if (kind == 52 && req->doReturn) {
        if (auto *sink = dynamic_cast<IkavroSnapshotSink *>(req->sender.data()))
            sink->snapshotfailed(req->nid);
        else if (!req->sender && onSnapShotLoad)
            onSnapShotLoad(req->nid, QImage());
    }
    // A failed profile list clears its twin's link back to it. The loading form is hidden only
    // when no twin remains.
    if (kind == 3) {
        if (req->relatedRequest)
            req->relatedRequest->relatedRequest = nullptr;
        else if (onHideLoadingForm)
            onHideLoadingForm();
    }
    // Kinds 51, 52 and 14 skip the twin and warning handling below.
    if (kind != 51 && kind != 52 && kind != 14) {
        TkavroRequest *twin = req->relatedRequest;
        // While a linked twin is pending and this side expects an answer, this side is dropped
        // silently. Both links are cleared so the twin's own outcome follows the normal path.
        if (twin && req->doReturn) {
            // The twin decides; it learns why this side was refused.
            if (req->ErrorNr == 110)
                twin->relatedStatusCode = req->statusCode;
            twin->relatedRequest = nullptr;
            req->relatedRequest = nullptr;
            FreeDelayed(req);
            return;
        }
        // A side whose twin was refused reports the twin's status. For example, if the twin failed
        // with 110 and 401, and this side then fails with another error, it is reported as 110 and
        // 401, which gives warning 1.
        if (req->ErrorNr != 110 && req->relatedStatusCode > 0) {
            req->ErrorNr = 110;
            req->statusCode = req->relatedStatusCode;
        }
        // Profile loads and profile lists force their warnings.
        const bool force = kind == 2 || kind == 3;
        if (req->doReturn && kind != 12) {
            // Error 110 selects a warning by status. Any other error gives warning 2. Kind 12
            // raises no warning and reports through onAccountCheckResult instead.
            if (req->ErrorNr == 110) {
                if (req->statusCode == 401)
                    WarningNR(1, force);
                else if (req->statusCode == 404 && kind != 55)
                    WarningNR(6, force);
                else if (req->statusCode == 406 || req->statusCode == 407)
                    WarningNR(7, force);
                else if (req->statusCode == 408)
                    WarningNR(10);
            } else {
                WarningNR(2, force);
            }
        }
        if (kind == 2 && onLoadProfileFailed)
            onLoadProfileFailed();
        if (kind == 12 && onAccountCheckResult)
            onAccountCheckResult(req->statusCode, req->tag, QString());
        // Kind 18 tells onDocument about the failure with a negated kind, -18.
        if (kind == 18 && req->doReturn && req->sender && onDocument)
            onDocument(-18, req);
        if (auto *stats = qobject_cast<TChartStatistics *>(req->sender.data());
            stats && kind == 18 && req->doReturn)
            stats->failedCon();
        if (kind == 19 || kind == 20) {
            if (req->doReturn && onHideLoadingForm)
                onHideLoadingForm();
            // Warnings 8 and 9 are forced and raised even when no answer was expected.
            WarningNR(kind == 19 ? 8 : 9, true);
        }
    }
    // Every path through here ends in FreeDelayed, the twin branch included.
    FreeDelayed(req);
}
