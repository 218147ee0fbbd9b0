// The MJPEG decoder against the fake camera on loopback.
#include "mjpeg_decoder.h"

#include "fake_camera.h"
#include "fake_relay.h"
#include "fake_thread.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

namespace {

QByteArray jpegOf(QSize size, QColor color)
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPEG", 80);
    return bytes;
}

class MjpegDecoderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(camera.start());
        decoder = std::make_unique<TMJPEGDecoder>();
        decoder->refreshMs = 200;
        decoder->OnFrame = [this](TMJPEGDecoder *, const QImage &f) { frames << f.size(); };
        decoder->OnMessage = [this](TMJPEGDecoder *, const QString &m) { messages << m; };
        decoder->OnFailed = [this](TMJPEGDecoder *, int code, const QString &) { failures << code; };
    }
    void TearDown() override
    {
        decoder.reset();
        camera.stop();
    }
    bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        return FakeThread::waitUntil(done, ms);
    }
    QString url(const char *path) const { return camera.baseUrl() + QLatin1String(path); }
    int requestsTo(const char *path) const
    {
        return int(camera.paths().count(QLatin1String(path)));
    }

    FakeCamera camera;
    std::unique_ptr<TMJPEGDecoder> decoder;
    QList<QSize> frames;
    QStringList messages;
    QList<int> failures;
};

TEST_F(MjpegDecoderTest, StillPicturesAreAskedForAgainAfterTheRefreshTime)
{
    camera.setAnswer(QStringLiteral("/snap.jpg"),
                     FakeHttpAnswer::binary(jpegOf({64, 48}, Qt::red), "image/jpeg"));
    decoder->Connect(url("/snap.jpg"));
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 3; }));
    EXPECT_EQ(frames.first(), QSize(64, 48));
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_TRUE(messages.contains(QStringLiteral("Receiving frame")));
    // Paced: three pictures took at least two refresh times.
    EXPECT_LE(requestsTo("/snap.jpg"), frames.size() + 1);

    // A connect while one is asked is ignored; after Disconnect nothing more comes.
    decoder->Connect(url("/other.jpg"));
    decoder->Disconnect();
    FakeThread::waitUntil([] { return false; }, 100);
    const int asked = int(camera.requests().size());
    FakeThread::waitUntil([] { return false; }, 600);
    EXPECT_EQ(int(camera.requests().size()), asked);
    EXPECT_EQ(requestsTo("/other.jpg"), 0);
}

TEST_F(MjpegDecoderTest, DigestIsAnsweredOnceAndURLCredentialsGiveWayToExplicitOnes)
{
    FakeHttpAnswer guarded = FakeHttpAnswer::binary(jpegOf({32, 32}, Qt::green), "image/jpeg");
    guarded.auth = FakeHttpAnswer::Auth::Digest;
    guarded.user = QStringLiteral("cam");
    guarded.password = QStringLiteral("right");
    camera.setAnswer(QStringLiteral("/d.jpg"), guarded);
    decoder->SetAuth(QStringLiteral("cam"), QStringLiteral("right"));
    const QString withUser = camera.baseUrl().replace(QLatin1String("://"),
                                                      QLatin1String("://cam:wrong@")) +
                             QStringLiteral("/d.jpg");
    decoder->Connect(withUser);
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    const QList<FakeHttpRequest> r = camera.requests();
    ASSERT_GE(r.size(), 2);
    EXPECT_FALSE(r[0].authPresent); // nothing in the clear before the camera asks
    EXPECT_TRUE(r[1].authOk) << r[1].authDetail.toStdString();
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(MjpegDecoderTest, WrongCredentialsFailOnceAndWaitForTheNextConnect)
{
    FakeHttpAnswer guarded = FakeHttpAnswer::binary(jpegOf({32, 32}, Qt::green), "image/jpeg");
    guarded.auth = FakeHttpAnswer::Auth::Basic;
    guarded.user = QStringLiteral("cam");
    guarded.password = QStringLiteral("right");
    camera.setAnswer(QStringLiteral("/b.jpg"), guarded);
    decoder->SetAuth(QStringLiteral("cam"), QStringLiteral("wrong"));
    decoder->Connect(url("/b.jpg"));
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QList<int>{TMJPEGDecoder::kFailAuth});
    FakeThread::waitUntil([] { return false; }, 600);
    EXPECT_EQ(camera.requests().size(), 2); // asked, then answered Basic once
    EXPECT_EQ(failures.size(), 1);
    EXPECT_TRUE(frames.isEmpty());
}

TEST_F(MjpegDecoderTest, AnswersThatAreNoPicture)
{
    struct Case
    {
        const char *name;
        FakeHttpAnswer answer;
        int failure;
    };
    FakeHttpAnswer noLength = FakeHttpAnswer::binary(jpegOf({8, 8}, Qt::blue), "image/jpeg");
    noLength.framing = FakeHttpAnswer::Framing::UntilClose;
    FakeHttpAnswer huge = FakeHttpAnswer::binary("x", "image/jpeg");
    huge.extraHeaders << "X-Note: the length below is a lie";
    const Case cases[] = {
        {"html", FakeHttpAnswer::text("<html>login</html>"), TMJPEGDecoder::kFailContentType},
        {"no length", noLength, TMJPEGDecoder::kFailClosed},
        {"not found", FakeHttpAnswer::text("gone", 404, "Not Found"), TMJPEGDecoder::kFailClosed},
        {"cut", [] {
             FakeHttpAnswer a = FakeHttpAnswer::binary(QByteArray(500, 'j'), "image/jpeg");
             a.framing = FakeHttpAnswer::Framing::CutLength;
             return a;
         }(),
         TMJPEGDecoder::kFailClosed},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        messages.clear();
        camera.setAnswer(QStringLiteral("/x"), c.answer);
        decoder->Connect(url("/x"));
        ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
        EXPECT_EQ(failures.first(), c.failure);
        decoder->Disconnect();
        EXPECT_TRUE(frames.isEmpty());
    }
    // "text/html" is reported with its type and the headers.
    camera.setAnswer(QStringLiteral("/x"), FakeHttpAnswer::text("<html/>"));
    decoder->Connect(url("/x"));
    ASSERT_TRUE(waitFor([&] { return !messages.filter(QStringLiteral("Error: ")).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return messages.filter(QStringLiteral("Error: ")).size() >= 2; }));
    EXPECT_TRUE(messages.filter(QStringLiteral("Error: ")).first().contains(
        QLatin1String("Invalid content type received from server: text/plain")));
}

TEST_F(MjpegDecoderTest, ComesBackByItselfAfterAFailure)
{
    FakeHttpAnswer cut = FakeHttpAnswer::binary(jpegOf({40, 30}, Qt::red), "image/jpeg");
    cut.framing = FakeHttpAnswer::Framing::CutHead;
    camera.queueAnswer(QStringLiteral("/snap.jpg"), cut);
    camera.queueAnswer(QStringLiteral("/snap.jpg"), cut);
    camera.setAnswer(QStringLiteral("/snap.jpg"),
                     FakeHttpAnswer::binary(jpegOf({40, 30}, Qt::red), "image/jpeg"));
    decoder->Connect(url("/snap.jpg"));
    ASSERT_TRUE(waitFor([&] { return !frames.isEmpty(); }));
    EXPECT_EQ(failures, (QList<int>{TMJPEGDecoder::kFailClosed, TMJPEGDecoder::kFailClosed}));
}

TEST_F(MjpegDecoderTest, GoesAtOnceWhileConnectingOrWaiting)
{
    camera.setAnswer(QStringLiteral("/slow"), FakeHttpAnswer::noAnswer());
    decoder->Connect(url("/slow"));
    ASSERT_TRUE(camera.waitForRequests(1));
    QElapsedTimer t;
    t.start();
    decoder.reset(); // the worker ends by itself; nothing reaches a freed decoder
    EXPECT_TRUE(TMJPEGDecoder::waitForWorkers(2000));
    EXPECT_LT(t.elapsed(), 2000);
}

TEST_F(MjpegDecoderTest, StreamFramesArriveWithPartsWithoutLengthSkipped)
{
    FakeStreamOptions o;
    o.intervalMs = 20;
    o.noLengthEvery = 2;
    o.boundaryParam = FakeStreamOptions::BoundaryParam::Dashed;
    camera.setAnswer(QStringLiteral("/video.mjpg"), FakeHttpAnswer::mjpegStream(o));
    decoder->Connect(url("/video.mjpg"));
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 5; }));
    EXPECT_EQ(frames.first(), QSize(320, 240));
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(camera.streamConnectionCount(), 1);
    // Half the parts had no length: fewer frames than parts were shown.
    EXPECT_LE(decoder->framesDecoded(), camera.framesSent() / 2 + 1);
    decoder->Disconnect();
    ASSERT_TRUE(waitFor([&] { return camera.streamingCount() == 0; }));
}

TEST_F(MjpegDecoderTest, BrokenStreamsFailAndTheDecoderComesBack)
{
    struct Case
    {
        const char *name;
        FakeStreamOptions::Fault fault;
    } cases[] = {
        {"cut in a frame", FakeStreamOptions::Fault::CloseMidFrame},
        {"closed", FakeStreamOptions::Fault::CloseBetweenParts},
        {"oversized part", FakeStreamOptions::Fault::Oversized},
        {"long header line", FakeStreamOptions::Fault::LongHeaderLine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeStreamOptions bad;
        bad.intervalMs = 10;
        bad.fault = c.fault;
        bad.faultAfter = 2;
        FakeStreamOptions good;
        good.intervalMs = 10;
        camera.clearAnswers();
        camera.queueAnswer(QStringLiteral("/v"), FakeHttpAnswer::mjpegStream(bad));
        camera.setAnswer(QStringLiteral("/v"), FakeHttpAnswer::mjpegStream(good));
        failures.clear();
        frames.clear();
        const int before = camera.streamConnectionCount();
        decoder->Connect(url("/v"));
        ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
        EXPECT_EQ(failures.first(), TMJPEGDecoder::kFailClosed);
        // Back on the next connection after the refresh time.
        ASSERT_TRUE(waitFor([&] { return camera.streamConnectionCount() >= before + 2; }));
        const int shown = int(frames.size());
        ASSERT_TRUE(waitFor([&] { return int(frames.size()) > shown; }));
        decoder->Disconnect();
    }
}

TEST_F(MjpegDecoderTest, SlowWindowSkipsFramesAndTheWorkerNeverWaitsForIt)
{
    FakeStreamOptions o;
    o.intervalMs = 5;
    camera.setAnswer(QStringLiteral("/fast"), FakeHttpAnswer::mjpegStream(o));
    int decodedWhileBusy = -1;
    bool busy = false;
    decoder->OnFrame = [&](TMJPEGDecoder *d, const QImage &f) {
        frames << f.size();
        if (frames.size() == 3 && !busy) {
            // The window is busy for a while: the worker goes on decoding.
            busy = true;
            const int before = d->framesDecoded();
            QThread::msleep(400);
            decodedWhileBusy = d->framesDecoded() - before;
        }
    };
    decoder->Connect(url("/fast"));
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 6; }));
    EXPECT_GT(decodedWhileBusy, 5);
    // Only the newest waited: the frames behind were never queued.
    EXPECT_LT(decoder->framesShown(), decoder->framesDecoded());
}

TEST_F(MjpegDecoderTest, StalledStreamCountsAsLostAfterTheReadTime)
{
    FakeStreamOptions o;
    o.intervalMs = 10;
    o.fault = FakeStreamOptions::Fault::Stall;
    o.faultAfter = 2;
    o.stallMs = 3000;
    camera.setAnswer(QStringLiteral("/s"), FakeHttpAnswer::mjpegStream(o));
    decoder->readTimeoutMs = 400;
    decoder->Connect(url("/s"));
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures.first(), TMJPEGDecoder::kFailClosed);
    ASSERT_TRUE(waitFor([&] { return camera.streamConnectionCount() >= 2; }));
}

TEST_F(MjpegDecoderTest, StreamThroughTheRelay)
{
    FakeRelay relay;
    ASSERT_TRUE(relay.start());
    relay.setDevicePort(camera.port());
    relay.setScript({QStringLiteral("WA"), QStringLiteral("OK")});
    FakeStreamOptions o;
    o.intervalMs = 20;
    camera.setAnswer(QStringLiteral("/v"), FakeHttpAnswer::mjpegStream(o));
    decoder->relayTicket = [&relay](const std::atomic<bool> &) {
        TRelayTicket t;
        t.hash = QString(64, QLatin1Char('b'));
        t.host = QStringLiteral("127.0.0.1");
        t.port = relay.port();
        return t;
    };
    decoder->Connect(url("/v"), true);
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 2; }));
    EXPECT_EQ(relay.blocks().size(), 2); // one wait round, then through
    EXPECT_EQ(relay.forwardCount(), 1);
    EXPECT_TRUE(failures.isEmpty());
    decoder.reset();
    relay.stop();
}

TEST_F(MjpegDecoderTest, NoRelayTicketFailsOnceAndWaits)
{
    int asked = 0;
    decoder->relayTicket = [&asked](const std::atomic<bool> &) {
        ++asked;
        TRelayTicket t;
        t.EC = 3;
        return t;
    };
    decoder->Connect(url("/v"), true);
    ASSERT_TRUE(waitFor([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QList<int>{TMJPEGDecoder::kFailRelayHash});
    FakeThread::waitUntil([] { return false; }, 500);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(camera.requests().isEmpty());
}

TEST_F(MjpegDecoderTest, DigestGuardedStream)
{
    FakeStreamOptions o;
    o.intervalMs = 20;
    FakeHttpAnswer a = FakeHttpAnswer::mjpegStream(o);
    a.auth = FakeHttpAnswer::Auth::Digest;
    a.user = QStringLiteral("u");
    a.password = QStringLiteral("p@ss:word");
    camera.setAnswer(QStringLiteral("/d"), a);
    decoder->SetAuth(QStringLiteral("u"), QStringLiteral("p@ss:word"));
    decoder->Connect(url("/d"));
    ASSERT_TRUE(waitFor([&] { return frames.size() >= 2; }));
    EXPECT_EQ(camera.streamConnectionCount(), 1);
    EXPECT_TRUE(failures.isEmpty());
}

} // namespace
