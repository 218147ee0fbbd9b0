#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <memory>

// One scripted answer of a fake HTTP peer, and the authentication a request
// must pass before it is given.
struct FakeHttpAnswer
{
    enum class Auth
    {
        None,
        Basic,
        Digest // RFC 7616: the server checks the client's response
    };
    enum class Framing
    {
        Length,     // "Content-Length: n"
        UntilClose, // no length: the body ends with the connection
        Chunked,    // "Transfer-Encoding: chunked", chunks of chunkSize bytes
        CutLength,  // promises 100 bytes more than it sends, then closes
        CutChunked, // a chunk is promised longer than sent, then it closes
        CutHead,    // closes in the middle of the head
        NoAnswer    // says nothing and keeps the connection open
    };

    int status = 200;
    QByteArray reason = "OK";
    QByteArray contentType = "text/plain";
    QByteArray body;
    QByteArray location; // "Location: " header when set
    QList<QByteArray> extraHeaders;
    Framing framing = Framing::Length;
    int chunkSize = 5;
    // Keep the connection open after a complete Length or Chunked answer, so
    // that a client that waits for the end of the connection would hang.
    bool keepOpen = false;
    // Sent before the answer, e.g. "HTTP/1.1 100 Continue\r\n\r\n".
    QByteArray interim;

    Auth auth = Auth::None;
    QString user;
    QString password;
    QString realm = QStringLiteral("kavro camera");
    QString qop = QStringLiteral("auth"); // list offered; empty: no qop parameter
    QString algorithm;                    // empty: no algorithm parameter (MD5)
    QString opaque = QStringLiteral("5ccc069c403ebaf9f0171e9517f40e41"); // empty: none
    // The first correct Digest answer is refused once more with stale=true.
    bool staleOnce = false;

    static FakeHttpAnswer text(const QByteArray &body, int status = 200,
                               const QByteArray &reason = "OK");
    static FakeHttpAnswer binary(const QByteArray &body, const QByteArray &contentType);
    static FakeHttpAnswer redirect(const QByteArray &location, int status = 302);
    static FakeHttpAnswer noAnswer();
};

// One request as the fake read it.
struct FakeHttpRequest
{
    int connection = 0; // number of the connection it came on, from 1
    QString method;
    QString target; // as on the request line
    QString path;   // target without its query
    QString query;
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    QByteArray raw; // every byte of the request

    bool authPresent = false;          // an Authorization header came
    bool authOk = false;               // and it passed the check
    QString authDetail;                // why a check failed
    QMap<QString, QString> authParams; // Digest items as the server read them

    QString header(const QString &name) const; // first value, name without case
    bool hasHeader(const QString &name) const;
    // Value of a key of a form body, percent-decoded.
    QString formValue(const QString &key) const;
};

// A plain HTTP/1.1 peer (a camera) on 127.0.0.1, ephemeral port, in a thread
// of its own; with setTls before start it speaks HTTPS. Each connection
// carries one request; its answer comes from the script of its path (the
// target without the query): a queued answer first, else the answer set for
// the path, else "404 Not Found". Every public method is thread-safe.
class FakeCamera
{
public:
    FakeCamera();
    ~FakeCamera();
    Q_DISABLE_COPY_MOVE(FakeCamera)

    // TLS with this certificate (TLS 1.2 or later); call before start.
    void setTls(const QSslCertificate &cert, const QSslKey &key);

    bool start();
    void stop();
    bool isRunning() const;
    quint16 port() const;
    // "http://127.0.0.1:port" (or https).
    QString baseUrl() const;

    void setAnswer(const QString &path, const FakeHttpAnswer &answer);
    void queueAnswer(const QString &path, const FakeHttpAnswer &answer);
    void clearAnswers();

    QList<FakeHttpRequest> requests() const;
    FakeHttpRequest lastRequest() const;
    QStringList paths() const;
    void clearRequests();
    // Waits while running the caller's event loop.
    bool waitForRequests(int count, int timeoutMs = 5000) const;
    int connectionCount() const;     // connections accepted (after TLS, with TLS)
    int openConnectionCount() const; // still open
    int noncesIssued() const;        // Digest challenges sent

    struct Shared;

private:
    std::unique_ptr<Shared> m_shared;
};
