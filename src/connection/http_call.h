#pragma once

#include "con_thread.h"
#include "http_parse.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

class THTTPcall;
class THttpLink;

// Reports the end of a call on the main thread. Body is the decoded text when
// BodyText is true; the bytes are always in Sender->BodyStream.
using THTTPcallEvent = std::function<void(THTTPcall *Sender, int StatusCode, int HTTPCode,
                                          bool BodyText, const QString &Body)>;

// The worker of one HTTP call: one request and its answer over a fresh
// connection, repeated for a Digest challenge and for each redirect. It
// works only on its own fields: the inputs are set before start, the results
// are read after it finished.
class THTTPcallThread : public QThread
{
    Q_OBJECT
public:
    ~THTTPcallThread() override;

    // Result codes in StatusCode.
    static constexpr int kSuccess = 1;           // a 2xx answer, its body read whole
    static constexpr int kRelayTokenFailed = -1; // no relay ticket (EC holds why)
    static constexpr int kNoHost = -2;           // the URL (or the method) is unusable
    static constexpr int kConnectFailed = -3;    // connect, relay, TLS or write failed
    static constexpr int kStatusNotOk = -4;      // the status was not 2xx (HTTPcode)
    static constexpr int kRedirectRefused = -6;  // too many, TLS to plain, or unusable
    static constexpr int kReadFailed = -7;       // no complete answer (cut, time-out)
    static constexpr int kCancelled = -8;        // stopped

    // Inputs.
    QString url;
    QString method; // empty: POST with a body, GET without
    QByteArray postbody;
    QString username;
    QString password;
    bool useRLX = false;
    TRelayTicketProvider relayTicket;      // runs in this thread
    bool verifyPeer = false;               // check the server certificate and name
    QList<QSslCertificate> caCertificates; // trusted besides the system's, when verifying
    int connectTimeoutMs = 10000;
    int readTimeoutMs = 20000;
    int maxRedirects = 5;
    qint64 maxBody = 64 * 1024 * 1024;
    // Credentials go out only once the server asks for them (a 401 with a
    // Basic or Digest challenge), never unasked.
    bool credentialsWhenAsked = false;

    // Thread-safe: the worker aborts its connection at its next short wait.
    std::atomic<bool> stop{false};

    // Results.
    int StatusCode = 0;
    int HTTPcode = 0;
    QString ContentType; // without parameters
    QString contentTypeFull;
    QByteArray BodyStream;
    QString finalUrl;    // the URL that gave the answer
    QString RedirectURI; // the last Location followed or refused
    int redirects = 0;
    int ErrorNr = 0; // relay handshake: 0, the relay's "EC" number, -2 or -5
    int EC = 0;      // relay ticket error
    int requestCount = 0;

protected:
    void run() override;

private:
    friend class THTTPcall;
    enum class Step
    {
        Done,
        Again,   // a Digest challenge: once more with authorization
        Redirect // nextUrl holds where to
    };
    void runCalls();
    Step exchange(const kavro::http::TUrlParts &parts, bool sendCredentials, QString &nextUrl);
    bool relayHandshake(THttpLink &link, const QByteArray &block);

    bool counted = false; // included in THTTPcall::runningWorkers()
    std::optional<kavro::http::TDigestChallenge> m_digest; // answered on the next pass
    bool m_basicAsked = false; // the server asked for Basic credentials
    QString m_method;  // method of the current request; empty for the default
    QByteArray m_body; // body of the current request
};

// One HTTP or HTTPS resource fetched in the background, owned by AOwner (its
// parent). The result reaches OnFinished (success) or OnFailed (every other
// end) on the main thread; neither runs after Disconnect or after the call
// was deleted. A call that is deleted while its worker runs tells the worker
// to stop; the worker frees itself when it ends. Made and used on the main
// thread.
class THTTPcall : public QObject
{
    Q_OBJECT
public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kReadTimeoutMs = 20000;
    static constexpr int kMaxRedirects = 5;

    explicit THTTPcall(QObject *AOwner = nullptr);
    ~THTTPcall() override;
    Q_DISABLE_COPY_MOVE(THTTPcall)

    THTTPcallEvent OnFinished;
    THTTPcallEvent OnFailed;

    bool ThreadActive = false; // from Connect until the worker's end was handled
    QString URI;               // the caller's URL
    QString post;              // body to POST; empty for GET
    void *ImageInfo = nullptr; // caller's image descriptor (image cache), not owned
    QObject *Sender = nullptr; // caller's context, not owned
    qint32 sid = 0;            // caller's number

    // Results, valid once a callback ran.
    QByteArray BodyStream;
    QString ContentType;
    int StatusCode = -1;
    int HTTPcode = 0;

    // Where a relayed call gets its ticket; called in the worker thread.
    TRelayTicketProvider relayTicket;
    int connectTimeoutMs = kConnectTimeoutMs;
    int readTimeoutMs = kReadTimeoutMs;
    // A longer answer fails the call.
    qint64 maxBody = 64 * 1024 * 1024;
    // Credentials go out only once the server asks for them (cameras).
    bool credentialsWhenAsked = false;

    // Checks the server certificate and name against the system's authorities
    // and extraCa. Off by default: cameras are reached whatever their certificate.
    void setVerifyPeer(bool verify, const QList<QSslCertificate> &extraCa = {});
    void SetAuth(const QString &username, const QString &password);
    // Starts the call once; false when it was started before.
    bool Connect(const QString &URI, bool useRLX = false, const QString &Method = QString());
    // Stops the worker; no callback follows.
    void Disconnect();
    THTTPcallThread *Thread() const { return m_thread; }

    // Workers of all calls that have not ended yet (deleted calls included).
    static int runningWorkers();
    // Waits up to ms for every worker to end; true when none is left.
    static bool waitForWorkers(int ms);

private:
    void threadDone();

    QPointer<THTTPcallThread> m_thread;
    QString m_username;
    QString m_password;
    bool m_verifyPeer = false;
    QList<QSslCertificate> m_extraCa;
    bool m_started = false;
    bool m_cancelled = false;
};
