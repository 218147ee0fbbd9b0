/*
 * Runs one HTTP or HTTPS fetch on a worker thread and reports it on the main thread.
 * THTTPcall::Connect copies the call's settings into a new THTTPcallThread and starts it. The
 * worker's run goes through runCalls, which calls exchange once per URL, plus one more pass for an
 * authentication challenge. The results stay in the worker's fields. Once the worker has finished,
 * a queued threadDone acquires them through the handoff, copies them and calls OnFinished or
 * OnFailed. A process-wide atomic counts the workers still running, so shutdown can wait for them.
 */
#include "http_call.h"

#include "device_protocol.h"
#include "http_link.h"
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

// Raised on the main thread in Connect and lowered by the worker at the end of run. runningWorkers
// and waitForWorkers read it.
std::atomic<int> g_runningWorkers{0};

// Compares the media type without parameters, ignoring case. Only these two exact types get a
// decoded text body, so "text/html" does not.
bool isPlainTextType(const QString &type)
{
    return type.compare(QStringLiteral("text/plain"), Qt::CaseInsensitive) == 0 ||
           type.compare(QStringLiteral("application/xml"), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// THTTPcallThread

void THTTPcallThread::run()
{
    runCalls();
    // A stop that comes after a full success keeps kSuccess. Any other result becomes kCancelled,
    // even kNoHost.
    if (stop && StatusCode != kSuccess)
        StatusCode = kCancelled;
    // Only workers started by Connect set counted, so this decrement matches the increment there.
    if (counted)
        --g_runningWorkers;
    // Whoever reads the results, or frees the worker, after its end sees
    // everything it did.
    kavro::handoff::release(this);
}

THTTPcallThread::~THTTPcallThread()
{
    // Pairs with the release at the end of run, so whoever frees the worker sees all it wrote.
    kavro::handoff::acquire(this);
}

void THTTPcallThread::runCalls()
{
    // The first URL is kept for the origin check on every redirect. The method is checked in its
    // effective form, which depends on whether there is a body.
    const TUrlParts first = parseUrl(url);
    if (!first.valid || !isValidMethod(effectiveMethod(method, !postbody.isEmpty()))) {
        StatusCode = kNoHost;
        return;
    }
    // Working copies that redirects may clear; the caller's method and postbody stay as they were.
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
        // Challenge state belongs to one URL, so it is reset before each URL is tried.
        m_digest.reset();
        m_basicAsked = false;
        QString next;
        Step step = exchange(parts, credentials, next);
        // A Digest challenge is answered once, on a fresh connection.
        if (step == Step::Again)
            step = exchange(parts, credentials, next);
        if (step != Step::Redirect)
            return;

        RedirectURI = next;
        const TUrlParts to = parseUrl(next);
        // Counts across the whole call: with maxRedirects 5, the sixth Location raises redirects
        // to 6 and is refused.
        if (++redirects > maxRedirects || !redirectAllowed(parts, to)) {
            StatusCode = kRedirectRefused;
            return;
        }
        // Nothing of the caller's goes to another origin, and a 303 asks for a GET.
        if (!sameOrigin(first, to))
            credentials = false;
        // A body that goes to another origin is dropped, and so is the method, which turns a POST
        // into a GET. A 303 does the same on any origin. A bodyless request to another origin
        // keeps an explicit method. Once credentials are dropped, they stay dropped for the rest
        // of the chain.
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
    int errorNr = 0;
    const bool ok = kavro::http::relayHandshake(link, block, errorNr);
    // ErrorNr is overwritten only when the handshake gives a number.
    if (!ok && errorNr != 0)
        ErrorNr = errorNr;
    return ok;
}

THTTPcallThread::Step THTTPcallThread::exchange(const TUrlParts &parts, bool sendCredentials,
                                                QString &nextUrl)
{
    // Counts every request, including authentication retries and redirects.
    ++requestCount;
    finalUrl = urlOf(parts);
    // Each exchange uses a fresh connection, which watches stop and both time-outs.
    THttpLink link(stop, connectTimeoutMs, readTimeoutMs);

    if (useRLX) {
        TRelayTicket ticket;
        // Preset to a failure, so a missing provider counts as a failed ticket.
        ticket.EC = -1;
        if (relayTicket)
            ticket = relayTicket(stop);
        // A stop during the ticket fetch leaves StatusCode unset; run then turns it into
        // kCancelled.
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
        // An empty block means a bad hash or a target too long for the block. ErrorNr -2 marks
        // this case.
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
    // With a relay, TLS starts only after the relay handshake, so it runs through the relay, and
    // the name is checked against parts.host.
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
    // If a Digest challenge is known, a Digest header is sent with a fresh cnonce. Otherwise Basic
    // goes out unasked, or, with credentialsWhenAsked, only after a Basic challenge.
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
        } else if (!credentialsWhenAsked || m_basicAsked) {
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
    // Parses what is already buffered before reading more. So a "100 Continue" and a "200 OK" that
    // arrive in one read are both handled without waiting.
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

    // Redirects are handled before authentication and the 2xx check. Location is resolved against
    // finalUrl, so a relative path works.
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
    // Digest is tried first, once per URL, and only with a user name and credentials allowed.
    if (HTTPcode == 401 && !m_digest && sendCredentials && !username.isEmpty()) {
        m_digest = chooseDigestChallenge(head);
        if (m_digest)
            return Step::Again;
        // Unasked credentials were held back: a Basic challenge gets them once.
        if (credentialsWhenAsked && !m_basicAsked) {
            // Any challenge value that starts with "basic", ignoring case, counts. m_basicAsked
            // lasts into the retry pass because runCalls resets it only for a new URL.
            for (const QString &v : head.values(QStringLiteral("WWW-Authenticate")))
                if (v.trimmed().startsWith(QLatin1String("basic"), Qt::CaseInsensitive))
                    m_basicAsked = true;
            if (m_basicAsked)
                return Step::Again;
        }
    }
    // A 401 that got no retry ends here as kStatusNotOk, with HTTPcode 401.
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
        // Checked before reading, so an oversized Content-Length fails without fetching the body.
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
        // Bytes past the promised length are dropped.
        BodyStream = buffer.left(qsizetype(plan.length));
        break;
    case TBodyPlan::Framing::Chunked: {
        TChunkedDecoder decoder(maxBody);
        // The first feed gets the bytes left after the head. Reading stops on a close or a
        // failure, and any decoder state other than Done then fails the call.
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
            // The body ends only at a close; a failure or time-out fails the call instead of
            // keeping a partial body.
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
    // Only signals stop. The worker frees itself through deleteLater when it ends.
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
    // Starts once. Settings are copied into the worker, so changing them afterwards does not
    // affect a running call.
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
    t->credentialsWhenAsked = credentialsWhenAsked;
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
    // Stops any callback, even one whose worker has already finished.
    m_cancelled = true;
    if (m_thread)
        m_thread->stop = true;
}

void THTTPcall::threadDone()
{
    ThreadActive = false;
    THTTPcallThread *t = m_thread;
    // m_thread is a QPointer, so a worker already deleted reads as null here.
    if (!t || m_cancelled)
        return;
    kavro::handoff::acquire(t); // the worker's results
    StatusCode = t->StatusCode;
    HTTPcode = t->HTTPcode;
    ContentType = t->ContentType;
    BodyStream = t->BodyStream;
    if (StatusCode == THTTPcallThread::kSuccess) {
        // The full Content-Type, with its parameters, goes to decodeText.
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
    // Polls every 2 ms without processing events, so queued threadDone calls do not run during the
    // wait.
    while (g_runningWorkers.load() > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}
