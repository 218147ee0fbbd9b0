#include "web_api.h"

#include "app_config.h"
#include "http_call.h"
#include "http_parse.h"
#include "languages.h"
#include "settings.h"
#include "text_util.h"

#include <QDateTime>
#include <QMutexLocker>

#include <atomic>
#include <optional>

using kavro::urlEncode;

namespace {

std::atomic<int> g_connectTimeoutMs{TkavroWebApi::kConnectTimeoutMs};
std::atomic<int> g_readTimeoutMs{TkavroWebApi::kReadTimeoutMs};

QString languageOr(const QString &lang)
{
    return lang.isEmpty() ? kavro::currentLanguage() : lang;
}

QString failureText(int statusCode)
{
    switch (statusCode) {
    case THTTPcallThread::kNoHost:
        return QStringLiteral("no host in the web API address");
    case THTTPcallThread::kConnectFailed:
        return QStringLiteral("the web API could not be reached securely");
    case THTTPcallThread::kRedirectRefused:
        return QStringLiteral("a redirect was refused");
    case THTTPcallThread::kReadFailed:
        return QStringLiteral("the answer was incomplete");
    case THTTPcallThread::kCancelled:
        return QStringLiteral("cancelled");
    default:
        return QStringLiteral("failed (%1)").arg(statusCode);
    }
}

qint64 nowMs1899()
{
    return kavro::msecsSince1899(QDateTime::currentDateTime());
}

} // namespace

QString TkavroWebApi::baseUrl()
{
    return TkavroConfig::webApiBaseUrl();
}

QString TkavroWebApi::url(const QString &pathAndQuery)
{
    return baseUrl() + pathAndQuery;
}

bool TkavroWebApi::baseIsSecure()
{
    const kavro::http::TUrlParts parts = kavro::http::parseUrl(baseUrl());
    return parts.valid && parts.https;
}

QList<QSslCertificate> TkavroWebApi::extraAuthorities()
{
    const QString path = TkavroConfig::webApiCaFile();
    if (path.isEmpty())
        return {};
    return QSslCertificate::fromPath(path, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}

bool TkavroWebApi::start(THTTPcall &call, const QString &pathAndQuery, const QString &formBody)
{
    if (!baseIsSecure())
        return false;
    call.setVerifyPeer(true, extraAuthorities());
    call.post = formBody;
    call.connectTimeoutMs = connectTimeoutMs();
    call.readTimeoutMs = readTimeoutMs();
    return call.Connect(url(pathAndQuery));
}

TWebReply TkavroWebApi::postFormSync(const QString &path, const QString &body)
{
    TWebReply reply;
    if (!baseIsSecure()) {
        reply.error = QStringLiteral("the web API address does not use https");
        return reply;
    }
    THTTPcallThread worker;
    worker.url = url(path);
    worker.method = QStringLiteral("POST");
    worker.postbody = body.toUtf8();
    worker.verifyPeer = true;
    worker.caCertificates = extraAuthorities();
    worker.connectTimeoutMs = connectTimeoutMs();
    worker.readTimeoutMs = readTimeoutMs();
    worker.maxRedirects = THTTPcall::kMaxRedirects;
    worker.start();
    worker.wait();
    if (worker.StatusCode == THTTPcallThread::kSuccess) {
        reply.httpStatus = worker.HTTPcode;
        reply.body = kavro::http::decodeText(worker.BodyStream, worker.contentTypeFull);
    } else if (worker.StatusCode == THTTPcallThread::kStatusNotOk && worker.HTTPcode > 0) {
        reply.httpStatus = worker.HTTPcode;
        reply.error = QStringLiteral("status %1").arg(worker.HTTPcode);
    } else {
        reply.error = failureText(worker.StatusCode);
    }
    return reply;
}

QString TkavroWebApi::accountForm(qint64 cliID, const QString &host, const QString &username,
                                  const QString &password)
{
    return QStringLiteral("clientID=") + urlEncode(QString::number(cliID)) +
           QStringLiteral("&host=") + urlEncode(host) + QStringLiteral("&username=") +
           urlEncode(username) + QStringLiteral("&password=") + urlEncode(password);
}

QString TkavroWebApi::accountForm(const TkavroSettings &account)
{
    return accountForm(account.cliID, account.RemoteHost, account.Username, account.Password);
}

QString TkavroWebApi::snapshotForm(const QString &snapac, const QString &snapshot,
                                   const QString &device)
{
    return QStringLiteral("snapac=") + urlEncode(snapac) + QStringLiteral("&version=3&snapshot=") +
           urlEncode(snapshot) + QStringLiteral("&device=") + urlEncode(device);
}

QString TkavroWebApi::firmwareForm(const QString &username, const QString &SN, const QString &lang)
{
    return QStringLiteral("username=") + urlEncode(username) + QStringLiteral("&SN=") +
           urlEncode(SN) + QStringLiteral("&lang=") + urlEncode(languageOr(lang));
}

QString TkavroWebApi::windowsCheckPath(int cv, const QString &lang)
{
    return QLatin1String(kWindowsCheckPath) + QStringLiteral("?cv=") +
           urlEncode(QString::number(cv)) + QStringLiteral("&os=win&lang=") +
           urlEncode(languageOr(lang));
}

int TkavroWebApi::connectTimeoutMs()
{
    return g_connectTimeoutMs.load();
}

int TkavroWebApi::readTimeoutMs()
{
    return g_readTimeoutMs.load();
}

void TkavroWebApi::setTimeouts(int connectMs, int readMs)
{
    g_connectTimeoutMs = connectMs;
    g_readTimeoutMs = readMs;
}

// ---------------------------------------------------------------------------
// Relay tokens and pinned certificates

namespace kavro::webapi {

QString relayHash(const QString &marker, qint32 vn, const QString &tokenHex)
{
    if (tokenHex.isEmpty() || tokenHex.size() % 2 != 0)
        return {};
    QByteArray input = marker.toLatin1() + QByteArray::number(vn) + marker.toLatin1();
    for (qsizetype i = 0; i < tokenHex.size(); i += 2) {
        const auto b = hexPairToByte(tokenHex.at(i), tokenHex.at(i + 1));
        if (!b)
            return {};
        input.append(char(*b));
    }
    return sha256Hex(input);
}

bool needsNewRelayToken(const TkavroSettings &account, bool forceNew, qint64 nowMs1899)
{
    return forceNew || account.nextNewHash || nowMs1899 - account.hashValidto > kTokenMaxAgeMs;
}

int applyRelayTokenReply(TkavroSettings &account, const TWebReply &reply)
{
    if (reply.httpStatus != 200)
        return 98;
    const QString body = reply.body.trimmed();
    if (body.startsWith(QLatin1Char('-'))) {
        // "- 12": the number from the third character on.
        const QString rest = body.mid(2);
        qsizetype n = 0;
        if (n < rest.size() && rest.at(n) == QLatin1Char('-'))
            ++n;
        while (n < rest.size() && rest.at(n).isDigit())
            ++n;
        bool ok = false;
        const int ec = rest.left(n).toInt(&ok);
        return ok && ec != 0 ? ec : 99;
    }
    const QStringList fields = body.split(QLatin1Char(' '));
    if (fields.size() == 5) {
        account.RLXHashID = fields.at(0);
        account.hashValidto = strToInt64Def(fields.at(1), 0);
        account.RLXdevID = strToIntDef(fields.at(2), 0);
        account.RLXHashVN = 0;
        account.RLXhost = fields.at(3);
        account.RLXport = strToIntDef(fields.at(4), 0);
        account.nextNewHash = false;
    }
    return 0;
}

QString nextRelayHash(TkavroSettings &account, int &EC)
{
    const QString hash =
        relayHash(TkavroConfig::relayHashMarker(), account.RLXHashVN, account.RLXHashID);
    if (hash.isEmpty()) {
        EC = -1;
        return {};
    }
    EC = 0;
    ++account.RLXHashVN;
    return hash;
}

} // namespace kavro::webapi

QMutex &relayFieldsMutex()
{
    static QMutex mutex;
    return mutex;
}

QString getNewRLXHash(TkavroSettings &account, bool forceNew, int &EC)
{
    using namespace kavro::webapi;
    EC = 0;
    if (needsNewRelayToken(account, forceNew, nowMs1899())) {
        const TWebReply reply = TkavroWebApi::postFormSync(
            QLatin1String(TkavroWebApi::kRLXClientTokenPath), TkavroWebApi::accountForm(account));
        EC = applyRelayTokenReply(account, reply);
        if (EC != 0)
            return {};
    }
    return nextRelayHash(account, EC);
}

bool getNewAppCert(TkavroSettings &account)
{
    const TWebReply reply = TkavroWebApi::postFormSync(QLatin1String(TkavroWebApi::kAppCertPath),
                                                       TkavroWebApi::accountForm(account));
    const QString body = reply.body.trimmed();
    if (reply.httpStatus != 200 || body.startsWith(QLatin1Char('-')) ||
        !body.startsWith(QStringLiteral("OK")))
        return false;
    const QString pin = body.mid(3).trimmed();
    if (pin.isEmpty())
        return false;
    account.appcert = pin;
    return true;
}

std::function<TRelayTicket(TkavroSettings *account)> makeRelayTicketProvider()
{
    return [](TkavroSettings *account) {
        using namespace kavro::webapi;
        TRelayTicket ticket;
        ticket.EC = -1;
        if (!account)
            return ticket;
        // The web API is asked without holding the lock, so that a slow answer
        // never holds up other connections; its reply is taken in under it.
        QString form;
        {
            QMutexLocker lock(&relayFieldsMutex());
            if (needsNewRelayToken(*account, false, nowMs1899()))
                form = TkavroWebApi::accountForm(*account);
        }
        std::optional<TWebReply> reply;
        if (!form.isEmpty())
            reply =
                TkavroWebApi::postFormSync(QLatin1String(TkavroWebApi::kRLXClientTokenPath), form);
        QMutexLocker lock(&relayFieldsMutex());
        if (reply) {
            const int ec = applyRelayTokenReply(*account, *reply);
            if (ec != 0) {
                ticket.EC = ec;
                return ticket;
            }
        }
        int ec = 0;
        ticket.hash = nextRelayHash(*account, ec);
        ticket.EC = ec;
        if (ec != 0)
            return ticket;
        ticket.host = account->RLXhost;
        ticket.port = account->RLXport;
        ticket.devId = account->RLXdevID;
        ticket.cliId = account->cliID;
        return ticket;
    };
}
