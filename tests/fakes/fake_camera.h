#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSize>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

#include <memory>

// How a streaming camera sends its pictures: the answer's Content-Type is
// "multipart/x-mixed-replace" with a boundary parameter, then parts follow
// until the connection ends, each
//   "--<boundary>" EOL [ "Content-Type: <t>" EOL ] [ "Content-Length: <n>" EOL ]
//   EOL <n bytes of picture> EOL <partGap>
// where EOL is CR LF (LF alone with lfOnly). A part without a length ends
// only where the next boundary line begins.
struct FakeStreamOptions
{
    enum class BoundaryParam
    {
        Plain,  // boundary=<b>
        Quoted, // boundary="<b>"
        Dashed, // boundary=--<b> (the lines in the body stay "--<b>")
        Missing // no boundary parameter at all
    };
    enum class Fault
    {
        None,
        CloseBetweenParts, // after faultAfter parts the connection is closed
        CloseMidFrame,     // the next part ends halfway through its picture
        Stall,             // nothing is sent for stallMs, then parts go on
        Oversized,         // a part claims "Content-Length: 200000000", a little
                           // data follows, then the connection is closed
        LongHeaderLine     // the next part carries a header line of 12,000
                           // bytes; parts go on after it
    };

    QByteArray boundary = "kavroframe";
    BoundaryParam boundaryParam = BoundaryParam::Plain;
    // A part every intervalMs; 0: as fast as the client reads them. Either
    // way a part is written only once the previous one has left the socket,
    // so that a slow client holds the camera back instead of filling memory.
    int intervalMs = 40;
    QByteArray partContentType = "image/jpeg"; // empty: parts carry none
    bool lfOnly = false;                       // part lines end in LF alone
    int noLengthEvery = 0;                     // every n-th part (n, 2n, ...) has no length
    QByteArray partGap;                        // extra bytes after each part, e.g. "\r\n"
    Fault fault = Fault::None;
    int faultAfter = 0; // complete parts before the fault
    int stallMs = 0;
};

// One scripted answer of a fake HTTP peer, and the authentication a request
// must pass before it is given.
struct FakeHttpAnswer
{
    enum class Kind
    {
        Plain,  // body as given
        Stream, // multipart/x-mixed-replace parts (see FakeStreamOptions)
        Still   // one picture, a different one on every request; framing
                // Length or UntilClose
    };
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

    Kind kind = Kind::Plain;
    FakeStreamOptions stream;
    // Pictures of Stream and Still answers, sent in turn. When none are
    // given, setAnswer and queueAnswer make pictureCycle JPEGs for a Stream
    // (pictureSize, pictureQuality), and a Still makes a new one (with the
    // number of the request drawn in) for every request.
    QList<QByteArray> pictures;
    QSize pictureSize{320, 240};
    int pictureQuality = 80;
    int pictureCycle = 8;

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
    // "multipart/x-mixed-replace" with generated JPEGs.
    static FakeHttpAnswer mjpegStream(const FakeStreamOptions &options = {});
    // One generated "image/jpeg" picture per request.
    static FakeHttpAnswer stillPicture(Framing framing = Framing::Length);

    // A JPEG of size whose look depends on number: a colour, a bar that
    // moves along and the number's bits as blocks along the top.
    static QByteArray jpegPicture(int number, QSize size = {320, 240}, int quality = 80);
};

// What one stream connection has sent so far.
struct FakeStreamStats
{
    int connection = 0; // as in FakeHttpRequest
    QString path;
    int framesSent = 0;     // complete parts that have left the socket
    bool streaming = false; // the connection is open and the stream goes on
    bool stalled = false;   // inside a Stall fault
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
// the path, else "404 Not Found". Besides plain answers it streams pictures
// (multipart/x-mixed-replace, with the faults of FakeStreamOptions) and serves
// still pictures; a streaming or stalled connection holds up no other one,
// and stop() ends every stream at once. Authentication guards every kind of
// answer alike. Every public method is thread-safe.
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

    // Stream connections in the order they began (after authentication).
    QList<FakeStreamStats> streams() const;
    int streamConnectionCount() const;
    int framesSent() const; // over every stream connection
    int framesSent(int connection) const;
    bool isStreaming(int connection) const;
    int streamingCount() const; // streams going on now
    // Waits (running the caller's event loop) until framesSent() >= count.
    bool waitForFrames(int count, int timeoutMs = 5000) const;
    int stillsServed() const; // Still answers given

    struct Shared;

private:
    std::unique_ptr<Shared> m_shared;
};
