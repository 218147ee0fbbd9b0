/*
 * Plays an RTSP address through a QMediaPlayer that draws into a QVideoSink and has no audio
 * output. Frames arrive on the stream's thread and go into one slot under a mutex. At most one
 * queued delivery is outstanding, so the main thread converts only the newest frame. Errors and
 * the end of media are queued and reported once per play. stop disconnects both objects and
 * destroys them.
 */
#include "rtsp_player.h"

#include "camera_settings.h"

#include <QMediaPlayer>
#include <QMutexLocker>
#include <QUrl>
#include <QVideoSink>

using namespace kavro::camera;

void TRtspPlayer::preferGStreamer()
{
    // An existing value, even one naming another backend, is left as it is.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

TRtspPlayer::TRtspPlayer(QObject *parent) : QObject(parent) {}

TRtspPlayer::~TRtspPlayer()
{
    stop();
}

void TRtspPlayer::play(const QString &address, bool udp)
{
    // A second play first tears down the previous player, so its signals cannot reach the new
    // state.
    stop();
    preferGStreamer();
    m_address = address;
    m_failed = false;
    m_sink = std::make_unique<QVideoSink>();
    m_player = std::make_unique<QMediaPlayer>();
    // No audio output: the stream's sound, if any, is not played.
    m_player->setVideoSink(m_sink.get());
    // Pictures come on the stream's own thread.
    connect(
        m_sink.get(), &QVideoSink::videoFrameChanged, this,
        [this](const QVideoFrame &f) { frameArrived(f); }, Qt::DirectConnection);
    connect(
        m_player.get(), &QMediaPlayer::errorOccurred, this,
        [this](QMediaPlayer::Error, const QString &text) { fail(text); }, Qt::QueuedConnection);
    connect(
        m_player.get(), &QMediaPlayer::mediaStatusChanged, this,
        [this](QMediaPlayer::MediaStatus s) {
            if (s == QMediaPlayer::EndOfMedia)
                fail(QStringLiteral("end of stream"));
            else if (s == QMediaPlayer::InvalidMedia)
                fail(QStringLiteral("invalid stream"));
        },
        Qt::QueuedConnection);
    m_playing = true;
    m_player->setSource(QUrl(rtspPlayAddress(address, udp), QUrl::TolerantMode));
    m_player->play();
}

void TRtspPlayer::stop()
{
    if (m_sink)
        disconnect(m_sink.get(), nullptr, this, nullptr);
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player->stop();
    }
    // The player goes before the sink it draws into; its end also ends the
    // stream's threads, so no picture arrives afterwards.
    m_player.reset();
    m_sink.reset();
    m_playing = false;
    QMutexLocker lock(&m_frameLock);
    m_pending = QVideoFrame();
}

qint64 TRtspPlayer::position() const
{
    return m_player ? m_player->position() : 0;
}

void TRtspPlayer::frameArrived(const QVideoFrame &frame)
{
    if (!frame.isValid())
        return;
    {
        QMutexLocker lock(&m_frameLock);
        m_pending = frame;
        // A delivery is already queued and will take this newer frame, so the older one is simply
        // replaced.
        if (m_deliveryPosted)
            return;
        m_deliveryPosted = true;
    }
    QMetaObject::invokeMethod(
        this, [this] { deliverFrame(); }, Qt::QueuedConnection);
}

void TRtspPlayer::deliverFrame()
{
    QVideoFrame frame;
    {
        QMutexLocker lock(&m_frameLock);
        frame = std::exchange(m_pending, QVideoFrame());
        // Cleared under the same lock, so a frame arriving after this posts a fresh delivery.
        m_deliveryPosted = false;
    }
    // A delivery queued before stop finds m_playing false and drops its frame.
    if (!m_playing || !frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (!image.isNull() && onFrame)
        onFrame(image);
}

void TRtspPlayer::fail(const QString &why)
{
    // m_failed is reset only by play, so an error and the end of media in the same play give one
    // callback.
    if (m_failed || !m_playing)
        return;
    m_failed = true;
    if (onFailed)
        onFailed(rtspLogText(why, m_address));
}
