#pragma once

#include "http_call.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct TkavroMjpegShared;
namespace kavro::handoff {
class TCallTarget;
}

// A network camera's picture: one GET to the camera's address (directly,
// over TLS for "https", or through the relay), then either a multipart
// stream read frame by frame or one still picture, asked for again every
// refreshMs. A worker thread does the network work and decodes; the newest
// decoded frame waits in a slot that the main thread empties, so the worker
// never waits for the window and a slow window skips frames instead of
// falling behind. After a lost connection the decoder comes back by itself
// after refreshMs; after an authentication or relay failure it waits for
// the next Connect. Events are raised on the main thread.
class TMJPEGDecoder : public QObject
{
    Q_OBJECT
public:
    // Failure codes of OnFailed.
    static constexpr int kFailClosed = 3;        // connection lost, cut or not an answer
    static constexpr int kFailAuth = 4;          // 401 that credentials cannot answer
    static constexpr int kFailRelayRefused = 5;  // the relay answered "#"
    static constexpr int kFailRelay = 6;         // any other relay failure
    static constexpr int kFailRelayHash = 7;     // no relay ticket
    static constexpr int kFailContentType = 8;   // the answer is no picture and no stream

    explicit TMJPEGDecoder(QObject *owner = nullptr);
    ~TMJPEGDecoder() override;
    Q_DISABLE_COPY_MOVE(TMJPEGDecoder)

    std::function<void(TMJPEGDecoder *sender, const QImage &frame)> OnFrame;
    std::function<void(TMJPEGDecoder *sender, const QString &message)> OnMessage;
    std::function<void(TMJPEGDecoder *sender, int code, const QString &message)> OnFailed;

    // Credentials that replace those of a URL; both must be set.
    void SetAuth(const QString &username, const QString &password);
    // Starts the picture of URI; ignored while a connect is asked and not
    // undone by Disconnect. "user:password@" in the URI counts only when
    // SetAuth gave none.
    void Connect(const QString &URI, bool useRLX = false);
    void Disconnect();
    bool connectAsked() const { return m_connectAsked; }

    // Where a relayed picture gets its ticket; runs in the worker thread.
    TRelayTicketProvider relayTicket;
    // Seconds between still pictures and before coming back after a failure.
    int refreshMs = 3000;
    int connectTimeoutMs = 10000;
    // A stream that sends nothing this long counts as lost.
    int readTimeoutMs = 10000;

    // Frames handed to OnFrame, and frames the worker decoded.
    int framesShown() const { return m_shown; }
    int framesDecoded() const;

    // Waits up to ms for the workers of decoders that are gone to end (at
    // the end of the program); true when none is left.
    static bool waitForWorkers(int ms);

private:
    void takeFrame();

    std::shared_ptr<TkavroMjpegShared> m_shared;
    std::unique_ptr<kavro::handoff::TCallTarget> m_target;
    QString m_user;
    QString m_password;
    bool m_explicitAuth = false;
    bool m_connectAsked = false;
    int m_shown = 0;
};
