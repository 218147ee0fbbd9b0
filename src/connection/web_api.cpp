/*
 * Talks to the maker's web API over HTTPS only and turns its replies into relay tokens, relay
 * hashes and pinned device fingerprints. postFormSync runs one THTTPcallThread per call and waits
 * for it, so every token or certificate request blocks its caller; the form builders supply the
 * bodies. TRelaySession keeps one account's token behind a mutex for all relay workers, while
 * getNewRLXHash works on the account's own fields directly. Both paths take the same steps:
 * needsNewRelayToken decides on renewal, applyRelayTokenReply takes the reply in, and
 * nextRelayHash derives a hash and advances the count.
 */
#include "web_api.h"

#include "app_config.h"
#include "http_call.h"
#include "http_parse.h"
#include "languages.h"
#include "settings.h"
#include "text_util.h"
#include "thread_handoff.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QMutexLocker>

#include <atomic>
#include <optional>

using kavro::urlEncode;

namespace {

// Atomic, so setTimeouts on one thread and web calls on worker threads need no lock.
std::atomic<int> g_connectTimeoutMs{TkavroWebApi::kConnectTimeoutMs};
std::atomic<int> g_readTimeoutMs{TkavroWebApi::kReadTimeoutMs};

QString languageOr(const QString &lang)
{
    return lang.isEmpty() ? kavro::currentLanguage() : lang;
}

// Turns a worker's failure status into text for TWebReply::error; unknown codes show their number.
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

// Compared against hashValidto in needsNewRelayToken, so both must count milliseconds from the
// same epoch.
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
    // Refuses before anything is sent, so no form goes out over plain HTTP.
    if (!baseIsSecure())
        return false;
    call.setVerifyPeer(true, extraAuthorities());
    call.post = formBody;
    call.connectTimeoutMs = connectTimeoutMs();
    call.readTimeoutMs = readTimeoutMs();
    return call.Connect(url(pathAndQuery));
}

TWebReply TkavroWebApi::postFormSync(const QString &path, const QString &body,
                                     const std::atomic<bool> *cancel)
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
    // Polls every 10 ms so that a set cancel is seen quickly; it only raises stop and keeps
    // waiting, so the worker is never destroyed while it runs.
    while (!worker.wait(QDeadlineTimer(10)))
        if (cancel && cancel->load())
            worker.stop = true;
    kavro::handoff::acquire(&worker);
    // Only a success carries a body, decoded by the Content-Type charset; a non-OK answer keeps
    // its status but no body, and anything else leaves httpStatus 0.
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
    // Values are percent-encoded, so a password holding "&" or "=" cannot split into further
    // fields.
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
    // Each two hex digits become one byte; an odd length or a non-hex pair gives an empty hash,
    // which callers treat as no usable token.
    if (tokenHex.isEmpty() || tokenHex.size() % 2 != 0)
        return {};
    // With marker M, vn 3 and token "0aff", the hashed bytes are M, "3", M, 0x0a, 0xff.
    QByteArray input = marker.toLatin1() + QByteArray::number(vn) + marker.toLatin1();
    for (qsizetype i = 0; i < tokenHex.size(); i += 2) {
        const auto b = hexPairToByte(tokenHex.at(i), tokenHex.at(i + 1));
        if (!b)
            return {};
        input.append(char(*b));
    }
    return sha256Hex(input);
}

bool needsNewRelayToken(const TRelayToken &token, bool forceNew, qint64 nowMs1899)
{
    // hashValidto is a point in time; the token is renewed once now is more than 600000 ms past
    // it, e.g. hashValidto 1000 and now 601001.
    return forceNew || token.nextNewHash || nowMs1899 - token.hashValidto > kTokenMaxAgeMs;
}

int applyRelayTokenReply(TRelayToken &token, const TWebReply &reply)
{
    // A cancelled or unreached call leaves httpStatus 0, so it too gives 98.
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
        // "- 12" gives 12 and "- -3" gives -3; "- 0" or no digits give 99, so an error is never
        // read as success.
        return ok && ec != 0 ? ec : 99;
    }
    const QStringList fields = body.split(QLatin1Char(' '));
    // Fields are id, valid-to time, device id, host and port, e.g. "ab12 900 7 h 443"; non-numeric
    // numbers become 0, and the count restarts at 0 for the new id.
    if (fields.size() == 5) {
        token.RLXHashID = fields.at(0);
        token.hashValidto = strToInt64Def(fields.at(1), 0);
        token.RLXdevID = strToIntDef(fields.at(2), 0);
        token.RLXHashVN = 0;
        token.RLXhost = fields.at(3);
        token.RLXport = strToIntDef(fields.at(4), 0);
        token.nextNewHash = false;
    }
    return 0;
}

QString nextRelayHash(TRelayToken &token, int &EC)
{
    // The count is advanced only when a hash was made, so a failed attempt does not use up a
    // number.
    const QString hash =
        relayHash(TkavroConfig::relayHashMarker(), token.RLXHashVN, token.RLXHashID);
    if (hash.isEmpty()) {
        EC = -1;
        return {};
    }
    EC = 0;
    ++token.RLXHashVN;
    return hash;
}

} // namespace kavro::webapi

TRelayToken TRelayToken::of(const TkavroSettings &account)
{
    TRelayToken t;
    t.RLXHashID = account.RLXHashID;
    t.hashValidto = account.hashValidto;
    t.nextNewHash = account.nextNewHash;
    t.RLXdevID = account.RLXdevID;
    t.RLXHashVN = account.RLXHashVN;
    t.RLXhost = account.RLXhost;
    t.RLXport = account.RLXport;
    return t;
}

void TRelayToken::storeIn(TkavroSettings &account) const
{
    account.RLXHashID = RLXHashID;
    account.hashValidto = hashValidto;
    account.nextNewHash = nextNewHash;
    account.RLXdevID = RLXdevID;
    account.RLXHashVN = RLXHashVN;
    account.RLXhost = RLXhost;
    account.RLXport = RLXport;
}

std::shared_ptr<TRelaySession> TRelaySession::of(TkavroSettings &account)
{
    // The token is copied from the account only when the session is made; after that, the
    // session's copy is the one renewed and counted.
    if (!account.relaySession) {
        account.relaySession = std::make_shared<TRelaySession>();
        account.relaySession->m_token = TRelayToken::of(account);
    }
    TRelaySession &s = *account.relaySession;
    QMutexLocker lock(&s.m_mutex);
    // Refreshed on each call so that a token request uses the account's current identity.
    s.m_form = TkavroWebApi::accountForm(account);
    s.m_cliID = account.cliID;
    return account.relaySession;
}

TRelayToken TRelaySession::token() const
{
    QMutexLocker lock(&m_mutex);
    return m_token;
}

TRelayTicket TRelaySession::ticket(const std::atomic<bool> &cancel)
{
    using namespace kavro::webapi;
    TRelayTicket ticket;
    // The web API is asked without holding the lock, so that a slow answer
    // never holds up other connections; its reply is taken in under it.
    QString form;
    {
        QMutexLocker lock(&m_mutex);
        // Decided under the lock but requested outside it; two workers may then both ask, and each
        // reply is applied in turn.
        if (needsNewRelayToken(m_token, false, nowMs1899()))
            form = m_form;
    }
    std::optional<TWebReply> reply;
    if (!form.isEmpty())
        reply = TkavroWebApi::postFormSync(QLatin1String(TkavroWebApi::kRLXClientTokenPath), form,
                                           &cancel);
    QMutexLocker lock(&m_mutex);
    if (reply) {
        // A failed renewal returns no hash and leaves the count untouched.
        const int ec = applyRelayTokenReply(m_token, *reply);
        if (ec != 0) {
            ticket.EC = ec;
            return ticket;
        }
    }
    int ec = 0;
    // Taken under the same lock as the renewal, so concurrent connections each get a distinct
    // count.
    ticket.hash = nextRelayHash(m_token, ec);
    ticket.EC = ec;
    if (ec != 0)
        return ticket;
    ticket.host = m_token.RLXhost;
    ticket.port = m_token.RLXport;
    ticket.devId = m_token.RLXdevID;
    ticket.cliId = m_cliID;
    return ticket;
}

QString getNewRLXHash(TkavroSettings &account, bool forceNew, int &EC)
{
    using namespace kavro::webapi;
    EC = 0;
    // Works on a copy that is written back on every return, so a renewed token and the advanced
    // count reach the account's settings.
    TRelayToken token = TRelayToken::of(account);
    if (needsNewRelayToken(token, forceNew, nowMs1899())) {
        const TWebReply reply = TkavroWebApi::postFormSync(
            QLatin1String(TkavroWebApi::kRLXClientTokenPath), TkavroWebApi::accountForm(account));
        EC = applyRelayTokenReply(token, reply);
        if (EC != 0) {
            token.storeIn(account);
            return {};
        }
    }
    const QString hash = nextRelayHash(token, EC);
    token.storeIn(account);
    return hash;
}

bool getNewAppCert(TkavroSettings &account, const std::atomic<bool> *cancel)
{
    const TWebReply reply = TkavroWebApi::postFormSync(QLatin1String(TkavroWebApi::kAppCertPath),
                                                       TkavroWebApi::accountForm(account), cancel);
    const QString body = reply.body.trimmed();
    // Accepts only status 200 with a body starting "OK"; "OK ab:cd" stores "ab:cd", and an empty
    // pin stores nothing.
    if (reply.httpStatus != 200 || body.startsWith(QLatin1Char('-')) ||
        !body.startsWith(QStringLiteral("OK")))
        return false;
    const QString pin = body.mid(3).trimmed();
    if (pin.isEmpty())
        return false;
    account.appcert = pin;
    return true;
}

std::function<TRelayTicketProvider(TkavroSettings &account)> makeRelayTicketProvider()
{
    // The outer function runs on the main thread, as TRelaySession::of requires; the returned
    // provider holds only the shared session, so it keeps working after the account is gone.
    return [](TkavroSettings &account) -> TRelayTicketProvider {
        std::shared_ptr<TRelaySession> session = TRelaySession::of(account);
        return [session](const std::atomic<bool> &cancel) { return session->ticket(cancel); };
    };
}
