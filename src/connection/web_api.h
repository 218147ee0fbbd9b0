#pragma once

#include "con_thread.h"

#include <QList>
#include <QMutex>
#include <QSslCertificate>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class THTTPcall;
class TkavroSettings;

// The answer of a synchronous web call. httpStatus is 0 when no answer came
// (error then says why); body is read only for a 2xx status.
struct TWebReply
{
    int httpStatus = 0;
    QString body;
    QString error;
};

// The maker's web API: one HTTPS host (TkavroConfig::webApiBaseUrl()). Its
// calls carry the account's password and hand out relay tokens and pinned
// certificates, so the server's certificate and name are always checked:
// against the system's authorities and those of the file "webapi/caFile".
class TkavroWebApi
{
public:
    static constexpr const char *kRLXClientTokenPath = "/iphone/getRLXClientToken.php";
    static constexpr const char *kAppCertPath = "/iphone/getAppCert.php";
    static constexpr const char *kRLXClientInfoPath = "/iphone/getRLXClientInfo.php";
    static constexpr const char *kTryRLXClientEnablePath = "/iphone/tryRLXClientEnable.php";
    static constexpr const char *kWindowsCheckPath = "/iphone/windowscheck.php";
    static constexpr const char *kSnapshotPath = "/iphone/getsnapshot.php";
    static constexpr const char *kFwAvailablePath = "/iphone/fwavailable.php";

    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kReadTimeoutMs = 20000;

    static QString baseUrl();
    // The base address followed by a path (and query).
    static QString url(const QString &pathAndQuery);
    // False when the base address does not use https.
    static bool baseIsSecure();
    // Authorities of the file "webapi/caFile" (none when unset or unreadable).
    static QList<QSslCertificate> extraAuthorities();

    // Sets up an asynchronous call for the web API (certificate check) and
    // starts it: POST with formBody, or GET when it is empty. False when the
    // base address is not https or the call was started before.
    static bool start(THTTPcall &call, const QString &pathAndQuery, const QString &formBody = {});

    // POSTs a form to path and waits for the answer, following redirects. It
    // blocks the calling thread (any thread) and needs nothing of the main
    // thread while it waits; a set cancel ends it within a few milliseconds.
    static TWebReply postFormSync(const QString &path, const QString &body,
                                  const std::atomic<bool> *cancel = nullptr);

    // Form bodies; every value is percent-encoded.
    // "clientID=…&host=…&username=…&password=…"
    static QString accountForm(qint64 cliID, const QString &host, const QString &username,
                               const QString &password);
    static QString accountForm(const TkavroSettings &account);
    // "snapac=…&version=3&snapshot=…&device=…"
    static QString snapshotForm(const QString &snapac, const QString &snapshot,
                                const QString &device);
    // "username=…&SN=…&lang=…"; an empty lang stands for the current language.
    static QString firmwareForm(const QString &username, const QString &SN,
                                const QString &lang = {});
    // "/iphone/windowscheck.php?cv=…&os=win&lang=…"
    static QString windowsCheckPath(int cv, const QString &lang = {});

    // Time-outs of the web calls; tests shorten them.
    static int connectTimeoutMs();
    static int readTimeoutMs();
    static void setTimeouts(int connectMs, int readMs);
};

// An account's relay token (the fields of the same names in TkavroSettings).
struct TRelayToken
{
    QString RLXHashID;
    qint64 hashValidto = 0;
    bool nextNewHash = true;
    qint32 RLXdevID = 0;
    qint32 RLXHashVN = 0;
    QString RLXhost;
    qint32 RLXport = 0;

    static TRelayToken of(const TkavroSettings &account);
    void storeIn(TkavroSettings &account) const;
};

// The relay token of one account, shared by every worker that connects
// through the relay for it, so that each connection uses a new hash count
// and a renewed token serves them all. Workers hold the session, never the
// account: it outlives an account that is removed while they run.
class TRelaySession
{
public:
    // The account's session, made on first use from its token. Also takes
    // the account's current identity (client id, remote host, user name,
    // password) for the next token request. Main thread only.
    static std::shared_ptr<TRelaySession> of(TkavroSettings &account);

    // A fresh hash of the token and where the relay is, asking the web API
    // for a token when one is due. Any thread; blocks while the web API
    // answers, and gives up at once when cancel is set (EC 98).
    TRelayTicket ticket(const std::atomic<bool> &cancel);
    TRelayToken token() const;

private:
    mutable QMutex m_mutex;
    QString m_form; // the account's identity as a web API form
    qint64 m_cliID = 0;
    TRelayToken m_token;
};

// The hash for one relay connection of the account; EC is 0 on success, the
// web API's error number, 98 when the token request failed, -1 when no
// usable token is known. Fetches a new token when forced, when one is due or
// when the last is older than ten minutes. Blocks while it asks the web API.
QString getNewRLXHash(TkavroSettings &account, bool forceNew, int &EC);
// Asks the web API for the pinned certificate fingerprint of the account's
// device and stores it in appcert. True when it was stored. A set cancel
// ends the call early (false).
bool getNewAppCert(TkavroSettings &account, const std::atomic<bool> *cancel = nullptr);

// Makes the relay ticket provider of a worker for an account (on the main
// thread); the provider itself runs on the worker.
std::function<TRelayTicketProvider(TkavroSettings &account)> makeRelayTicketProvider();

namespace kavro::webapi {

inline constexpr qint64 kTokenMaxAgeMs = 600000;

// Lower-case hex SHA-256 of marker, vn in decimal, marker and the bytes of
// the hexadecimal token; empty when the token is empty or no even-length hex.
QString relayHash(const QString &marker, qint32 vn, const QString &tokenHex);
bool needsNewRelayToken(const TRelayToken &token, bool forceNew, qint64 nowMs1899);
// Takes a token reply into the account. Answers EC: 0 to go on with the hash
// (a reply of five fields was stored, any other shape keeps the old token),
// the reply's error number after "-", or 98 for a status other than 200.
int applyRelayTokenReply(TRelayToken &token, const TWebReply &reply);
// The next hash of the stored token; every call uses a new count.
QString nextRelayHash(TRelayToken &token, int &EC);

} // namespace kavro::webapi
