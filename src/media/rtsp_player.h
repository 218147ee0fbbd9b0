#pragma once

#include <QImage>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVideoFrame>

#include <functional>
#include <memory>

class QMediaPlayer;
class QVideoSink;

// Plays an RTSP camera stream without sound and hands its pictures to the
// owner: only the newest picture is converted when the main thread gets to
// it, so that a busy window never lags behind the live stream. One player
// plays one address once; after a failure or the stream's end the owner
// makes a new one.
class TRtspPlayer : public QObject
{
    Q_OBJECT
public:
    explicit TRtspPlayer(QObject *parent = nullptr);
    ~TRtspPlayer() override;

    // The stream over TCP (interleaved) unless udp; the address is used as
    // given, credentials included.
    void play(const QString &address, bool udp);
    // Stops the stream; no callback comes afterwards.
    void stop();
    bool isPlaying() const { return m_playing; }
    // Milliseconds of the stream played so far.
    qint64 position() const;

    // Main thread. The newest picture of the stream.
    std::function<void(const QImage &)> onFrame;
    // Main thread, at most once per play: the stream failed or ended. The
    // text holds no credentials of the address.
    std::function<void(const QString &why)> onFailed;

    // Qt's media backend for all players of the program: GStreamer, whose
    // RTSP source takes the transport from the address, unless the
    // environment names another. Takes effect before the first media object.
    static void preferGStreamer();

private:
    void frameArrived(const QVideoFrame &frame);
    void deliverFrame();
    void fail(const QString &why);

    std::unique_ptr<QVideoSink> m_sink;
    std::unique_ptr<QMediaPlayer> m_player;
    QString m_address;
    bool m_playing = false;
    bool m_failed = false;
    // Filled by the stream's thread, taken by the main thread.
    QMutex m_frameLock;
    QVideoFrame m_pending;
    bool m_deliveryPosted = false;
};
