#include "http_call.h"

#include "device_protocol.h"
#include "log.h"
#include "thread_handoff.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <memory>

using namespace kavro::http;

namespace {

std::atomic<int> g_runningWorkers{0};

// Relay "WA" rounds before the call gives up waiting.
constexpr int kRelayWaitRounds = 30;

const QList<QSslCertificate> &systemAuthorities()
{
    static const QList<QSslCertificate> list = QSslConfiguration::systemCaCertificates();
    return list;
}

bool isPlainTextType(const QString &type)
{
    return type.compare(QStringLiteral("text/plain"), Qt::CaseInsensitive) == 0 ||
           type.compare(QStringLiteral("application/xml"), Qt::CaseInsensitive) == 0;
}

} // namespace

// One TCP connection of a worker, optionally with TLS. Every wait is cut into
// short slices so that a stop from another thread ends it within a few
// milliseconds.
class THttpLink
{
public:
    enum class Read
    {
        Data,   // bytes were appended
        Closed, // the peer ended the connection and nothing is left to read
        Failed  // time-out, stop or error
    };

    THttpLink(const std::atomic<bool> &stop, int connectTimeoutMs, int readTimeoutMs)
        : m_stop(stop), m_connectMs(connectTimeoutMs), m_readMs(readTimeoutMs),
          m_loop(std::make_unique<QEventLoop>())
    {}

    ~THttpLink()
    {
        if (m_socket)
            m_socket->abort();
    }

    bool stopped() const { return m_stop.load(); }
    QString errorString() const
    {
        return m_error.isEmpty() && m_socket ? m_socket->errorString() : m_error;
    }

    bool connectTcp(const QString &host, quint16 port)
    {
        m_socket = std::make_unique<QSslSocket>();
        m_socket->connectToHost(host, port);
        waitUntil(
            [this] {
                return m_socket->state() == QAbstractSocket::ConnectedState ||
                       m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            m_connectMs);
        return m_socket->state() == QAbstractSocket::ConnectedState && !stopped();
    }

    // TLS over the open connection, checked against peerName when verify is set.
    bool startTls(const QString &peerName, bool verify, const QList<QSslCertificate> &extraCa)
    {
        QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
        conf.setProtocol(QSsl::TlsV1_2OrLater);
        if (verify) {
            conf.setCaCertificates(systemAuthorities() + extraCa);
            conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
        } else {
            conf.setPeerVerifyMode(QSslSocket::VerifyNone);
        }
        m_socket->setSslConfiguration(conf);
        m_socket->setPeerVerifyName(peerName);
        QObject::connect(
            m_socket.get(), &QSslSocket::sslErrors, m_socket.get(),
            [this](const QList<QSslError> &errors) {
                QStringList texts;
                for (const QSslError &e : errors)
                    texts << e.errorString();
                m_error = texts.join(QStringLiteral("; "));
            },
            Qt::DirectConnection);
        m_socket->startClientEncryption();
        waitUntil(
            [this] {
                return m_socket->isEncrypted() ||
                       m_socket->state() == QAbstractSocket::UnconnectedState;
            },
            m_readMs);
        return m_socket->isEncrypted() && !stopped();
    }

    bool write(const QByteArray &bytes)
    {
        if (!isOpen() || stopped() || m_socket->write(bytes) != bytes.size())
            return false;
        return waitUntil([this] { return m_socket->bytesToWrite() == 0 || !isOpen(); }, m_readMs) &&
               isOpen();
    }

    Read readSome(QByteArray &into)
    {
        if (!m_socket)
            return Read::Failed;
        waitUntil([this] { return m_socket->bytesAvailable() > 0 || !isOpen(); }, m_readMs);
        if (stopped())
            return Read::Failed;
        if (m_socket->bytesAvailable() > 0) {
            into += m_socket->readAll();
            return Read::Data;
        }
        return isOpen() ? Read::Failed : Read::Closed;
    }

    bool readExactly(qint64 n, QByteArray &out)
    {
        if (!m_socket)
            return false;
        waitUntil([this, n] { return m_socket->bytesAvailable() >= n || !isOpen(); }, m_readMs);
        if (stopped() || m_socket->bytesAvailable() < n)
            return false;
        out = m_socket->read(n);
        return true;
    }

    // A pause that a stop ends early.
    void pause(int ms)
    {
        waitUntil([] { return false; }, ms);
    }

private:
    bool isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

    bool waitUntil(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        // Wakes the loop now and then, so that a stop from another thread is seen.
        QTimer tick;
        tick.start(10);
        while (!done()) {
            if (stopped() || clock.elapsed() >= timeoutMs)
                return false;
            m_loop->processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }

    const std::atomic<bool> &m_stop;
    int m_connectMs;
    int m_readMs;
    std::unique_ptr<QEventLoop> m_loop;
    std::unique_ptr<QSslSocket> m_socket;
    QString m_error;
};

// ---------------------------------------------------------------------------
// THTTPcallThread

void THTTPcallThread::run()
{
    runCalls();
    if (stop && StatusCode != kSuccess)
        StatusCode = kCancelled;
    if (counted)
        --g_runningWorkers;
    // Whoever reads the results, or frees the worker, after its end sees
    // everything it did.
    kavro::handoff::release(this);
}

THTTPcallThread::~THTTPcallThread()
{
    kavro::handoff::acquire(this);
}

void THTTPcallThread::runCalls()
{
    const TUrlParts first = parseUrl(url);
    if (!first.valid || !isValidMethod(effectiveMethod(method, !postbody.isEmpty()))) {
        StatusCode = kNoHost;
        return;
    }
    m_method = method;
    m_body = postbody;
    bool credentials = true;
    QString current = url;
    for (;;) {
        const TUrlParts parts = parseUrl(current);
        if (!parts.valid) {
            StatusCode = kNoHost;
            return;
        }
        m_digest.reset();
        QString next;
        Step step = exchange(parts, credentials, next);
        // A Digest challenge is answered once, on a fresh connection.
        if (step == Step::Again)
            step = exchange(parts, credentials, next);
        if (step != Step::Redirect)
            return;

        RedirectURI = next;
        const TUrlParts to = parseUrl(next);
        if (++redirects > maxRedirects || !redirectAllowed(parts, to)) {
            StatusCode = kRedirectRefused;
            return;
        }
        // Nothing of the caller's goes to another origin, and a 303 asks for a GET.
        if (!sameOrigin(first, to))
            credentials = false;
        if (!credentials || HTTPcode == 303) {
            if (!m_body.isEmpty() || HTTPcode == 303)
                m_method.clear();
            m_body.clear();
        }
        current = next;
    }
}

bool THTTPcallThread::relayHandshake(THttpLink &link, const QByteArray &block)
{
    const auto failed = [this, &link] {
        if (!link.stopped()) {
            kavro::Log(QStringLiteral("Error raised, with message : ") + link.errorString());
            ErrorNr = -2;
        }
        return false;
    };
    for (int round = 0; round < kRelayWaitRounds; ++round) {
        QByteArray first;
        if (!link.write(block) || !link.readExactly(1, first))
            return failed();
        if (first == "#") {
            ErrorNr = -5;
            return false;
        }
        QByteArray second;
        if (!link.readExactly(1, second))
            return failed();
        const QByteArray reply = first + second;
        if (reply == "WA") {
            QByteArray filler;
            if (!link.readExactly(2, filler))
                return failed();
            link.pause(15);
            continue;
        }
        if (reply == "OK")
            return true;
        if (reply == "EC") {
            QByteArray digits;
            bool ok = link.readExactly(3, digits);
            const int n = ok ? digits.toInt(&ok) : 0;
            ErrorNr = ok ? n : -2;
            return false;
        }
        ErrorNr = -2;
        return false;
    }
    ErrorNr = -2;
    return false;
}

THTTPcallThread::Step THTTPcallThread::exchange(const TUrlParts &parts, bool sendCredentials,
                                                QString &nextUrl)
{
    ++requestCount;
    finalUrl = urlOf(parts);
    THttpLink link(stop, connectTimeoutMs, readTimeoutMs);

    if (useRLX) {
        TRelayTicket ticket;
        ticket.EC = -1;
        if (relayTicket)
            ticket = relayTicket(stop);
        if (stop)
            return Step::Done;
        if (ticket.EC != 0) {
            EC = ticket.EC;
            kavro::Log(QStringLiteral("Hash failed: %1").arg(ticket.EC));
            StatusCode = kRelayTokenFailed;
            return Step::Done;
        }
        // The relay opens a way to this host and port on the device's network.
        const QByteArray block = kavro::proto::buildRelayBlock(
            ticket.hash, ticket.devId, ticket.cliId,
            parts.host + QLatin1Char(' ') + QString::number(parts.port));
        if (block.isEmpty()) {
            ErrorNr = -2;
            StatusCode = kConnectFailed;
            return Step::Done;
        }
        if (!link.connectTcp(ticket.host, quint16(ticket.port)) || !relayHandshake(link, block)) {
            StatusCode = kConnectFailed;
            return Step::Done;
        }
    } else if (!link.connectTcp(parts.host, parts.port)) {
        StatusCode = kConnectFailed;
        return Step::Done;
    }
    if (parts.https && !link.startTls(parts.host, verifyPeer, caCertificates)) {
        if (!link.stopped())
            kavro::Log(QStringLiteral("HTTPS handshake with ") + parts.host +
                       QStringLiteral(" failed: ") + link.errorString());
        StatusCode = kConnectFailed;
        return Step::Done;
    }
    if (stop)
        return Step::Done;

    TRequestSpec request;
    request.method = effectiveMethod(m_method, !m_body.isEmpty());
    request.path = parts.path;
    request.host = hostHeader(parts);
    request.body = m_body;
    if (sendCredentials) {
        if (m_digest) {
            TDigestInput in;
            in.username = username;
            in.password = password;
            in.method = request.method;
            in.uri = parts.path;
            in.body = m_body;
            in.cnonce = newCnonce();
            request.authorization = digestAuthorization(*m_digest, in);
        } else {
            request.authorization = basicAuthorization(username, password);
        }
    }
    if (!link.write(buildRequest(request))) {
        StatusCode = kConnectFailed;
        return Step::Done;
    }

    // The head; interim 1xx answers are skipped.
    QByteArray buffer;
    TAnswerHead head;
    for (;;) {
        const TParsedHead parsed = parseAnswerHead(buffer);
        if (parsed.state == TParsedHead::State::Complete) {
            buffer.remove(0, parsed.size);
            const int code = parsed.head.httpCode;
            if (parsed.head.isHttp && code >= 100 && code < 200 && code != 101)
                continue;
            head = parsed.head;
            break;
        }
        if (parsed.state == TParsedHead::State::Invalid ||
            link.readSome(buffer) != THttpLink::Read::Data) {
            StatusCode = kReadFailed;
            return Step::Done;
        }
    }
    HTTPcode = head.httpCode;

    if (isRedirectStatus(HTTPcode)) {
        const QString location = head.value(QStringLiteral("Location"));
        if (location.isEmpty()) {
            StatusCode = kStatusNotOk;
            return Step::Done;
        }
        const auto resolved = resolveRedirect(finalUrl, location);
        if (!resolved) {
            RedirectURI = location;
            StatusCode = kRedirectRefused;
            return Step::Done;
        }
        nextUrl = *resolved;
        return Step::Redirect;
    }
    if (HTTPcode == 401 && !m_digest && sendCredentials && !username.isEmpty()) {
        m_digest = chooseDigestChallenge(head);
        if (m_digest)
            return Step::Again;
    }
    if (HTTPcode < 200 || HTTPcode > 299) {
        StatusCode = kStatusNotOk;
        return Step::Done;
    }

    contentTypeFull = head.value(QStringLiteral("Content-Type"));
    ContentType = mediaType(contentTypeFull);
    const TBodyPlan plan = bodyPlan(head, request.method);
    switch (plan.framing) {
    case TBodyPlan::Framing::None:
        BodyStream.clear();
        break;
    case TBodyPlan::Framing::Invalid:
        StatusCode = kReadFailed;
        return Step::Done;
    case TBodyPlan::Framing::Length:
        if (plan.length > maxBody) {
            StatusCode = kReadFailed;
            return Step::Done;
        }
        while (buffer.size() < plan.length) {
            // A connection that ends before the promised length is a cut answer.
            if (link.readSome(buffer) != THttpLink::Read::Data) {
                StatusCode = kReadFailed;
                return Step::Done;
            }
        }
        BodyStream = buffer.left(qsizetype(plan.length));
        break;
    case TBodyPlan::Framing::Chunked: {
        TChunkedDecoder decoder(maxBody);
        QByteArray more = buffer;
        while (decoder.feed(more) == TChunkedDecoder::State::NeedMore) {
            more.clear();
            if (link.readSome(more) != THttpLink::Read::Data)
                break;
        }
        if (decoder.state() != TChunkedDecoder::State::Done) {
            StatusCode = kReadFailed;
            return Step::Done;
        }
        BodyStream = decoder.body();
        break;
    }
    case TBodyPlan::Framing::UntilClose:
        for (;;) {
            const THttpLink::Read r = link.readSome(buffer);
            if (r == THttpLink::Read::Closed)
                break;
            if (r == THttpLink::Read::Failed || buffer.size() > maxBody) {
                StatusCode = kReadFailed;
                return Step::Done;
            }
        }
        BodyStream = buffer;
        break;
    }
    StatusCode = kSuccess;
    return Step::Done;
}

// ---------------------------------------------------------------------------
// THTTPcall

THTTPcall::THTTPcall(QObject *AOwner) : QObject(AOwner) {}

THTTPcall::~THTTPcall()
{
    Disconnect();
}

void THTTPcall::setVerifyPeer(bool verify, const QList<QSslCertificate> &extraCa)
{
    m_verifyPeer = verify;
    m_extraCa = extraCa;
}

void THTTPcall::SetAuth(const QString &username, const QString &password)
{
    m_username = username;
    m_password = password;
}

bool THTTPcall::Connect(const QString &aURI, bool useRLX, const QString &Method)
{
    if (m_started)
        return false;
    m_started = true;
    URI = aURI;
    auto *t = new THTTPcallThread;
    t->url = aURI;
    t->method = Method;
    t->postbody = post.toUtf8();
    t->username = m_username;
    t->password = m_password;
    t->useRLX = useRLX;
    t->relayTicket = relayTicket;
    t->verifyPeer = m_verifyPeer;
    t->caCertificates = m_extraCa;
    t->connectTimeoutMs = connectTimeoutMs;
    t->readTimeoutMs = readTimeoutMs;
    t->maxRedirects = kMaxRedirects;
    t->maxBody = maxBody;
    t->counted = true;
    ++g_runningWorkers;
    m_thread = t;
    // Connected first, so it runs before the worker frees itself.
    connect(t, &QThread::finished, this, &THTTPcall::threadDone, Qt::QueuedConnection);
    connect(t, &QThread::finished, t, &QObject::deleteLater);
    ThreadActive = true;
    t->start();
    return true;
}

void THTTPcall::Disconnect()
{
    m_cancelled = true;
    if (m_thread)
        m_thread->stop = true;
}

void THTTPcall::threadDone()
{
    ThreadActive = false;
    THTTPcallThread *t = m_thread;
    if (!t || m_cancelled)
        return;
    kavro::handoff::acquire(t); // the worker's results
    StatusCode = t->StatusCode;
    HTTPcode = t->HTTPcode;
    ContentType = t->ContentType;
    BodyStream = t->BodyStream;
    if (StatusCode == THTTPcallThread::kSuccess) {
        const bool bodyText = isPlainTextType(ContentType) && !BodyStream.isEmpty();
        const QString text = bodyText ? decodeText(BodyStream, t->contentTypeFull) : QString();
        // A copy: the callback may delete this call.
        const THTTPcallEvent finished = OnFinished;
        if (finished)
            finished(this, StatusCode, HTTPcode, bodyText, text);
    } else {
        const THTTPcallEvent failed = OnFailed;
        if (failed)
            failed(this, StatusCode, HTTPcode, false, QString());
    }
}

int THTTPcall::runningWorkers()
{
    return g_runningWorkers.load();
}

bool THTTPcall::waitForWorkers(int ms)
{
    QDeadlineTimer deadline(ms);
    while (g_runningWorkers.load() > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}
