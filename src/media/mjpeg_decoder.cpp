/*
 * Runs a camera client for MJPEG streams and still pictures on a worker thread and hands the
 * newest decoded frame back through a call target. The decoder writes the destination and its
 * requests into a shared block under its mutex and wakes the worker. The worker copies the
 * destination and runs sessions that connect directly or through a relay ticket, start TLS for
 * https, send a GET and answer 401 challenges. A session then reads one still picture or a
 * multipart stream. Frames, failures and messages are queued through the posts, and only one frame
 * hand-over waits at any time. The worker holds the shared block by a shared pointer, so the
 * decoder clears the posts and sets terminate when it goes, and the worker deletes itself when it
 * ends.
 */
#include "mjpeg_decoder.h"

#include "http_link.h"
#include "local_images.h"
#include "log.h"
#include "mjpeg_stream.h"
#include "thread_handoff.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include <turbojpeg.h>

#include <condition_variable>
#include <mutex>

using namespace kavro::http;
using kavro::mjpeg::TAnswerKind;
using kavro::mjpeg::TMultipartReader;

// Where a connect goes and how, as the worker takes it.
struct TkavroMjpegDestination
{
    QString url;
    bool useRLX = false;
    QString username;
    QString password;
    // Called on the worker with the stop flag; the relay is opened only when the ticket it gives
    // has EC 0.
    TRelayTicketProvider relayTicket;
    // The wait between still pictures and after a lost link; Connect raises values below 100 to
    // 100.
    int refreshMs = 3000;
    int connectTimeoutMs = 10000;
    int readTimeoutMs = 10000;
};

// What the decoder and its worker share. The worker holds it as long as it
// runs, so a decoder can go while its worker still ends.
struct TkavroMjpegShared
{
    std::mutex mutex;
    std::condition_variable wake;
    // Requests of the decoder, under mutex.
    bool terminate = false;
    // The worker keeps the number it served; a difference means a Connect not yet run, and it also
    // cuts a pause short.
    quint64 connectSeq = 0; // raised by every Connect
    bool connected = false; // a Connect holds; Disconnect clears it
    // Each session copies this when it starts, so a changed destination takes effect only in the
    // next session.
    TkavroMjpegDestination to;

    // The stop flag a link watches; set by Disconnect and terminate.
    std::atomic<bool> stop{false};

    // The newest frame (latest wins) and whether a hand-over is on its way.
    QImage frame;
    // Set when a frame post is queued and cleared by takeFrame, so one queued call covers any
    // number of frames in between.
    bool framePending = false;
    // Counts every published frame, including those replaced before they were shown.
    std::atomic<int> decoded{0};

    // The decoder, while it exists (under mutex): posts go to it.
    QObject *owner = nullptr;
    // These run on the worker with the mutex held, so they may only queue a call.
    std::function<void(int code, const QString &text)> postFailed;
    std::function<void(const QString &text)> postMessage;
    std::function<void()> postFrame;
};

namespace {

// JPEG frames go through libjpeg-turbo straight into the picture's memory;
// other pictures through Qt's decoders.
QImage decodeJpeg(const QByteArray &bytes)
{
    // Held thread_local, so each worker thread keeps one decompressor for its life, and it is
    // destroyed when the thread exits.
    struct Handle
    {
        tjhandle h = tjInitDecompress();
        ~Handle()
        {
            if (h)
                tjDestroy(h);
        }
    };
    thread_local Handle handle;
    // If the decompressor could not be made, every JPEG on this thread gives a null picture.
    if (!handle.h)
        return {};
    int w = 0, h = 0, subsampling = 0, colorspace = 0;
    auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    if (tjDecompressHeader3(handle.h, data, static_cast<unsigned long>(bytes.size()), &w, &h,
                            &subsampling, &colorspace) != 0)
        return {};
    // The product is taken in 64 bits; 8000×5000 (exactly 40,000,000 pixels) passes, 8001×5000 is
    // refused.
    if (w <= 0 || h <= 0 || qint64(w) * h > 40'000'000)
        return {};
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    // RGB32 is 0xffRRGGBB: B, G, R, X in memory on this byte order.
    const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    // Only a fatal error throws the picture away; after a warning the rows decoded so far are
    // still returned. The pitch is the picture's own bytesPerLine.
    if (tjDecompress2(handle.h, data, static_cast<unsigned long>(bytes.size()), image.bits(), w,
                      int(image.bytesPerLine()), h, format, 0) != 0 &&
        tjGetErrorCode(handle.h) == TJERR_FATAL)
        return {};
    return image;
}

QImage decodeFrame(const QByteArray &bytes)
{
    // FF D8 is the JPEG start marker; any other bytes go to Qt's decoders.
    if (bytes.startsWith("\xFF\xD8"))
        return decodeJpeg(bytes);
    return TLocalImages::parseDataToBitmap(bytes);
}

// One run of the worker: from a connect to its end.
class TMjpegSession
{
public:
    enum class End
    {
        Stopped,   // a disconnect or a new connect
        Retry,     // lost: come back after the refresh time
        NextImage, // a still picture was shown: the next after the refresh time
        Idle       // wait for the next Connect
    };

    explicit TMjpegSession(TkavroMjpegShared &s) : m_s(s) {}

    // The exchange repeats at once only when it asked for that after a 401; any other end, or
    // Retry without that request, returns to the worker.
    End run()
    {
        {
            std::lock_guard lock(m_s.mutex);
            m_to = m_s.to;
        }
        const TUrlParts parts = parseUrl(m_to.url);
        // Idle with only a message: no failure is posted, and the worker waits for the next
        // Connect.
        if (!parts.valid || parts.host.isEmpty()) {
            message(QStringLiteral("Error: no camera address"));
            return End::Idle;
        }
        m_parts = parts;
        // A Digest challenge answers the next request at once; Basic
        // credentials go out only after the camera asked for them.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const End end = exchange();
            if (end != End::Retry || !m_askAgain)
                return end;
            m_askAgain = false;
        }
        return End::Retry;
    }

    // The worker copies these in and out, so a known challenge answers the first request of the
    // next session.
    bool basicAsked = false;
    std::optional<TDigestChallenge> challenge;

private:
    bool stopped() const { return m_s.stop.load(); }

    void message(const QString &text)
    {
        std::lock_guard lock(m_s.mutex);
        if (m_s.postMessage)
            m_s.postMessage(text);
    }
    // With stop set nothing is posted. Only kFailClosed comes back after the refresh time; auth,
    // content-type and relay failures wait for a new Connect.
    End failed(int code, const QString &text)
    {
        if (stopped())
            return End::Stopped;
        std::lock_guard lock(m_s.mutex);
        if (m_s.postFailed)
            m_s.postFailed(code, text);
        return code == TMJPEGDecoder::kFailClosed ? End::Retry : End::Idle;
    }

    bool open(THttpLink &link, End &end)
    {
        if (m_to.useRLX) {
            TRelayTicket ticket;
            // A missing ticket provider leaves EC at -1 and counts as a hash failure.
            ticket.EC = -1;
            if (m_to.relayTicket)
                ticket = m_to.relayTicket(m_s.stop);
            // Checked before EC so that a disconnect during the ticket request is not reported as
            // a hash failure.
            if (stopped()) {
                end = End::Stopped;
                return false;
            }
            if (ticket.EC != 0) {
                kavro::Log(QStringLiteral("Hash failed: %1").arg(ticket.EC));
                end = failed(TMJPEGDecoder::kFailRelayHash,
                             QStringLiteral("Camera stream: RLX hash failed"));
                return false;
            }
            int errorNr = 0;
            if (!relayOpen(link, ticket, m_parts.host, m_parts.port, errorNr)) {
                if (stopped()) {
                    end = End::Stopped;
                    return false;
                }
                kavro::Log(QStringLiteral("failed connect RLX"));
                end = failed(errorNr == kRelayRefused ? TMJPEGDecoder::kFailRelayRefused
                                                      : TMJPEGDecoder::kFailRelay,
                             QStringLiteral("Camera stream: RLX connect failed"));
                return false;
            }
        } else if (!link.connectTcp(m_parts.host, m_parts.port)) {
            end = stopped() ? End::Stopped
                            : failed(TMJPEGDecoder::kFailClosed,
                                     QStringLiteral("Error: could not connect to the camera"));
            return false;
        }
        // An "https" camera is spoken to over TLS, never in plain text.
        if (m_parts.https && !link.startTls(m_parts.host, false, {})) {
            end = stopped() ? End::Stopped
                            : failed(TMJPEGDecoder::kFailClosed,
                                     QStringLiteral("Error: TLS with the camera failed"));
            return false;
        }
        return true;
    }

    // Empty unless both name and password are set. A Digest challenge wins over Basic, and each
    // Digest request gets a new cnonce.
    QString authorization() const
    {
        if (m_to.username.isEmpty() || m_to.password.isEmpty())
            return {};
        if (challenge) {
            TDigestInput in;
            in.username = m_to.username;
            in.password = m_to.password;
            in.method = QStringLiteral("GET");
            in.uri = m_parts.path;
            in.cnonce = newCnonce();
            return digestAuthorization(*challenge, in);
        }
        if (basicAsked)
            return basicAuthorization(m_to.username, m_to.password);
        return {};
    }

    End exchange()
    {
        // The link gets the stop flag, so Disconnect or terminate cut its connects and reads
        // short.
        THttpLink link(m_s.stop, m_to.connectTimeoutMs, m_to.readTimeoutMs);
        // Open overwrites this only when it fails.
        End end = End::Retry;
        if (!open(link, end))
            return end;
        message(QStringLiteral("Connected, sending request"));
        TRequestSpec request;
        request.method = QStringLiteral("GET");
        request.path = m_parts.path;
        request.host = hostHeader(m_parts);
        request.authorization = authorization();
        if (!link.write(buildRequest(request)))
            return stopped() ? End::Stopped
                             : failed(TMJPEGDecoder::kFailClosed,
                                      QStringLiteral("Error: the camera took no request"));

        QByteArray data;
        TParsedHead head;
        for (;;) {
            // Reads continue until the head is complete; a head longer than four line limits is
            // refused.
            head = parseAnswerHead(data, 4 * kavro::mjpeg::kMaxLineBytes);
            if (head.state == TParsedHead::State::Complete)
                break;
            if (head.state == TParsedHead::State::Invalid)
                return failed(TMJPEGDecoder::kFailClosed,
                              QStringLiteral("Error: the camera's answer head is too long"));
            if (link.readSome(data) != THttpLink::Read::Data)
                return stopped() ? End::Stopped
                                 : failed(TMJPEGDecoder::kFailClosed,
                                          QStringLiteral("Error: the camera did not answer"));
        }
        for (const auto &h : head.head.headers)
            if (h.first.size() + h.second.size() > kavro::mjpeg::kMaxLineBytes)
                return failed(TMJPEGDecoder::kFailClosed,
                              QStringLiteral("Error: a header line of the camera is too long"));
        // What remains after the head are body bytes already read; they go on to still or stream.
        data.remove(0, head.size);
        message(QStringLiteral("Code %1").arg(head.head.httpCode));

        // First 401 with a Digest challenge: the challenge is kept, both flags are set, run loops
        // and the next request carries Digest. A second 401 in the same session finds
        // m_authRetried set and fails with kFailAuth.
        if (head.head.httpCode == 401) {
            // Credentials answer one challenge of each session: a known
            // challenge that is refused is replaced by the new one once.
            if (!m_to.username.isEmpty() && !m_to.password.isEmpty() && !m_authRetried) {
                if (const auto digest = chooseDigestChallenge(head.head)) {
                    challenge = digest;
                    m_authRetried = m_askAgain = true;
                    return End::Retry;
                }
                for (const QString &v : head.head.values(QStringLiteral("WWW-Authenticate")))
                    if (v.trimmed().startsWith(QLatin1String("basic"), Qt::CaseInsensitive))
                        basicAsked = true;
                if (basicAsked) {
                    m_authRetried = m_askAgain = true;
                    return End::Retry;
                }
            }
            // Cleared so the next session does not send credentials that were just refused.
            challenge.reset();
            basicAsked = false;
            return failed(TMJPEGDecoder::kFailAuth,
                          QStringLiteral("Camera stream: Authentication failed"));
        }
        if (head.head.httpCode != 200)
            return failed(
                TMJPEGDecoder::kFailClosed,
                QStringLiteral("Error: the camera answered %1").arg(head.head.statusLine));

        // kind.stream chooses the multipart reader; otherwise one picture of Content-Length bytes
        // is read.
        const TAnswerKind kind =
            kavro::mjpeg::classifyContentType(head.head.value(QStringLiteral("Content-Type")));
        if (!kind.ok) {
            message(QStringLiteral("Error: Invalid content type received from server: ") +
                    kind.mediaType);
            QStringList all;
            for (const auto &h : head.head.headers)
                all << h.first + QStringLiteral(": ") + h.second;
            // All headers, joined and cut to 2000 characters, go out as one message.
            message(QStringLiteral("Error: ") + all.join(QLatin1Char(':')).left(2000));
            return failed(TMJPEGDecoder::kFailContentType,
                          QStringLiteral("Error: the camera sent ") + kind.mediaType);
        }
        return kind.stream ? stream(link, data, kind) : still(link, data, head.head);
    }

    // Bytes past Content-Length are ignored. NextImage makes the worker wait the refresh time and
    // open a new connection for the next picture.
    End still(THttpLink &link, QByteArray &data, const TAnswerHead &head)
    {
        bool ok = false;
        const qint64 length = head.value(QStringLiteral("Content-Length")).toLongLong(&ok);
        if (!ok || length <= 0)
            return failed(TMJPEGDecoder::kFailClosed,
                          QStringLiteral("Error: a still picture without its length"));
        if (length > kavro::mjpeg::kMaxFrameBytes)
            return failed(TMJPEGDecoder::kFailClosed,
                          QStringLiteral("Error: a still picture of %1 bytes").arg(length));
        while (data.size() < length) {
            if (link.readSome(data) != THttpLink::Read::Data)
                return stopped() ? End::Stopped
                                 : failed(TMJPEGDecoder::kFailClosed,
                                          QStringLiteral("Error: the picture was cut"));
        }
        message(QStringLiteral("Receiving frame"));
        publish(decodeFrame(data.left(length)));
        return End::NextImage;
    }

    End stream(THttpLink &link, QByteArray &data, const TAnswerKind &kind)
    {
        // The body bytes read with the head are fed first, so no frame start is lost.
        TMultipartReader reader(kind.boundary);
        reader.feed(data);
        data.clear();
        // The loop leaves only on a reader error, a failed read or a stop.
        for (;;) {
            // Every frame that is complete now is read; only the newest is
            // decoded, so the picture never lags behind the camera.
            QByteArray newest;
            const TMultipartReader::Result r = reader.newest(newest);
            if (r == TMultipartReader::Result::Error)
                return failed(TMJPEGDecoder::kFailClosed,
                              QStringLiteral("Error: ") + reader.error());
            if (r == TMultipartReader::Result::Frame)
                publish(decodeFrame(newest));
            QByteArray more;
            const THttpLink::Read read = link.readSome(more);
            if (read != THttpLink::Read::Data)
                return stopped() ? End::Stopped
                                 : failed(TMJPEGDecoder::kFailClosed,
                                          QStringLiteral("Error: the stream ended"));
            reader.feed(more);
        }
    }

    // A null picture (a failed decode) is dropped without a message, and after a stop no frame is
    // published.
    void publish(const QImage &image)
    {
        if (image.isNull() || stopped())
            return;
        m_s.decoded.fetch_add(1);
        std::lock_guard lock(m_s.mutex);
        m_s.frame = image;
        // E.g. three frames before the queued call runs: one post, and takeFrame gets the third.
        if (!m_s.framePending && m_s.postFrame) {
            m_s.framePending = true;
            m_s.postFrame();
        }
    }

    TkavroMjpegShared &m_s;
    TkavroMjpegDestination m_to;
    TUrlParts m_parts;
    bool m_askAgain = false;
    bool m_authRetried = false;
};

// Counts running workers of all decoders; waitForWorkers polls it.
std::atomic<int> g_runningWorkers{0};

// The worker: waits without using the processor until a connect is asked,
// runs sessions, pauses between still pictures and after failures.
class TMJPEGDecoderThread : public QThread
{
public:
    explicit TMJPEGDecoderThread(std::shared_ptr<TkavroMjpegShared> shared)
        : m_shared(std::move(shared))
    {
        // Nothing else holds the thread object, so it deletes itself when run returns.
        connect(this, &QThread::finished, this, &QObject::deleteLater);
    }

protected:
    void run() override
    {
        g_runningWorkers.fetch_add(1);
        // The count drops on every return, including terminate.
        const auto done = qScopeGuard([] { g_runningWorkers.fetch_sub(1); });
        TkavroMjpegShared &s = *m_shared;
        quint64 served = 0;
        // Kept across sessions and Connects to the same URL; a new URL clears it.
        std::optional<TDigestChallenge> challenge;
        bool basicAsked = false;
        QString lastUrl;
        for (;;) {
            {
                std::unique_lock lock(s.mutex);
                // A Disconnect alone never wakes the worker into work; it needs terminate or a
                // Connect it has not served.
                s.wake.wait(lock,
                            [&] { return s.terminate || (s.connected && s.connectSeq != served); });
                if (s.terminate)
                    return;
                served = s.connectSeq;
                // Reset under the lock, so a Connect after a Disconnect starts with a clear stop
                // flag.
                s.stop = false;
                if (s.to.url != lastUrl) {
                    challenge.reset();
                    basicAsked = false;
                    lastUrl = s.to.url;
                }
            }
            for (;;) {
                TMjpegSession session(s);
                session.challenge = challenge;
                session.basicAsked = basicAsked;
                const TMjpegSession::End end = session.run();
                challenge = session.challenge;
                basicAsked = session.basicAsked;
                // Stopped and Idle go back to the outer wait instead of pausing.
                if (end == TMjpegSession::End::Stopped || end == TMjpegSession::End::Idle)
                    break;
                // A pause before the next picture or the next try; a
                // disconnect, a new connect or the end cut it short.
                std::unique_lock lock(s.mutex);
                // True when the predicate holds; the outer loop then runs a new Connect at once or
                // waits for one.
                const bool interrupted =
                    s.wake.wait_for(lock, std::chrono::milliseconds(s.to.refreshMs), [&] {
                        return s.terminate || !s.connected || s.connectSeq != served;
                    });
                if (interrupted)
                    break;
            }
        }
    }

private:
    std::shared_ptr<TkavroMjpegShared> m_shared;
};

} // namespace

TMJPEGDecoder::TMJPEGDecoder(QObject *owner)
    : QObject(owner), m_shared(std::make_shared<TkavroMjpegShared>()),
      m_target(std::make_unique<kavro::handoff::TCallTarget>())
{
    // The posts capture this but run only through the call target, which the destructor drops.
    m_shared->owner = this;
    // The posts run with the shared mutex held and the decoder alive; what
    // they queue goes with the call target when the decoder goes first.
    kavro::handoff::TCallTarget *target = m_target.get();
    m_shared->postFrame = [this, target] { target->post([this] { takeFrame(); }); };
    m_shared->postFailed = [this, target](int code, const QString &text) {
        target->post([this, code, text] {
            kavro::Log(text);
            // The caller gets only the code; the camera's own text goes to the log.
            if (OnFailed)
                OnFailed(this, code, QStringLiteral("Decoder thread error: %1").arg(code));
        });
    };
    m_shared->postMessage = [this, target](const QString &text) {
        target->post([this, text] {
            if (OnMessage)
                OnMessage(this, text);
        });
    };
    // The worker has no parent and frees itself when it ends.
    auto *worker = new TMJPEGDecoderThread(m_shared);
    worker->start();
}

// The destructor does not wait for the worker; it only makes the worker end.
TMJPEGDecoder::~TMJPEGDecoder()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
        // Cleared under the mutex, so a worker inside publish, failed or message cannot post once
        // the lock is released.
        m_shared->postFrame = nullptr;
        m_shared->postFailed = nullptr;
        m_shared->postMessage = nullptr;
        m_shared->terminate = true;
        // Stop cuts a running link, and terminate ends the outer wait.
        m_shared->stop = true;
        m_shared->wake.notify_all();
    }
    // Calls still on their way are dropped with it.
    m_target.reset();
}

void TMJPEGDecoder::SetAuth(const QString &username, const QString &password)
{
    m_user = username;
    m_password = password;
    // Counts as explicit only with both name and password; it takes effect at the next Connect.
    m_explicitAuth = !username.isEmpty() && !password.isEmpty();
}

void TMJPEGDecoder::Connect(const QString &URI, bool useRLX)
{
    // A second Connect without Disconnect does nothing, even with another URL.
    if (m_connectAsked)
        return;
    m_connectAsked = true;
    QString url = URI.trimmed();
    QString user = m_user, password = m_password;
    // "user:password@" before the host: used only without explicit credentials.
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype hostStart = scheme < 0 ? 0 : scheme + 3;
    const qsizetype slash = url.indexOf(QLatin1Char('/'), hostStart);
    const qsizetype at = url.lastIndexOf(QLatin1Char('@'), slash < 0 ? -1 : slash);
    if (at >= hostStart) {
        const QString info = url.mid(hostStart, at - hostStart);
        url.remove(hostStart, at - hostStart + 1);
        const qsizetype colon = info.indexOf(QLatin1Char(':'));
        // colon > 0 needs a non-empty user name; the password part may be empty.
        if (!m_explicitAuth && colon > 0) {
            user = QUrl::fromPercentEncoding(info.left(colon).toUtf8());
            password = QUrl::fromPercentEncoding(info.mid(colon + 1).toUtf8());
        }
    }
    std::lock_guard lock(m_shared->mutex);
    TkavroMjpegDestination &to = m_shared->to;
    // A fresh destination, so nothing from the previous Connect stays.
    to = TkavroMjpegDestination();
    to.url = url;
    to.useRLX = useRLX;
    to.username = user;
    to.password = password;
    to.relayTicket = relayTicket;
    to.refreshMs = std::max(100, refreshMs);
    to.connectTimeoutMs = connectTimeoutMs;
    to.readTimeoutMs = readTimeoutMs;
    m_shared->connected = true;
    // The raised number wakes a waiting worker or ends its pause.
    ++m_shared->connectSeq;
    m_shared->wake.notify_all();
}

void TMJPEGDecoder::Disconnect()
{
    // Frames still queued are dropped by takeFrame once this is false.
    m_connectAsked = false;
    std::lock_guard lock(m_shared->mutex);
    // The worker finishes its session through stop and then waits, since connected is false.
    m_shared->connected = false;
    m_shared->stop = true;
    m_shared->wake.notify_all();
}

// Polls every 5 ms and counts the workers of every decoder; true when none runs.
bool TMJPEGDecoder::waitForWorkers(int ms)
{
    QDeadlineTimer deadline(ms);
    while (g_runningWorkers.load() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
    return g_runningWorkers.load() == 0;
}

int TMJPEGDecoder::framesDecoded() const
{
    return m_shared->decoded.load();
}

void TMJPEGDecoder::takeFrame()
{
    QImage frame;
    {
        std::lock_guard lock(m_shared->mutex);
        // Moving the frame out and clearing framePending lets the next publish post again.
        frame = std::move(m_shared->frame);
        m_shared->frame = QImage();
        m_shared->framePending = false;
    }
    // A frame that comes after a Disconnect is not shown.
    if (frame.isNull() || !m_connectAsked)
        return;
    ++m_shown;
    if (OnFrame)
        OnFrame(this, frame);
}
