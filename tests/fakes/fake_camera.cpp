/*
 * A fake HTTP camera for tests, listening on localhost, with TLS when setTls is called before
 * start. Tests script answers per path, either fixed or queued for one use each. The worker in the
 * camera's thread accepts connections and gives each one a CameraSession. The session parses one
 * request, checks Basic or Digest credentials and records the request. It then answers with a
 * chosen framing, a still JPEG or an endless multipart picture stream that can inject faults.
 * Everything the test thread reads lives in Shared under one mutex, and the getters copy it out
 * under that lock.
 */
#include "fake_camera.h"

#include "fake_thread.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <deque>

// ---------------------------------------------------------------------------
// FakeHttpAnswer, FakeHttpRequest

FakeHttpAnswer FakeHttpAnswer::text(const QByteArray &body, int status, const QByteArray &reason)
{
    FakeHttpAnswer a;
    a.status = status;
    a.reason = reason;
    a.body = body;
    return a;
}

// Status and framing keep the struct's defaults; only the body and its content type are set.
FakeHttpAnswer FakeHttpAnswer::binary(const QByteArray &body, const QByteArray &contentType)
{
    FakeHttpAnswer a;
    a.body = body;
    a.contentType = contentType;
    return a;
}

FakeHttpAnswer FakeHttpAnswer::redirect(const QByteArray &location, int status)
{
    FakeHttpAnswer a;
    a.status = status;
    // Any status other than 301 gets the reason Found, so 302, 303 and 307 all read Found.
    a.reason = status == 301 ? "Moved Permanently" : "Found";
    a.location = location;
    a.body = "moved";
    return a;
}

FakeHttpAnswer FakeHttpAnswer::noAnswer()
{
    FakeHttpAnswer a;
    // send returns before writing a byte and does not disconnect, so the client waits until it
    // gives up or the camera stops.
    a.framing = Framing::NoAnswer;
    return a;
}

FakeHttpAnswer FakeHttpAnswer::mjpegStream(const FakeStreamOptions &options)
{
    FakeHttpAnswer a;
    // respond streams only Stream answers whose framing is not NoAnswer; the boundary, pacing and
    // faults come from options.
    a.kind = Kind::Stream;
    a.contentType = "multipart/x-mixed-replace";
    a.stream = options;
    return a;
}

FakeHttpAnswer FakeHttpAnswer::stillPicture(Framing framing)
{
    FakeHttpAnswer a;
    // The body is replaced per request by nextStill, so any body set here is never sent.
    a.kind = Kind::Still;
    a.contentType = "image/jpeg";
    a.framing = framing;
    return a;
}

QByteArray FakeHttpAnswer::jpegPicture(int number, QSize size, int quality)
{
    // expandedTo keeps a zero or negative size drawable as at least 1x1.
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    const int w = image.width();
    const int h = image.height();
    // Each number shifts the hue by 47 degrees, e.g. number 3 gives hue 141 and number 8 gives 376
    // mod 360 = 16.
    image.fill(QColor::fromHsv((number * 47) % 360, 140, 190));
    QPainter painter(&image);
    // The number's sixteen bits as black (1) or white (0) blocks along the
    // top, and below them a bar that moves a tenth of the width per number.
    const int cell = qMax(1, w / 16);
    for (int bit = 0; bit < 16; ++bit)
        painter.fillRect(bit * cell, 0, cell, cell, (number >> bit) & 1 ? Qt::black : Qt::white);
    const int bar = qMax(1, w / 10);
    // With a 320-pixel width the bar is 32 wide, so number 13 puts it at x = 3 * 32 = 96, below
    // the bit row.
    painter.fillRect((number % 10) * bar, cell, bar, h - cell, QColor(255, 255, 160));
    painter.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return out;
}

QString FakeHttpRequest::header(const QString &name) const
{
    // Returns the first header whose name matches in any case; a missing header gives a null
    // string, and hasHeader tells that apart from an empty value.
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool FakeHttpRequest::hasHeader(const QString &name) const
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString FakeHttpRequest::formValue(const QString &key) const
{
    // Reads the body as form-encoded pairs and returns the first exact key match, keys not
    // decoded; pairs without '=' are skipped. '+' becomes a space before percent decoding, so
    // "%2B" stays a plus: "a=1&name=J+D%21" gives "J D!" for name.
    for (const QByteArray &pair : body.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq < 0 || QString::fromUtf8(pair.left(eq)) != key)
            continue;
        QByteArray v = pair.mid(eq + 1);
        v.replace('+', ' ');
        return QString::fromUtf8(QByteArray::fromPercentEncoding(v));
    }
    return {};
}

// ---------------------------------------------------------------------------

struct FakeCamera::Shared
{
    // Every field below is written by sessions in the camera's thread and read by the test thread,
    // so each access takes this mutex.
    mutable QMutex mutex;
    FakeThread thread{"FakeCamera"};
    class FakeCameraWorker *worker = nullptr;

    bool tls = false;
    QSslCertificate cert;
    QSslKey key;
    quint16 port = 0;
    // For a path, queued answers are used first, one per request; then the fixed answer; then a
    // 404.
    QHash<QString, FakeHttpAnswer> answers;
    QHash<QString, std::deque<FakeHttpAnswer>> queued;
    QList<FakeHttpRequest> requests;
    // Each nonce ever issued; none is removed, so an earlier nonce stays valid for the camera's
    // life.
    QSet<QString> nonces;
    QSet<QString> staleSpent; // paths whose stale refusal was given
    // Accepted connections so far, which also gives session ids from 1; open rises on accept and
    // falls when a session is destroyed.
    int connections = 0;
    int open = 0;
    // One entry per stream started, kept after the stream ends so tests can read its final counts.
    QList<FakeStreamStats> streams;
    // A running count of stills served on every connection and path; each value is the next
    // picture number.
    int stills = 0;
};

namespace {

using Shared = FakeCamera::Shared;

QString md(const QString &text, bool sha)
{
    // Lowercase hex digest of the UTF-8 text, SHA-256 when sha is set and MD5 otherwise.
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(),
                                 sha ? QCryptographicHash::Sha256 : QCryptographicHash::Md5)
            .toHex());
}

// Items of an Authorization: Digest value; values may be quoted or bare.
QMap<QString, QString> digestItems(const QString &text)
{
    // Names are lowercased and later duplicates overwrite earlier ones. A backslash in a quoted
    // value keeps the next character, so username="a\"b", nc=00000001 gives username a"b and nc
    // 00000001. A name followed by ',' or the end, with no '=', is dropped.
    QMap<QString, QString> out;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char(',')))
            ++i;
        const qsizetype ns = i;
        while (i < n && text.at(i) != QLatin1Char('=') && text.at(i) != QLatin1Char(','))
            ++i;
        const QString name = text.mid(ns, i - ns).trimmed().toLower();
        if (i >= n || text.at(i) != QLatin1Char('='))
            continue;
        ++i;
        QString value;
        if (i < n && text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n && text.at(i) != QLatin1Char('"')) {
                if (text.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                value += text.at(i++);
            }
            // Steps past the closing quote; for an unterminated quote this runs past the end and
            // the loop stops.
            ++i;
        } else {
            const qsizetype vs = i;
            while (i < n && text.at(i) != QLatin1Char(','))
                ++i;
            value = text.mid(vs, i - vs).trimmed();
        }
        if (!name.isEmpty())
            out.insert(name, value);
    }
    return out;
}

bool isHex8(const QString &s)
{
    // Accepts exactly eight hex digits in either case, e.g. "0000000a", as a Digest nc must be.
    if (s.size() != 8)
        return false;
    for (QChar c : s) {
        if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            return false;
    }
    return true;
}

// One client connection: reads one request and gives its answer.
class CameraSession : public QObject
{
public:
    // Handles one request per connection: after the answer, any later bytes are ignored, and the
    // session deletes itself when the peer disconnects.
    CameraSession(QTcpSocket *socket, int id, Shared *shared, QObject *parent)
        : QObject(parent), m_socket(socket), m_id(id), m_shared(shared)
    {
        // Parenting the socket makes it go with the session, whichever way the session is deleted.
        socket->setParent(this);
        connect(socket, &QIODevice::readyRead, this, [this] { onData(); });
        connect(socket, &QAbstractSocket::disconnected, this, [this] { deleteLater(); });
        // Reads any bytes that arrived before readyRead was connected.
        onData();
    }

    ~CameraSession() override
    {
        // Marks the stream's stats as ended before the session goes, even if endStream never ran.
        if (m_streaming) {
            m_streaming = false;
            m_stalled = false;
            publish();
        }
        QMutexLocker lock(&m_shared->mutex);
        // Balances the increment made in accept, so openConnectionCount drops when a session is
        // destroyed.
        --m_shared->open;
    }

    void abort() { m_socket->abort(); }

private:
    void onData()
    {
        if (m_done)
            return;
        m_buffer += m_socket->readAll();
        // Waits for the blank line ending the head; until then each call only appends.
        const qsizetype end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        FakeHttpRequest r;
        r.connection = m_id;
        // Splitting on LF and trimming each line accepts both CRLF and bare LF heads.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = QString::fromUtf8(first.value(0));
        r.target = QString::fromUtf8(first.value(1));
        const qsizetype q = r.target.indexOf(QLatin1Char('?'));
        r.path = q >= 0 ? r.target.left(q) : r.target;
        r.query = q >= 0 ? r.target.mid(q + 1) : QString();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QString line = QString::fromUtf8(lines.at(i)).trimmed();
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon > 0)
                r.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        const qsizetype length = r.header(QStringLiteral("Content-Length")).toLongLong();
        // Waits for the whole body as given by Content-Length: a head whose blank line starts at
        // index 100 with length 20 needs 124 buffered bytes. A missing or unreadable length counts
        // as 0.
        if (m_buffer.size() < end + 4 + length)
            return;
        r.body = m_buffer.mid(end + 4, length);
        r.raw = m_buffer.left(end + 4 + length);
        m_done = true;
        respond(r);
    }

    FakeHttpAnswer answerFor(const QString &path)
    {
        QMutexLocker lock(&m_shared->mutex);
        // A queued answer is consumed; with two queued and one fixed, requests 1 and 2 get the
        // queued ones and every later one gets the fixed answer.
        auto q = m_shared->queued.find(path);
        if (q != m_shared->queued.end() && !q->empty()) {
            FakeHttpAnswer a = q->front();
            q->pop_front();
            return a;
        }
        const auto it = m_shared->answers.constFind(path);
        if (it != m_shared->answers.constEnd())
            return *it;
        return FakeHttpAnswer::text("not found", 404, "Not Found");
    }

    QString newNonce()
    {
        // Two random 64-bit values in unpadded hex, so the nonce length varies.
        const QString nonce =
            QString::fromLatin1(QByteArray::number(QRandomGenerator::global()->generate64(), 16) +
                                QByteArray::number(QRandomGenerator::global()->generate64(), 16));
        QMutexLocker lock(&m_shared->mutex);
        m_shared->nonces.insert(nonce);
        return nonce;
    }

    QByteArray challenge(const FakeHttpAnswer &a, bool stale)
    {
        // A Basic challenge carries only the realm; stale applies to Digest alone.
        if (a.auth == FakeHttpAnswer::Auth::Basic)
            return "WWW-Authenticate: Basic realm=\"" + a.realm.toUtf8() + "\"";
        QByteArray c = "WWW-Authenticate: Digest realm=\"" + a.realm.toUtf8() + "\"";
        if (!a.qop.isEmpty())
            c += ", qop=\"" + a.qop.toUtf8() + "\"";
        c += ", nonce=\"" + newNonce().toUtf8() + "\"";
        if (!a.opaque.isEmpty())
            c += ", opaque=\"" + a.opaque.toUtf8() + "\"";
        if (!a.algorithm.isEmpty())
            c += ", algorithm=" + a.algorithm.toUtf8();
        if (stale)
            c += ", stale=true";
        return c;
    }

    // Checks the request's Authorization against the answer's requirements.
    bool checkAuth(FakeHttpRequest &r, const FakeHttpAnswer &a)
    {
        // Fills authPresent, authDetail and authParams on the recorded request so tests can see
        // why a check failed.
        const QString value = r.header(QStringLiteral("Authorization"));
        r.authPresent = r.hasHeader(QStringLiteral("Authorization"));
        if (!r.authPresent) {
            r.authDetail = QStringLiteral("no authorization");
            return false;
        }
        // Basic must match byte for byte, with the scheme word in exact case and user:password in
        // Base64.
        if (a.auth == FakeHttpAnswer::Auth::Basic) {
            const QByteArray expected =
                "Basic " + (a.user + QLatin1Char(':') + a.password).toUtf8().toBase64();
            if (value.toUtf8() != expected) {
                r.authDetail = QStringLiteral("wrong basic credentials");
                return false;
            }
            return true;
        }
        // The "Digest " prefix is matched case-sensitively; mid(7) drops exactly those seven
        // characters.
        if (!value.startsWith(QStringLiteral("Digest "))) {
            r.authDetail = QStringLiteral("not digest");
            return false;
        }
        const QMap<QString, QString> p = digestItems(value.mid(7));
        r.authParams = p;
        const auto fail = [&r](const QString &why) {
            r.authDetail = why;
            return false;
        };
        if (p.value(QStringLiteral("username")) != a.user)
            return fail(QStringLiteral("username"));
        if (p.value(QStringLiteral("realm")) != a.realm)
            return fail(QStringLiteral("realm"));
        // The uri must equal the raw request target, query included.
        if (p.value(QStringLiteral("uri")) != r.target)
            return fail(QStringLiteral("uri"));
        const QString nonce = p.value(QStringLiteral("nonce"));
        {
            QMutexLocker lock(&m_shared->mutex);
            // Any nonce this camera issued passes, from any connection and any number of times; nc
            // is checked only for form.
            if (!m_shared->nonces.contains(nonce))
                return fail(QStringLiteral("unknown nonce"));
        }
        if (!a.opaque.isEmpty() && p.value(QStringLiteral("opaque")) != a.opaque)
            return fail(QStringLiteral("opaque"));
        const QString algorithm = p.value(QStringLiteral("algorithm"));
        // When the answer names an algorithm, the client must echo it in any case; when it names
        // none, the client may send only MD5 or nothing.
        if (!a.algorithm.isEmpty() && algorithm.compare(a.algorithm, Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("algorithm not echoed"));
        if (a.algorithm.isEmpty() && !algorithm.isEmpty() &&
            algorithm.compare(QStringLiteral("MD5"), Qt::CaseInsensitive) != 0)
            return fail(QStringLiteral("algorithm not offered"));
        // Hashing follows the answer's algorithm, not the client's: "SHA-256-sess" sets both
        // flags, "MD5-sess" only sess.
        const QString alg = a.algorithm.toLower();
        const bool sha = alg.startsWith(QStringLiteral("sha-256"));
        const bool sess = alg.endsWith(QStringLiteral("-sess"));

        const QString qop = p.value(QStringLiteral("qop"));
        const QString cnonce = p.value(QStringLiteral("cnonce"));
        const QString nc = p.value(QStringLiteral("nc"));
        QStringList offered;
        for (const QString &o : a.qop.split(QLatin1Char(','), Qt::SkipEmptyParts))
            offered << o.trimmed();
        // With no qop offered the legacy form is expected and a client qop fails; with qop
        // offered, the client's choice must be one of the offered values.
        if (offered.isEmpty()) {
            if (p.contains(QStringLiteral("qop")))
                return fail(QStringLiteral("qop not offered"));
        } else {
            if (!offered.contains(qop))
                return fail(QStringLiteral("qop"));
            if (cnonce.isEmpty() || !isHex8(nc))
                return fail(QStringLiteral("cnonce or nc"));
        }
        const QChar c = QLatin1Char(':');
        // HA1 is hash(user:realm:password); in -sess mode it is rehashed with the nonce and
        // cnonce.
        QString ha1 = md(a.user + c + a.realm + c + a.password, sha);
        if (sess)
            ha1 = md(ha1 + c + nonce + c + cnonce, sha);
        QString a2 = r.method + c + r.target;
        // For auth-int the hex hash of the request body joins method and target in HA2.
        if (qop == u"auth-int")
            a2 += c + QString::fromLatin1(
                          QCryptographicHash::hash(r.body, sha ? QCryptographicHash::Sha256
                                                               : QCryptographicHash::Md5)
                              .toHex());
        const QString ha2 = md(a2, sha);
        // With qop auth, the response must be hash(HA1:nonce:nc:cnonce:auth:HA2), e.g. with nc
        // 00000001; without qop it is hash(HA1:nonce:HA2).
        const QString expected =
            offered.isEmpty() ? md(ha1 + c + nonce + c + ha2, sha)
                              : md(ha1 + c + nonce + c + nc + c + cnonce + c + qop + c + ha2, sha);
        if (p.value(QStringLiteral("response")) != expected)
            return fail(QStringLiteral("response"));
        return true;
    }

    void respond(FakeHttpRequest r)
    {
        // Order: pick the answer, check credentials, record the request, then refuse, stream, or
        // send.
        FakeHttpAnswer a = answerFor(r.path);
        bool refuse = false;
        bool stale = false;
        if (a.auth != FakeHttpAnswer::Auth::None) {
            r.authOk = checkAuth(r, a);
            // staleOnce refuses the first correct Digest request on each path with stale=true and
            // a fresh nonce; later correct requests pass until clearAnswers resets staleSpent.
            if (r.authOk && a.auth == FakeHttpAnswer::Auth::Digest && a.staleOnce) {
                QMutexLocker lock(&m_shared->mutex);
                if (!m_shared->staleSpent.contains(r.path)) {
                    m_shared->staleSpent.insert(r.path);
                    stale = true;
                }
            }
            refuse = !r.authOk || stale;
        }
        {
            QMutexLocker lock(&m_shared->mutex);
            // Requests are recorded before any reply bytes, refused ones too, so waitForRequests
            // can return before the answer is written.
            m_shared->requests << r;
        }
        if (refuse) {
            FakeHttpAnswer deny = FakeHttpAnswer::text("unauthorized", 401, "Unauthorized");
            // The 401 reuses the scripted answer's auth settings, so each refusal issues a new
            // nonce.
            deny.extraHeaders << challenge(a, stale);
            send(deny);
            return;
        }
        // A Stream answer with NoAnswer framing falls through to send, which writes nothing.
        if (a.kind == FakeHttpAnswer::Kind::Stream &&
            a.framing != FakeHttpAnswer::Framing::NoAnswer) {
            startStream(a, r.path);
            return;
        }
        if (a.kind == FakeHttpAnswer::Kind::Still)
            a.body = nextStill(a);
        send(a);
    }

    QByteArray nextStill(const FakeHttpAnswer &a)
    {
        int n = 0;
        {
            QMutexLocker lock(&m_shared->mutex);
            // The shared counter numbers stills across all connections: the third still served
            // gets number 2, or picture 2 mod count when pictures are scripted.
            n = m_shared->stills++;
        }
        if (!a.pictures.isEmpty())
            return a.pictures.at(n % a.pictures.size());
        return FakeHttpAnswer::jpegPicture(n, a.pictureSize, a.pictureQuality);
    }

    // --- Streams -----------------------------------------------------------

    void startStream(const FakeHttpAnswer &a, const QString &path)
    {
        // Copies the options and pictures so the stream runs from its own state.
        m_stream = a.stream;
        m_pictures = a.pictures;
        if (m_pictures.isEmpty())
            m_pictures << FakeHttpAnswer::jpegPicture(0, a.pictureSize, a.pictureQuality);
        QByteArray type = a.contentType;
        const QByteArray &b = m_stream.boundary;
        using B = FakeStreamOptions::BoundaryParam;
        // With boundary frame: Plain gives "; boundary=frame", Quoted "; boundary=\"frame\"",
        // Dashed "; boundary=--frame", and Missing adds no parameter.
        switch (m_stream.boundaryParam) {
        case B::Plain:
            type += "; boundary=" + b;
            break;
        case B::Quoted:
            type += "; boundary=\"" + b + '"';
            break;
        case B::Dashed:
            type += "; boundary=--" + b;
            break;
        case B::Missing:
            break;
        }
        // The head has no Content-Length; the body is an open-ended run of parts.
        QByteArray head = a.interim;
        head += "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
        head += "Content-Type: " + type + "\r\n";
        for (const QByteArray &h : a.extraHeaders)
            head += h + "\r\n";
        head += "\r\n";
        {
            // Adds this connection's stats entry, which publish later updates by connection id.
            QMutexLocker lock(&m_shared->mutex);
            FakeStreamStats stats;
            stats.connection = m_id;
            stats.path = path;
            stats.streaming = true;
            m_shared->streams << stats;
        }
        m_streaming = true;
        // bytesWritten drives frame counting and the next part; on TLS, encryptedBytesWritten also
        // pumps, since pending counts encrypted bytes still queued.
        connect(m_socket, &QIODevice::bytesWritten, this, [this](qint64 n) { onWritten(n); });
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket))
            connect(ssl, &QSslSocket::encryptedBytesWritten, this, [this] { pump(); });
        // Ends the stream without closing on peer disconnect; the constructor's handler still
        // deletes the session.
        connect(m_socket, &QAbstractSocket::disconnected, this, [this] { endStream(false); });
        write(head);
        // A positive interval paces parts by timer; otherwise each part goes once the previous one
        // has drained.
        if (m_stream.intervalMs > 0) {
            m_timer = new QTimer(this);
            m_timer->setTimerType(Qt::PreciseTimer);
            connect(m_timer, &QTimer::timeout, this, [this] {
                m_due = true;
                pump();
            });
            m_timer->start(m_stream.intervalMs);
        }
        // The first part goes out at once rather than after one interval.
        m_due = true;
        pump();
    }

    qint64 pending() const
    {
        // Counts plain and, on TLS, encrypted bytes not yet sent; pump waits until both are zero.
        qint64 n = m_socket->bytesToWrite();
        if (auto *ssl = qobject_cast<QSslSocket *>(m_socket))
            n += ssl->encryptedBytesToWrite();
        return n;
    }

    void write(const QByteArray &data)
    {
        m_socket->write(data);
        // m_queued is the running byte total handed to the socket, head included; frame ends are
        // offsets in this total.
        m_queued += data.size();
    }

    void onWritten(qint64 n)
    {
        m_written += n;
        bool counted = false;
        // A part counts as sent once written bytes pass its end: head 100 bytes, one 5000-byte
        // part ending at 5100, then writes of 4000 and 1100 reach 5100 and count it.
        while (!m_frameEnds.empty() && m_frameEnds.front() <= m_written) {
            m_frameEnds.pop_front();
            ++m_framesSent;
            counted = true;
        }
        if (counted)
            publish();
        pump();
    }

    // Sends the next part when one is due and the previous one has left.
    void pump()
    {
        // At most one part is queued at a time; stalled or disconnected streams send nothing until
        // released.
        if (!m_streaming || m_stalled || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        if (pending() > 0)
            return; // bytesWritten comes back here
        if (m_stream.intervalMs > 0 && !m_due)
            return;
        m_due = false;
        nextPart();
    }

    void nextPart()
    {
        using Fault = FakeStreamOptions::Fault;
        const FakeStreamOptions &o = m_stream;
        const QByteArray eol = o.lfOnly ? "\n" : "\r\n";
        // Pictures cycle: whole part n uses picture n mod count.
        const QByteArray &picture = m_pictures.at(m_parts % m_pictures.size());
        QByteArray head = "--" + o.boundary + eol;
        if (!o.partContentType.isEmpty())
            head += "Content-Type: " + o.partContentType + eol;
        // The fault fires once, when faultAfter whole parts have been written: faultAfter 3 sends
        // three parts and the fault takes the fourth's place.
        if (o.fault != Fault::None && !m_faultDone && m_parts >= o.faultAfter) {
            m_faultDone = true;
            switch (o.fault) {
            case Fault::CloseBetweenParts:
                endStream(true);
                return;
            case Fault::CloseMidFrame:
                // Declares the full length but sends half the picture, then closes.
                write(head + "Content-Length: " + QByteArray::number(picture.size()) + eol + eol +
                      picture.left(picture.size() / 2));
                endStream(true);
                return;
            case Fault::Oversized:
                // Declares a length far larger than the 1000 bytes sent, then closes.
                write(head + "Content-Length: 200000000" + eol + eol + picture.left(1000));
                endStream(true);
                return;
            case Fault::Stall:
                m_stalled = true;
                publish();
                // Stops parts for stallMs, then clears the stall and sends the next part at once.
                QTimer::singleShot(qMax(0, o.stallMs), this, [this] {
                    m_stalled = false;
                    publish();
                    m_due = true;
                    pump();
                });
                return;
            case Fault::LongHeaderLine:
                // Adds one 12000-byte header line to this part only and then carries on.
                head += "X-Frame-Note: " + QByteArray(12000, 'x') + eol;
                break;
            case Fault::None:
                break;
            }
        }
        ++m_parts;
        // noLengthEvery 3 leaves Content-Length off parts 3, 6, 9 and so on, counting from 1; zero
        // or less keeps it on every part.
        if (o.noLengthEvery <= 0 || m_parts % o.noLengthEvery != 0)
            head += "Content-Length: " + QByteArray::number(picture.size()) + eol;
        write(head + eol + picture + eol + o.partGap);
        // Only whole parts get an end offset, so partial parts written by faults are never counted
        // as sent.
        m_frameEnds.push_back(m_queued);
    }

    // The stream is over; close says whether the camera ends the connection.
    void endStream(bool close)
    {
        // Runs once per stream; close is false when the peer hung up, true when a fault ends it.
        if (!m_streaming)
            return;
        m_streaming = false;
        m_stalled = false;
        if (m_timer)
            m_timer->stop();
        publish();
        if (close)
            m_socket->disconnectFromHost();
    }

    void publish()
    {
        // Updates only this connection's entry; a session with no stream changes nothing.
        QMutexLocker lock(&m_shared->mutex);
        for (FakeStreamStats &s : m_shared->streams) {
            if (s.connection == m_id) {
                s.framesSent = m_framesSent;
                s.streaming = m_streaming;
                s.stalled = m_stalled;
                return;
            }
        }
    }

    void send(const FakeHttpAnswer &a)
    {
        using F = FakeHttpAnswer::Framing;
        if (a.framing == F::NoAnswer)
            return;
        QByteArray out = a.interim;
        out += "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason + "\r\n";
        // CutHead stops partway into a header name and closes.
        if (a.framing == F::CutHead) {
            m_socket->write(out + "Content-Ty");
            m_socket->disconnectFromHost();
            return;
        }
        if (!a.contentType.isEmpty())
            out += "Content-Type: " + a.contentType + "\r\n";
        if (!a.location.isEmpty())
            out += "Location: " + a.location + "\r\n";
        for (const QByteArray &h : a.extraHeaders)
            out += h + "\r\n";
        // Every framing closes afterwards except Length and Chunked with keepOpen set.
        bool close = true;
        switch (a.framing) {
        case F::Length:
            out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n\r\n" + a.body;
            close = !a.keepOpen;
            break;
        // UntilClose marks the body's end only by closing.
        case F::UntilClose:
            out += "\r\n" + a.body;
            break;
        case F::CutLength:
            // Claims 100 more bytes than sent, then closes.
            out +=
                "Content-Length: " + QByteArray::number(a.body.size() + 100) + "\r\n\r\n" + a.body;
            break;
        case F::Chunked:
        case F::CutChunked: {
            out += "Transfer-Encoding: chunked\r\n\r\n";
            const int step = qMax(1, a.chunkSize);
            // A 10-byte body with chunkSize 4 gives chunks of 4, 4 and 2, each with an ";x=1"
            // extension; CutChunked sends the last as "c" (2 + 10 bytes claimed) followed by 2
            // bytes, with no terminator.
            for (qsizetype i = 0; i < a.body.size(); i += step) {
                const QByteArray part = a.body.mid(i, step);
                const bool last = i + step >= a.body.size();
                if (a.framing == F::CutChunked && last) {
                    out += QByteArray::number(part.size() + 10, 16) + "\r\n" + part;
                    break;
                }
                out += QByteArray::number(part.size(), 16) + ";x=1\r\n" + part + "\r\n";
            }
            if (a.framing == F::Chunked) {
                // A zero chunk with a trailer ends a proper chunked body.
                out += "0\r\nX-Trailer: done\r\n\r\n";
                close = !a.keepOpen;
            }
            break;
        }
        case F::CutHead:
        case F::NoAnswer:
            break;
        }
        m_socket->write(out);
        if (close)
            m_socket->disconnectFromHost();
    }

    QTcpSocket *m_socket;
    int m_id;
    Shared *m_shared;
    QByteArray m_buffer;
    // Set once a full request arrives; further data on the connection is ignored.
    bool m_done = false;

    // A stream's state.
    FakeStreamOptions m_stream;
    QList<QByteArray> m_pictures;
    QTimer *m_timer = nullptr;
    bool m_streaming = false;
    bool m_stalled = false;
    bool m_due = false;
    bool m_faultDone = false;
    int m_parts = 0;      // parts written whole
    int m_framesSent = 0; // of those, the ones that have left the socket
    qint64 m_queued = 0;  // bytes handed to the socket
    qint64 m_written = 0; // bytes that left it
    // Offsets in m_queued of parts handed to the socket but not yet counted as sent, oldest first.
    std::deque<qint64> m_frameEnds;
};

// Makes a stream's pictures once, when its answer is scripted.
FakeHttpAnswer prepared(FakeHttpAnswer a)
{
    // Pictures are made at scripting time on the caller's thread, not by the stream. pictureCycle
    // 4 gives pictures 0 to 3; zero or less gives one.
    if (a.kind == FakeHttpAnswer::Kind::Stream && a.pictures.isEmpty()) {
        const int count = qMax(1, a.pictureCycle);
        for (int i = 0; i < count; ++i)
            a.pictures << FakeHttpAnswer::jpegPicture(i, a.pictureSize, a.pictureQuality);
    }
    return a;
}

} // namespace

// Lives in the camera's thread; owns the listener and every session.
class FakeCameraWorker : public QObject
{
public:
    // Every session and the listener are children of this object and live in the camera's thread.
    explicit FakeCameraWorker(Shared *shared) : m_shared(shared) {}

    bool listen()
    {
        // TLS settings are read once here, so setTls affects only a later start.
        bool tls = false;
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        {
            QMutexLocker lock(&m_shared->mutex);
            tls = m_shared->tls;
            conf.setLocalCertificate(m_shared->cert);
            conf.setPrivateKey(m_shared->key);
        }
        if (tls) {
            auto *server = new QSslServer(this);
            // TLS 1.2 or later with no peer verification; clients must trust the given
            // certificate.
            conf.setProtocol(QSsl::TlsV1_2OrLater);
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
            server->setSslConfiguration(conf);
            m_server = server;
        } else {
            m_server = new QTcpServer(this);
        }
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
        // Port 0 lets the system pick a free port, stored for port and baseUrl.
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return false;
        QMutexLocker lock(&m_shared->mutex);
        m_shared->port = m_server->serverPort();
        return true;
    }

    void shutdown()
    {
        if (m_server)
            m_server->close();
        // Deletes sessions directly, so each destructor ends its stream stats and lowers open;
        // QPointer skips sessions already gone.
        for (const QPointer<CameraSession> &s : std::as_const(m_sessions))
            delete s.data();
        m_sessions.clear();
        delete m_server;
        m_server = nullptr;
    }

private:
    void accept()
    {
        // Takes every waiting connection, since one signal may stand for several.
        while (m_server->hasPendingConnections()) {
            QTcpSocket *socket = m_server->nextPendingConnection();
            if (!socket)
                continue;
            int id = 0;
            {
                QMutexLocker lock(&m_shared->mutex);
                // Ids start at 1 and keep rising across restarts of the listener.
                id = ++m_shared->connections;
                ++m_shared->open;
            }
            // Drops sessions that already deleted themselves, whose QPointer is now null.
            m_sessions.removeAll(nullptr);
            m_sessions << new CameraSession(socket, id, m_shared, this);
        }
    }

    Shared *m_shared;
    QTcpServer *m_server = nullptr;
    QList<QPointer<CameraSession>> m_sessions;
};

// ---------------------------------------------------------------------------
// FakeCamera

FakeCamera::FakeCamera() : m_shared(std::make_unique<Shared>()) {}

// Stopping here shuts the worker down before Shared is destroyed.
FakeCamera::~FakeCamera()
{
    stop();
}

void FakeCamera::setTls(const QSslCertificate &cert, const QSslKey &key)
{
    // Must come before start, since listen reads these only once.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->tls = true;
    m_shared->cert = cert;
    m_shared->key = key;
}

bool FakeCamera::start()
{
    return FakeThread::startWorker<FakeCameraWorker>(*m_shared);
}

void FakeCamera::stop()
{
    FakeThread::stopWorker(*m_shared);
}

bool FakeCamera::isRunning() const
{
    return m_shared->thread.isRunning();
}

quint16 FakeCamera::port() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->port;
}

QString FakeCamera::baseUrl() const
{
    QMutexLocker lock(&m_shared->mutex);
    return (m_shared->tls ? QStringLiteral("https://127.0.0.1:")
                          : QStringLiteral("http://127.0.0.1:")) +
           QString::number(m_shared->port);
}

void FakeCamera::setAnswer(const QString &path, const FakeHttpAnswer &answer)
{
    // Replaces any fixed answer for the path; queued answers for it still come first.
    const FakeHttpAnswer a = prepared(answer);
    QMutexLocker lock(&m_shared->mutex);
    m_shared->answers.insert(path, a);
}

void FakeCamera::queueAnswer(const QString &path, const FakeHttpAnswer &answer)
{
    const FakeHttpAnswer a = prepared(answer);
    QMutexLocker lock(&m_shared->mutex);
    // Appends, so queued answers for a path are used in the order given.
    m_shared->queued[path].push_back(a);
}

void FakeCamera::clearAnswers()
{
    // Also resets staleSpent so staleOnce refuses again; requests, nonces and stream stats are
    // kept.
    QMutexLocker lock(&m_shared->mutex);
    m_shared->answers.clear();
    m_shared->queued.clear();
    m_shared->staleSpent.clear();
}

QList<FakeHttpRequest> FakeCamera::requests() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->requests;
}

FakeHttpRequest FakeCamera::lastRequest() const
{
    QMutexLocker lock(&m_shared->mutex);
    // Gives a default request when none has been recorded.
    return m_shared->requests.isEmpty() ? FakeHttpRequest() : m_shared->requests.last();
}

QStringList FakeCamera::paths() const
{
    QMutexLocker lock(&m_shared->mutex);
    QStringList out;
    for (const FakeHttpRequest &r : m_shared->requests)
        out << r.path;
    return out;
}

void FakeCamera::clearRequests()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->requests.clear();
}

bool FakeCamera::waitForRequests(int count, int timeoutMs) const
{
    // Counts every recorded request, refused ones included.
    return FakeThread::waitUntil(
        [this, count] {
            QMutexLocker lock(&m_shared->mutex);
            return m_shared->requests.size() >= count;
        },
        timeoutMs);
}

int FakeCamera::connectionCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->connections;
}

int FakeCamera::openConnectionCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->open;
}

int FakeCamera::noncesIssued() const
{
    QMutexLocker lock(&m_shared->mutex);
    // Distinct nonces issued, one per Digest challenge, kept across clearAnswers.
    return int(m_shared->nonces.size());
}

QList<FakeStreamStats> FakeCamera::streams() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->streams;
}

int FakeCamera::streamConnectionCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    // Counts every stream started, ended ones included.
    return int(m_shared->streams.size());
}

int FakeCamera::framesSent() const
{
    QMutexLocker lock(&m_shared->mutex);
    int n = 0;
    // Sum of parts fully sent across all streams, ended or not.
    for (const FakeStreamStats &s : m_shared->streams)
        n += s.framesSent;
    return n;
}

int FakeCamera::framesSent(int connection) const
{
    QMutexLocker lock(&m_shared->mutex);
    // Zero for a connection that never streamed.
    for (const FakeStreamStats &s : m_shared->streams) {
        if (s.connection == connection)
            return s.framesSent;
    }
    return 0;
}

bool FakeCamera::isStreaming(int connection) const
{
    QMutexLocker lock(&m_shared->mutex);
    for (const FakeStreamStats &s : m_shared->streams) {
        if (s.connection == connection)
            return s.streaming;
    }
    return false;
}

int FakeCamera::streamingCount() const
{
    QMutexLocker lock(&m_shared->mutex);
    int n = 0;
    // Counts only streams not yet ended.
    for (const FakeStreamStats &s : m_shared->streams)
        n += s.streaming ? 1 : 0;
    return n;
}

bool FakeCamera::waitForFrames(int count, int timeoutMs) const
{
    // Waits on the total across every stream, not on one connection.
    return FakeThread::waitUntil([this, count] { return framesSent() >= count; }, timeoutMs);
}

int FakeCamera::stillsServed() const
{
    QMutexLocker lock(&m_shared->mutex);
    // The same counter nextStill uses, so it counts every still served.
    return m_shared->stills;
}
