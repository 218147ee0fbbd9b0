#include "fake_device.h"

#include "fake_thread.h"
#include "test_pki.h"

#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <deque>
#include <functional>

namespace {

// A request body that stops short of its declared length is taken as
// complete after this much silence.
constexpr int kBodyIdleMs = 300;

// Every line from the wire, whether request line, header or body, becomes text through this UTF-8
// conversion.
QString decode(const QByteArray &line)
{
    return QString::fromUtf8(line);
}

} // namespace

// ---------------------------------------------------------------------------
// FakeAnswer, FakeRequest

FakeAnswer FakeAnswer::text(const QString &body, int code, const QByteArray &reason)
{
    FakeAnswer a;
    // For example, code 404 with reason "Not Found" gives the status line "HTTP/1.1 404 Not
    // Found".
    a.statusLine = "HTTP/1.1 " + QByteArray::number(code) + ' ' + reason;
    a.body = body.toUtf8();
    return a;
}

// Only the body and the content type are set; the status line and other fields keep the defaults
// of a fresh FakeAnswer.
FakeAnswer FakeAnswer::binary(const QByteArray &body, const QByteArray &contentType)
{
    FakeAnswer a;
    a.body = body;
    a.contentType = contentType;
    return a;
}

FakeAnswer FakeAnswer::noAnswer()
{
    FakeAnswer a;
    a.kind = Kind::NoAnswer;
    return a;
}

FakeAnswer FakeAnswer::closeImmediately()
{
    FakeAnswer a;
    a.kind = Kind::CloseImmediately;
    return a;
}

// Builds the wire form in a fixed order: strayPrefix, status line, the optional Server,
// Content-Type, AppToken and SimuStatus lines, extra headers, Content-Length, a blank line, then
// the body.
QByteArray FakeAnswer::encode(bool persistent) const
{
    QByteArray out = strayPrefix;
    out += statusLine + "\r\n";
    if (!serverLine.isEmpty())
        out += serverLine + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    if (!newAppToken.isEmpty())
        out += "AppToken: " + newAppToken.toUtf8() + "\r\n";
    if (simuPlayback)
        out += "SimuStatus: Playback\r\n";
    for (const QByteArray &h : extraHeaders)
        out += h + "\r\n";
    // A non-negative contentLength is sent as given, so the declared length can disagree with the
    // body; a negative one uses the real size, so a 3-byte body gives "Content-Length: 3".
    out += "Content-Length: " +
           QByteArray::number(contentLength >= 0 ? qsizetype(contentLength) : body.size()) +
           "\r\n\r\n";
    out += body;
    // The trailer goes out only on a persistent connection.
    if (persistent)
        out += trailer;
    return out;
}

// Returns the first header whose trimmed name matches case-insensitively. A line with no colon, or
// a colon in the first position, never matches. A missing header and an empty value both give an
// empty string.
QString FakeRequest::header(const QString &name) const
{
    for (const QString &line : headerLines) {
        const qsizetype colon = line.indexOf(u':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

// The key must start the line exactly, case included, followed by "="; the first such line wins
// and its value is returned undecoded.
QString FakeRequest::bodyValue(const QString &key) const
{
    const QString prefix = key + u'=';
    for (const QString &line : bodyLines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    }
    return {};
}

// Drops the first four body lines; a body of four lines or fewer gives an empty list.
QStringList FakeRequest::optionLines() const
{
    return bodyLines.mid(4);
}

// ---------------------------------------------------------------------------
// State shared between the public object and the device's thread.

struct FakeDevice::Shared
{
    // Guards the scripts, settings, records and counters below; statusEnd relies on its caller
    // already holding it.
    mutable QMutex mutex;
    FakeThread thread{"FakeDevice"};
    // Used by setCertificate and dropConnections to run work on the device's thread.
    class FakeDeviceWorker *worker = nullptr;

    quint16 port = 0;
    QSslCertificate cert;
    QSslKey key;

    // An answer set for a path is reused for every request to it, while each queued answer is used
    // once, in order, before it.
    QHash<QString, FakeAnswer> answers;
    QHash<QString, QList<FakeAnswer>> queued;
    FakeAnswer defaultAnswer;

    QString firmware = QStringLiteral("2007001");
    // Empty means the "Persistant OK <firmware>" line is built; only a reply starting with
    // "Persistant OK" makes the connection persistent.
    QByteArray persistentReply;
    bool noReadiness = false;
    // Texts pushed since the last poll; the next poll joins them with CRLF into one block and
    // clears them.
    QStringList pendingStatus;
    // One-shot status block sent just before the next answer on a persistent connection.
    bool hasUnsolicited = false;
    QString unsolicited;
    bool splitWrites = false;
    int splitPauseMs = 2;
    int pollDelayMs = 0;
    bool nextCommandAfterStatus = false;
    bool quietIdlePolls = false;
    // Not cleared when used, so every poll that finds nothing pending gets it; it wins over
    // quietIdlePolls.
    QByteArray oddPollReply;
    // Runs on the device's thread after a status block has been written and flushed on a
    // persistent connection.
    std::function<void()> statusWrittenHook;

    QList<FakeRequest> requests;
    // Numbers requests from 1 across every connection; a stray line finds its request again
    // through this number.
    int nextSequence = 1;
    int polls = 0;
    // Accepted TCP connections, counted before any TLS work; handshakes counts sockets handed out
    // after the handshake, and open counts live sessions.
    int connections = 0;
    int handshakes = 0;
    int open = 0;
    int persistent = 0;

    // Copies one field under the lock, so the caller gets a snapshot rather than a reference into
    // shared state.
    template <typename T>
    T read(T Shared::*field) const
    {
        QMutexLocker lock(&mutex);
        return this->*field;
    }

    // Takes the answer for path: queued first, then the path's own, then
    // the default.
    FakeAnswer takeAnswer(const QString &path, bool *scripted = nullptr)
    {
        QMutexLocker lock(&mutex);
        if (scripted)
            *scripted = true;
        auto q = queued.find(path);
        if (q != queued.end() && !q->isEmpty())
            return q->takeFirst();
        auto a = answers.constFind(path);
        if (a != answers.constEnd())
            return *a;
        if (scripted)
            *scripted = false;
        return defaultAnswer;
    }

    // End of a status block. Called with mutex held.
    QByteArray statusEnd() const
    {
        return nextCommandAfterStatus ? QByteArray(kFakeEndAndNext) : QByteArray(kFakeEndResult);
    }

    // The reply to a poll, made when it goes out: a status block with the
    // pending text, or, while nothing is pending, the odd line or silence
    // (empty) when so set.
    QByteArray takePollReply()
    {
        QMutexLocker lock(&mutex);
        if (pendingStatus.isEmpty()) {
            if (!oddPollReply.isEmpty())
                return oddPollReply;
            if (quietIdlePolls)
                return {};
        }
        const QString text = pendingStatus.join(QStringLiteral("\r\n"));
        pendingStatus.clear();
        return '#' + text.toUtf8() + statusEnd();
    }
};

namespace {

using Shared = FakeDevice::Shared;

// One client connection past the TLS handshake. Child of its socket.
class Session : public QObject
{
public:
    Session(QSslSocket *socket, int id, Shared *shared)
        : QObject(socket), m_socket(socket), m_id(id), m_shared(shared)
    {
        m_idle.setSingleShot(true);
        m_idle.setInterval(kBodyIdleMs);
        // A body that falls short of its declared length is finished anyway once kBodyIdleMs pass
        // with no new data; onReadyRead restarts this timer while in Body.
        connect(&m_idle, &QTimer::timeout, this, [this] {
            if (m_state == State::Body)
                finishRequest();
        });
        connect(socket, &QIODevice::readyRead, this, [this] { onReadyRead(); });
        {
            QMutexLocker lock(&m_shared->mutex);
            ++m_shared->open;
        }
        // Handles bytes that may already be buffered before the readyRead connection existed.
        onReadyRead();
    }

    ~Session() override
    {
        QMutexLocker lock(&m_shared->mutex);
        --m_shared->open;
    }

private:
    enum class State
    {
        Idle,
        Headers,
        Body
    };

    // One queued write. make runs only when the item reaches the front and its delay has passed,
    // bytes keeps that result, and written tracks progress through split writes.
    struct Output
    {
        int delayMs = 0;
        std::function<QByteArray()> make; // null: close the connection
        bool delayed = false;
        bool made = false;
        QByteArray bytes;
        qsizetype written = 0;
    };

    // Only complete LF-terminated lines are handled, each with an optional CR stripped; a partial
    // line waits in m_in for more data.
    void onReadyRead()
    {
        m_in += m_socket->readAll();
        // Lines after a close are still read, to record what arrived.
        while (true) {
            const qsizetype nl = m_in.indexOf('\n');
            if (nl < 0)
                break;
            const QByteArray rawLine = m_in.left(nl + 1);
            m_in.remove(0, nl + 1);
            QByteArray line = rawLine.chopped(1);
            if (line.endsWith('\r'))
                line.chop(1);
            handleLine(rawLine, line);
        }
        if (m_state == State::Body)
            m_idle.start();
        else
            m_idle.stop();
    }

    // In Idle, a "*" on a persistent connection is a poll. A line is stray after a one-shot
    // request was answered, and so is any non-POST line on a persistent connection. Blank lines
    // are skipped, and any other line starts a request. "POST setPC" gives the path "setPC", while
    // any other request line is used whole as the path.
    void handleLine(const QByteArray &rawLine, const QByteArray &line)
    {
        switch (m_state) {
        case State::Idle:
            if (m_persistent && line == "*") {
                poll();
            } else if (m_done || (m_persistent && !line.startsWith("POST "))) {
                strayLine(rawLine, line);
            } else if (!line.isEmpty()) {
                m_req = FakeRequest();
                m_req.requestLine = decode(line);
                m_req.path = line.startsWith("POST ") ? decode(line.mid(5)) : m_req.requestLine;
                m_req.raw = rawLine;
                m_state = State::Headers;
            }
            break;
        case State::Headers:
            m_req.raw += rawLine;
            // Only a declared length of zero finishes right here; any other body is counted line
            // by line, or ended by the idle timer when no usable length was declared.
            if (line.isEmpty()) {
                m_state = State::Body;
                if (m_req.declaredLength == 0)
                    finishRequest();
            } else {
                const QString text = decode(line);
                m_req.headerLines << text;
                const qsizetype colon = text.indexOf(u':');
                if (colon > 0 && text.left(colon).trimmed().compare(u"Content-Length",
                                                                    Qt::CaseInsensitive) == 0) {
                    bool ok = false;
                    const int n = text.mid(colon + 1).trimmed().toInt(&ok);
                    // An unparsable value becomes -1, which the counting check never meets, so
                    // such a body ends only by the idle timer.
                    m_req.declaredLength = ok ? n : -1;
                }
            }
            break;
        case State::Body: {
            m_req.raw += rawLine;
            const QString text = decode(line);
            m_req.bodyLines << text;
            // Counts decoded characters plus 2 for the line end, whatever the line really ended
            // with; "a=1" counts 5.
            m_req.countedLength += int(text.size()) + 2;
            if (m_req.declaredLength > 0 && m_req.countedLength >= m_req.declaredLength)
                finishRequest();
            break;
        }
        }
    }

    // A line after a finished request that is neither a poll nor a new
    // request: the previous request's length did not cover it.
    void strayLine(const QByteArray &rawLine, const QByteArray &line)
    {
        QMutexLocker lock(&m_shared->mutex);
        for (auto it = m_shared->requests.rbegin(); it != m_shared->requests.rend(); ++it) {
            if (it->sequence == m_lastSequence) {
                const QString text = decode(line);
                it->raw += rawLine;
                it->bodyLines << text;
                it->countedLength += int(text.size()) + 2;
                it->lengthMismatch = true;
                break;
            }
        }
    }

    // Declared 10 with body lines "a=1" and "b=2" counts 5 + 5 = 10, so there is no mismatch. The
    // request is recorded before it is answered, so waiters see it even when no answer follows.
    void finishRequest()
    {
        m_idle.stop();
        m_state = State::Idle;
        m_req.connection = m_id;
        m_req.persistent = m_persistent;
        m_req.lengthMismatch = m_req.countedLength != m_req.declaredLength;
        {
            QMutexLocker lock(&m_shared->mutex);
            m_req.sequence = m_shared->nextSequence++;
            m_lastSequence = m_req.sequence;
            m_shared->requests << m_req;
        }
        answer(m_req.path);
    }

    // For a one-shot connection the answer is followed by a close, and m_done turns every later
    // line into a stray one. NoAnswer sends nothing and leaves the connection open.
    void answer(const QString &path)
    {
        if (!m_persistent && path == u"setPC") {
            setUpPersistent();
            return;
        }
        const FakeAnswer a = m_shared->takeAnswer(path);
        if (!m_persistent)
            m_done = true;
        switch (a.kind) {
        case FakeAnswer::Kind::NoAnswer:
            return;
        case FakeAnswer::Kind::CloseImmediately:
            send(a.delayMs, nullptr);
            return;
        case FakeAnswer::Kind::Reply:
            break;
        }
        int delay = a.delayMs;
        if (m_persistent) {
            QByteArray block;
            {
                QMutexLocker lock(&m_shared->mutex);
                if (m_shared->hasUnsolicited)
                    block = '#' + m_shared->unsolicited.toUtf8() + m_shared->statusEnd();
                m_shared->hasUnsolicited = false;
            }
            if (!block.isEmpty()) {
                // The answer's delay moves to the unsolicited block, so the block and the answer
                // go out back to back.
                send(delay, [block] { return block; });
                delay = 0;
            }
        }
        const QByteArray bytes = a.encode(m_persistent);
        send(delay, [bytes] { return bytes; });
        if (!m_persistent)
            send(0, nullptr);
    }

    // A scripted NoAnswer or CloseImmediately for setPC refuses persistence. A scripted Reply
    // contributes only its delay, and the reply line comes from persistentReply or the firmware. A
    // reply that does not start with "Persistant OK" leaves the connection one-shot without
    // queueing a close.
    void setUpPersistent()
    {
        bool scripted = false;
        const FakeAnswer a = m_shared->takeAnswer(QStringLiteral("setPC"), &scripted);
        if (scripted && a.kind != FakeAnswer::Kind::Reply) {
            m_done = true;
            if (a.kind == FakeAnswer::Kind::CloseImmediately)
                send(a.delayMs, nullptr);
            return;
        }
        QByteArray reply;
        bool noReadiness = false;
        {
            QMutexLocker lock(&m_shared->mutex);
            reply = m_shared->persistentReply;
            if (reply.isEmpty())
                reply = "Persistant OK " + m_shared->firmware.toUtf8() + "\r\n";
            noReadiness = m_shared->noReadiness;
            if (reply.startsWith("Persistant OK"))
                ++m_shared->persistent;
        }
        m_persistent = reply.startsWith("Persistant OK");
        m_done = !m_persistent;
        if (m_persistent && !noReadiness)
            reply += kFakeEndAndNext;
        send(scripted ? a.delayMs : 0, [reply] { return reply; });
    }

    // An empty reply made later is skipped by pump, so a quiet poll writes nothing.
    void poll()
    {
        int delay = 0;
        {
            QMutexLocker lock(&m_shared->mutex);
            ++m_shared->polls;
            delay = m_shared->pollDelayMs;
        }
        Shared *shared = m_shared;
        // The reply is made when it goes out, so that text pushed during a
        // delay still travels with it (and a quiet poll stays quiet only when
        // nothing came meanwhile).
        send(delay, [shared] { return shared->takePollReply(); });
    }

    // Once a close is queued, later sends are ignored; a null make is what queues the close.
    void send(int delayMs, std::function<QByteArray()> make)
    {
        if (m_closing)
            return;
        Output out;
        out.delayMs = delayMs;
        out.make = std::move(make);
        if (!out.make)
            m_closing = true;
        m_out.push_back(std::move(out));
        pump();
    }

    // Writes the queued output in order, honouring delays and split writes.
    void pump()
    {
        if (m_busy)
            return;
        while (!m_out.empty()) {
            Output &out = m_out.front();
            if (out.delayMs > 0 && !out.delayed) {
                out.delayed = true;
                wait(out.delayMs);
                return;
            }
            if (!out.make) {
                m_out.clear();
                m_socket->disconnectFromHost();
                return;
            }
            if (!out.made) {
                out.bytes = out.make();
                out.made = true;
            }
            if (out.bytes.isEmpty()) { // a poll the device leaves unanswered
                m_out.pop_front();
                continue;
            }
            bool split = false;
            int pauseMs = 0;
            {
                QMutexLocker lock(&m_shared->mutex);
                split = m_shared->splitWrites;
                pauseMs = m_shared->splitPauseMs;
            }
            if (!split) {
                m_socket->write(out.bytes.mid(out.written));
                // The flush hands the status block to the socket before the hook runs, so the hook
                // sees it already sent.
                if (m_persistent && out.bytes.startsWith('#')) {
                    std::function<void()> hook;
                    {
                        QMutexLocker lock(&m_shared->mutex);
                        hook = m_shared->statusWrittenHook;
                    }
                    if (hook) {
                        m_socket->flush();
                        hook();
                    }
                }
                m_out.pop_front();
                continue;
            }
            // Only the chunk is written now; the item stays at the front until all of its bytes
            // are out.
            const qsizetype end = chunkEnd(out.bytes, out.written);
            m_socket->write(out.bytes.mid(out.written, end - out.written));
            m_socket->flush();
            out.written = end;
            if (out.written >= out.bytes.size())
                m_out.pop_front();
            if (!m_out.empty()) {
                wait(pauseMs);
                return;
            }
        }
    }

    // End of the next chunk from pos: 1, 2, 3, 1, ... bytes, cut right after
    // the lead byte of a multi-byte character.
    qsizetype chunkEnd(const QByteArray &bytes, qsizetype pos)
    {
        const qsizetype size = 1 + (m_chunk++ % 3);
        qsizetype end = qMin(pos + size, bytes.size());
        for (qsizetype i = pos; i < end; ++i) {
            if ((uchar(bytes[i]) & 0xC0) == 0xC0 && i + 1 < bytes.size()) {
                end = i + 1;
                break;
            }
        }
        return end;
    }

    // The timer's context is this session, so a pending resume is dropped if the session is
    // deleted.
    void wait(int ms)
    {
        m_busy = true;
        QTimer::singleShot(ms, this, [this] {
            m_busy = false;
            pump();
        });
    }

    QSslSocket *m_socket;
    const int m_id;
    Shared *m_shared;
    QByteArray m_in;
    State m_state = State::Idle;
    FakeRequest m_req;
    // Sequence of the last request this connection recorded; strayLine looks it up.
    int m_lastSequence = 0;
    bool m_persistent = false;
    bool m_done = false; // a single request was answered; more lines are stray
    bool m_closing = false;
    bool m_busy = false;
    int m_chunk = 0;
    std::deque<Output> m_out;
    QTimer m_idle;
};

} // namespace

namespace {

// Counts every accepted TCP connection, also those that never start their
// handshake.
class CountingServer : public QSslServer
{
public:
    // Counts at the TCP level, so connections that fail or never start TLS are included.
    CountingServer(Shared *shared, QObject *parent) : QSslServer(parent), m_shared(shared) {}

protected:
    void incomingConnection(qintptr socket) override
    {
        {
            QMutexLocker lock(&m_shared->mutex);
            ++m_shared->connections;
        }
        QSslServer::incomingConnection(socket);
    }

private:
    Shared *m_shared;
};

} // namespace

// Lives in the device's thread; owns the listener and, through it, every
// socket.
class FakeDeviceWorker : public QObject
{
public:
    explicit FakeDeviceWorker(Shared *shared) : m_shared(shared) {}

    // Port 0 lets the system pick a free port; the chosen port is published through Shared.
    bool listen()
    {
        m_server = new CountingServer(m_shared, this);
        m_server->setSslConfiguration(configuration());
        connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
        if (!m_server->listen(QHostAddress::LocalHost, 0))
            return false;
        QMutexLocker lock(&m_shared->mutex);
        m_shared->port = m_server->serverPort();
        return true;
    }

    // Replaces the listener's configuration, which affects handshakes that start after the call.
    void applyConfiguration()
    {
        if (m_server)
            m_server->setSslConfiguration(configuration());
    }

    // Aborts each socket that is a direct child of the listener; an accepted socket then emits
    // disconnected and is deleted later.
    void dropAll()
    {
        if (!m_server)
            return;
        const auto sockets = m_server->findChildren<QSslSocket *>(Qt::FindDirectChildrenOnly);
        for (QSslSocket *s : sockets)
            s->abort();
    }

    void shutdown()
    {
        if (!m_server)
            return;
        m_server->close();
        // Sockets still in their handshake belong to the listener's own
        // bookkeeping and go with it.
        for (const QPointer<QSslSocket> &s : std::as_const(m_accepted)) {
            if (s) {
                s->abort();
                delete s.data();
            }
        }
        m_accepted.clear();
        delete m_server;
        m_server = nullptr;
    }

private:
    // VerifyNone means clients are not asked for a certificate; the certificate and key are copied
    // under the lock.
    QSslConfiguration configuration() const
    {
        QSslConfiguration c = QSslConfiguration::defaultConfiguration();
        {
            QMutexLocker lock(&m_shared->mutex);
            c.setLocalCertificate(m_shared->cert);
            c.setPrivateKey(m_shared->key);
        }
        c.setProtocol(QSsl::TlsV1_2OrLater);
        c.setPeerVerifyMode(QSslSocket::VerifyNone);
        return c;
    }

    // Drains every pending connection. Each gets the next handshake number as its id, even one
    // that is then discarded for no longer being connected, and such a socket never gets a
    // session. m_accepted drops entries whose sockets are already gone.
    void accept()
    {
        while (m_server->hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(m_server->nextPendingConnection());
            if (!socket)
                continue;
            int id = 0;
            {
                QMutexLocker lock(&m_shared->mutex);
                id = ++m_shared->handshakes;
            }
            m_accepted.removeAll(nullptr);
            m_accepted << socket;
            connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
            if (socket->state() != QAbstractSocket::ConnectedState) {
                socket->deleteLater();
                continue;
            }
            new Session(socket, id, m_shared);
        }
    }

    Shared *m_shared;
    QSslServer *m_server = nullptr;
    QList<QPointer<QSslSocket>> m_accepted;
};

// ---------------------------------------------------------------------------
// FakeDevice

FakeDevice::FakeDevice() : m_shared(std::make_unique<Shared>())
{
    // Starts with the test PKI's device certificate; setCertificate can replace it.
    const TestPki::Credential c = TestPki::deviceCert();
    m_shared->cert = c.certificate;
    m_shared->key = c.key;
}

FakeDevice::~FakeDevice()
{
    stop();
}

bool FakeDevice::start()
{
    return FakeThread::startWorker<FakeDeviceWorker>(*m_shared);
}

void FakeDevice::stop()
{
    FakeThread::stopWorker(*m_shared);
}

bool FakeDevice::isRunning() const
{
    return m_shared->thread.isRunning();
}

quint16 FakeDevice::port() const
{
    return m_shared->read(&Shared::port);
}

// Stores the pair under the lock, then has the worker reconfigure the listener on the device's
// thread.
void FakeDevice::setCertificate(const QSslCertificate &cert, const QSslKey &key)
{
    {
        QMutexLocker lock(&m_shared->mutex);
        m_shared->cert = cert;
        m_shared->key = key;
    }
    FakeDeviceWorker *worker = m_shared->worker;
    m_shared->thread.run([worker] { worker->applyConfiguration(); });
}

QSslCertificate FakeDevice::certificate() const
{
    return m_shared->read(&Shared::cert);
}

// Replaces any earlier answer for the path; it stays in force for later requests.
void FakeDevice::setAnswer(const QString &path, const FakeAnswer &answer)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->answers.insert(path, answer);
}

void FakeDevice::queueAnswer(const QString &path, const FakeAnswer &answer)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->queued[path] << answer;
}

void FakeDevice::setDefaultAnswer(const FakeAnswer &answer)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->defaultAnswer = answer;
}

// The default becomes a fresh FakeAnswer; firmware, poll settings and recorded requests are left
// as they are.
void FakeDevice::clearAnswers()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->answers.clear();
    m_shared->queued.clear();
    m_shared->defaultAnswer = FakeAnswer();
}

void FakeDevice::setFirmware(const QString &firmware)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->firmware = firmware;
}

void FakeDevice::setPersistentReply(const QByteArray &line)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->persistentReply = line;
}

void FakeDevice::setNoReadiness(bool on)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->noReadiness = on;
}

// Accumulates until the next poll sends the whole lot as one block.
void FakeDevice::pushStatus(const QString &text)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->pendingStatus << text;
}

// A second call before the block is sent overwrites the first text.
void FakeDevice::setUnsolicitedStatusBeforeAnswer(const QString &text)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->hasUnsolicited = true;
    m_shared->unsolicited = text;
}

// A negative pause is clamped to 0.
void FakeDevice::setSplitWrites(bool on, int pauseMs)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->splitWrites = on;
    m_shared->splitPauseMs = qMax(0, pauseMs);
}

void FakeDevice::setPollReplyDelay(int ms)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->pollDelayMs = qMax(0, ms);
}

void FakeDevice::setNextCommandAfterStatus(bool on)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->nextCommandAfterStatus = on;
}

void FakeDevice::setQuietIdlePolls(bool on)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->quietIdlePolls = on;
}

void FakeDevice::setOddPollReply(const QByteArray &line)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->oddPollReply = line;
}

void FakeDevice::setStatusWrittenHook(std::function<void()> hook)
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->statusWrittenHook = std::move(hook);
}

// Runs dropAll on the device's thread, where the sockets live.
void FakeDevice::dropConnections()
{
    FakeDeviceWorker *worker = m_shared->worker;
    m_shared->thread.run([worker] { worker->dropAll(); });
}

// Returns a copy, so later requests do not change the list the caller holds.
QList<FakeRequest> FakeDevice::requests() const
{
    return m_shared->read(&Shared::requests);
}

// With nothing recorded, returns a default-constructed FakeRequest.
FakeRequest FakeDevice::lastRequest() const
{
    QMutexLocker lock(&m_shared->mutex);
    return m_shared->requests.isEmpty() ? FakeRequest() : m_shared->requests.last();
}

QStringList FakeDevice::paths() const
{
    QMutexLocker lock(&m_shared->mutex);
    QStringList result;
    for (const FakeRequest &r : std::as_const(m_shared->requests))
        result << r.path;
    return result;
}

void FakeDevice::clearRequests()
{
    QMutexLocker lock(&m_shared->mutex);
    m_shared->requests.clear();
}

bool FakeDevice::waitForRequests(int count, int timeoutMs) const
{
    return FakeThread::waitUntil(
        [this, count] {
            QMutexLocker lock(&m_shared->mutex);
            return m_shared->requests.size() >= count;
        },
        timeoutMs);
}

bool FakeDevice::waitForPolls(int count, int timeoutMs) const
{
    return FakeThread::waitUntil([this, count] { return pollCount() >= count; }, timeoutMs);
}

bool FakeDevice::waitForConnections(int count, int timeoutMs) const
{
    return FakeThread::waitUntil([this, count] { return connectionCount() >= count; }, timeoutMs);
}

// Waits for an exact count, not a minimum, so it also serves for waiting until connections close.
bool FakeDevice::waitForOpenConnections(int count, int timeoutMs) const
{
    return FakeThread::waitUntil([this, count] { return openConnectionCount() == count; },
                                 timeoutMs);
}

int FakeDevice::pollCount() const
{
    return m_shared->read(&Shared::polls);
}

int FakeDevice::connectionCount() const
{
    return m_shared->read(&Shared::connections);
}

int FakeDevice::handshakeCount() const
{
    return m_shared->read(&Shared::handshakes);
}

int FakeDevice::openConnectionCount() const
{
    return m_shared->read(&Shared::open);
}

// Counts setPC replies that began with "Persistant OK".
int FakeDevice::persistentCount() const
{
    return m_shared->read(&Shared::persistent);
}
