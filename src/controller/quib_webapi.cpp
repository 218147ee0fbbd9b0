// The controller's calls to the maker's web API: relay information, the
// server's message for this client, firmware availability and snapshots.
#include "quib.h"

#include "http_call.h"
#include "kavro_base.h"
#include "languages.h"
#include "local_images.h"
#include "log.h"
#include "settings.h"
#include "text_util.h"
#include "web_api.h"

#include <QImage>
#include <QUrl>

namespace {
// Starts a web API call owned by the controller; the call frees itself.
THTTPcall *startWebCall(QObject *owner, const QString &pathAndQuery, const QString &form,
                        std::function<void(THTTPcall *, bool ok)> done, qint64 maxBody = 0)
{
    // The done callback gets true from OnFinished and false from OnFailed. When the call can't be
    // started, it is freed, null is returned and done never runs, so callers report that case
    // themselves. A maxBody of 0 keeps the call's own limit.
    auto *call = new THTTPcall(owner);
    if (maxBody > 0)
        call->maxBody = maxBody;
    call->OnFinished = [done](THTTPcall *c, int, int, bool, const QString &) {
        done(c, true);
        c->deleteLater();
    };
    call->OnFailed = [done](THTTPcall *c, int, int, bool, const QString &) {
        done(c, false);
        c->deleteLater();
    };
    if (!TkavroWebApi::start(*call, pathAndQuery, form)) {
        call->deleteLater();
        return nullptr;
    }
    return call;
}
} // namespace

void TQuib::getRLXinfoFromServer(const TkavroSettings &msetting)
{
    // Results are cleared first, so a failed or unstarted call leaves every flag false except
    // rlxinfodone.
    rlxInfo = TRLXRect{};
    const TkavroSettings *a = activeAccount();
    // With no active account, the client id sent is 0.
    const QString form = TkavroWebApi::accountForm(a ? a->cliID : 0, msetting.RemoteHost,
                                                   msetting.Username, msetting.Password);
    auto finish = [this](THTTPcall *c, bool ok) {
        if (ok && c->HTTPcode == 200) {
            const QStringList parts = QString::fromUtf8(c->BodyStream).split(QLatin1Char(' '));
            // At least four space-separated fields are needed: "SU SD 1 42" sets up, down and
            // enabled to true and the value to 42. A non-numeric fourth field gives 0, and fewer
            // fields leave rlxinfosuccess false.
            if (parts.size() > 3) {
                rlxInfo.rlxinfoUS = parts[0] == QLatin1String("SU");
                rlxInfo.rlxinfoDS = parts[1] == QLatin1String("SD");
                rlxInfo.rlxinfoDE = parts[2] == QLatin1String("1");
                rlxInfo.rlxinfoDV = kavro::strToIntDef(parts[3].trimmed(), 0);
                rlxInfo.rlxinfosuccess = true;
            }
        }
        // On every path, success or not, rlxinfodone is set and onRLXInfoDone is called once.
        rlxInfo.rlxinfodone = true;
        if (onRLXInfoDone)
            onRLXInfoDone();
    };
    if (!startWebCall(this, QLatin1String(TkavroWebApi::kRLXClientInfoPath), form, finish)) {
        rlxInfo.rlxinfodone = true;
        if (onRLXInfoDone)
            onRLXInfoDone();
    }
}

// The answer is ignored, and nothing is sent without an active account.
void TQuib::tryEnableRLX()
{
    const TkavroSettings *a = activeAccount();
    if (!a)
        return;
    startWebCall(this, QLatin1String(TkavroWebApi::kTryRLXClientEnablePath),
                 TkavroWebApi::accountForm(*a), [](THTTPcall *, bool) {});
}

// Reads a flat JSON-like object as plain text: double quotes become backticks, the body is split
// at commas, and each piece that starts with a known key prefix gives the rest of the piece minus
// a trailing brace and backtick. For {"title":"Hi","message":"Go"} the pieces are {`title`:`Hi`
// and `message`:`Go`}, giving title Hi and message Go. The title is recognised only as the first
// key, and a value holding a comma keeps only the part before it.
TServerMessage TQuib::parseServerMessage(const QString &body)
{
    TServerMessage m;
    QString text = body;
    text.replace(QLatin1Char('"'), QLatin1Char('`'));
    const std::pair<const char *, QString *> fields[] = {{"{`title`:`", &m.title},
                                                         {"`message`:`", &m.message},
                                                         {"`buttontitle`:`", &m.buttonTitle},
                                                         {"`buttonlink`:`", &m.buttonLink}};
    for (const QString &piece : text.split(QLatin1Char(','))) {
        for (const auto &[prefix, target] : fields) {
            const QLatin1String p(prefix);
            if (!piece.startsWith(p))
                continue;
            QString value = piece.mid(p.size());
            if (value.endsWith(QLatin1Char('}')))
                value.chop(1);
            if (value.endsWith(QLatin1Char('`')))
                value.chop(1);
            *target = value;
        }
    }
    return m;
}

void TQuib::getWindowsMessageFromServer()
{
    auto finish = [](THTTPcall *c, bool ok) {
        const QString body = QString::fromUtf8(c->BodyStream);
        // Bodies of ten characters or fewer are ignored, as are messages lacking a title or text.
        if (!ok || c->HTTPcode != 200 || body.size() <= 10)
            return;
        const TServerMessage m = parseServerMessage(body);
        if (m.title.isEmpty() || m.message.isEmpty())
            return;
        if (m.buttonTitle.isEmpty()) {
            kavro::showWarning(m.message);
            return;
        }
        // A link from outside is followed only when it is https.
        const QUrl link(m.buttonLink, QUrl::StrictMode);
        // The choice dialog is shown first; the link opens only when the user picks the button and
        // the link is a valid strict https URL with a host.
        if (kavro::askChoice(m.message, m.title, m.buttonTitle, QStringLiteral("Cancel")) &&
            link.isValid() && link.scheme() == QLatin1String("https") && !link.host().isEmpty())
            kavro::openURL(link.toString());
    };
    startWebCall(this, TkavroWebApi::windowsCheckPath(kavro::appVersionNumber()), QString(),
                 finish);
}

void TQuib::getFirmwareUpdateAV(const QString &SN, const QString &username, QObject *Sender)
{
    Q_UNUSED(Sender);
    // Firmware concerns a real device only.
    if (demo != 0)
        return;
    // The result goes to step 2 of the firmware dialog only while the dialog is open; a failed
    // call reports status 0.
    auto finish = [this](THTTPcall *c, bool ok) {
        if (shell.firmwareDialogOpen && shell.firmwareDialogOpen() && shell.firmwareStep)
            shell.firmwareStep(2, ok ? c->HTTPcode : 0, QString::fromUtf8(c->BodyStream));
    };
    if (!startWebCall(this, QLatin1String(TkavroWebApi::kFwAvailablePath),
                      TkavroWebApi::firmwareForm(username, SN), finish) &&
        shell.firmwareDialogOpen && shell.firmwareDialogOpen() && shell.firmwareStep)
        shell.firmwareStep(2, 0, QString()); // the check ends with its failure message
}

void TQuib::getSnapShotFromServer(int snapshot, const QString &snapdevice, const QString &snapac)
{
    // The listener always gets the snapshot number; the image stays null unless the call returned
    // 200.
    auto finish = [this, snapshot](THTTPcall *c, bool ok) {
        QImage picture;
        if (ok && c->HTTPcode == 200)
            picture = TLocalImages::parseDataToBitmap(c->BodyStream);
        if (onSnapShotLoad)
            onSnapShotLoad(snapshot, picture);
    };
    // A larger answer is no picture of ours.
    if (!startWebCall(this, QLatin1String(TkavroWebApi::kSnapshotPath),
                      TkavroWebApi::snapshotForm(snapac, QString::number(snapshot), snapdevice),
                      finish, TLocalImages::kMaxImageBytes) &&
        onSnapShotLoad)
        onSnapShotLoad(snapshot, QImage());
}

void TQuib::cancelAllHTTPcalls()
{
    // Callbacks are cleared before Disconnect, so no finish or failure handler runs into the
    // controller. Only calls parented directly to this object are cancelled, which is how
    // startWebCall and getLocalImage create them.
    for (THTTPcall *call : findChildren<THTTPcall *>(Qt::FindDirectChildrenOnly)) {
        call->OnFinished = nullptr;
        call->OnFailed = nullptr;
        call->Disconnect();
        call->deleteLater();
    }
}

int TQuib::httpCallCount() const
{
    // Calls already handed to deleteLater stay children until the event loop deletes them, so they
    // are still counted.
    return int(findChildren<THTTPcall *>(Qt::FindDirectChildrenOnly).size());
}
