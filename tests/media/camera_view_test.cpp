// Camera views and the camera frame against the fake camera (and the fake
// relay): the picture, pan, tilt and zoom, taps, the frame's kinds and full
// screen, demo cameras.
#include "camera_environment.h"
#include "camera_view.h"
#include "fake_camera.h"
#include "fake_relay.h"
#include "fake_thread.h"
#include "kavro_base.h"
#include "mjpeg_decoder.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QSlider>
#include <QTest>

using namespace kavro::camera;

namespace {

QString hex(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

class CameraViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(camera.start());
        setEnvironmentSource([this] { return env; });
        kavro::MessageHooks hooks;
        hooks.showMessage = [this](const QString &, const QString &m) { warnings << m; };
        kavro::setMessageHooks(hooks);
    }
    void TearDown() override
    {
        frame.reset();
        setEnvironmentSource({});
        kavro::setMessageHooks({});
        camera.stop();
    }
    bool waitFor(const std::function<bool()> &done, int ms = 5000)
    {
        return FakeThread::waitUntil(done, ms);
    }
    // A frame of one camera at the fake camera with these extra keys.
    TCameraView *open(const QString &more, QSize size = {400, 300})
    {
        frame = std::make_unique<TCameraFrame>();
        frame->setExtra(QStringLiteral("url=") + hex(camera.baseUrl()) + QLatin1Char(',') + more);
        frame->resize(size);
        frame->show();
        return frame->view(0);
    }
    QList<FakeHttpRequest> requestsTo(const char *path) const
    {
        QList<FakeHttpRequest> out;
        for (const FakeHttpRequest &r : camera.requests())
            if (r.path == QLatin1String(path))
                out << r;
        return out;
    }

    FakeCamera camera;
    TCameraEnvironment env;
    std::unique_ptr<TCameraFrame> frame;
    QStringList warnings;
};

TEST_F(CameraViewTest, StreamShowsInItsProportionsAndStopsWhenHidden)
{
    FakeStreamOptions o;
    o.intervalMs = 20;
    camera.setAnswer(QStringLiteral("/video"), FakeHttpAnswer::mjpegStream(o));
    TCameraView *v = open(QStringLiteral("image-path=") + hex(QStringLiteral("/video")) +
                          QStringLiteral(",size=640x480"));
    ASSERT_NE(v, nullptr);
    frame->didShow();
    ASSERT_TRUE(waitFor([&] { return !v->image().isNull(); }));
    EXPECT_EQ(v->image().size(), QSize(320, 240));
    EXPECT_TRUE(v->isConnected());
    // 380 × 280 inside the border, 4:3 kept and centred.
    EXPECT_EQ(v->pictureRect(), QRect(3, 0, 373, 280));
    frame->willHide();
    ASSERT_TRUE(waitFor([&] { return camera.streamingCount() == 0; }));
    EXPECT_FALSE(v->isConnected());
}

TEST_F(CameraViewTest, WrongPasswordWarnsOnceUntilTheViewShowsAgain)
{
    FakeHttpAnswer guarded = FakeHttpAnswer::mjpegStream();
    guarded.auth = FakeHttpAnswer::Auth::Basic;
    guarded.user = QStringLiteral("cam");
    guarded.password = QStringLiteral("right");
    camera.setAnswer(QStringLiteral("/v"), guarded);
    TCameraView *v = open(QStringLiteral("refresh=1,image-path=") + hex(QStringLiteral("/v")) +
                          QStringLiteral(",username=") + hex(QStringLiteral("cam")) +
                          QStringLiteral(",password=") + hex(QStringLiteral("wrong")));
    frame->didShow();
    ASSERT_TRUE(waitFor([&] { return !warnings.isEmpty(); }));
    // Three refresh times later: still one warning, no more tries.
    FakeThread::waitUntil([] { return false; }, 3000);
    EXPECT_EQ(warnings, QStringList{QStringLiteral("Username or password of the camera are not valid.")});
    EXPECT_EQ(camera.requests().size(), 2);
    EXPECT_FALSE(v->isConnected());
    // Shown again: tried again, warned again.
    frame->willHide();
    frame->didShow();
    ASSERT_TRUE(waitFor([&] { return warnings.size() == 2; }));
}

TEST_F(CameraViewTest, SlidersSendTheirCommandsWithTheCamerasCredentials)
{
    FakeHttpAnswer ok = FakeHttpAnswer::text("OK");
    ok.auth = FakeHttpAnswer::Auth::Digest;
    ok.user = QStringLiteral("cam");
    ok.password = QStringLiteral("pw");
    camera.setAnswer(QStringLiteral("/ptz"), ok);
    camera.setAnswer(QStringLiteral("/all"), ok);
    const QString credentials = QStringLiteral("username=") + hex(QStringLiteral("cam")) +
                                QStringLiteral(",password=") + hex(QStringLiteral("pw"));
    TCameraView *v = open(credentials + QStringLiteral(",pan-path=") +
                          hex(QStringLiteral("/ptz?pan=%d")) + QStringLiteral(",tilt-path=") +
                          hex(QStringLiteral("/ptz?tilt=%.1f")) +
                          QStringLiteral(",tilt-inv=1,tilt-min=-10,tilt-max=90"));
    v->Connect();
    v->panSlider()->setValue(125); // 12.5
    ASSERT_TRUE(waitFor([&] { return requestsTo("/ptz").size() >= 2; }));
    // Tilt 20 is sent inverted: 90 + (-10) - 20 = 60.
    v->tiltSlider()->setValue(200);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/ptz").size() >= 4; }));
    QStringList queries;
    for (const FakeHttpRequest &r : requestsTo("/ptz"))
        if (r.authOk)
            queries << r.method + QLatin1Char(' ') + r.query;
    EXPECT_EQ(queries, (QStringList{QStringLiteral("GET pan=13"), QStringLiteral("GET tilt=60.0")}));

    // One path for all three with a body and its own method.
    frame.reset();
    camera.clearRequests();
    v = open(credentials + QStringLiteral(",ptz-path=") + hex(QStringLiteral("/all")) +
             QStringLiteral(",ptz-payload=") +
             hex(QStringLiteral("{\"pan\": %g, \"tilt\": %g, \"zoom\": %d}")) +
             QStringLiteral(",ptz-method=PUT"));
    v->Connect();
    v->zoomSlider()->setValue(30);
    ASSERT_TRUE(waitFor([&] {
        for (const FakeHttpRequest &r : requestsTo("/all"))
            if (r.authOk)
                return true;
        return false;
    }));
    const FakeHttpRequest put = requestsTo("/all").last();
    EXPECT_EQ(put.method, QStringLiteral("PUT"));
    EXPECT_EQ(put.body, QByteArray("{\"pan\": 0, \"tilt\": 0, \"zoom\": 3}"));
    // Basic credentials go out only after the camera asked for them.
    frame.reset();
    camera.clearRequests();
    FakeHttpAnswer basic = FakeHttpAnswer::text("OK");
    basic.auth = FakeHttpAnswer::Auth::Basic;
    basic.user = QStringLiteral("cam");
    basic.password = QStringLiteral("pw");
    camera.setAnswer(QStringLiteral("/ptz"), basic);
    v = open(credentials + QStringLiteral(",pan-path=") + hex(QStringLiteral("/ptz?pan=%d")));
    v->Connect();
    v->panSlider()->setValue(-20);
    ASSERT_TRUE(waitFor([&] { return requestsTo("/ptz").size() >= 2; }));
    EXPECT_FALSE(requestsTo("/ptz")[0].authPresent);
    EXPECT_TRUE(requestsTo("/ptz")[1].authOk);
    EXPECT_EQ(requestsTo("/ptz")[1].query, QStringLiteral("pan=-2"));

    // A method that is no token sends nothing.
    frame.reset();
    camera.clearRequests();
    v = open(QStringLiteral("pan-path=") + hex(QStringLiteral("/ptz?p=%d")) +
             QStringLiteral(",ptz-method=GET /x HTTP/1.1"));
    v->Connect();
    EXPECT_FALSE(v->ptzCommand('p').has_value());
}

TEST_F(CameraViewTest, TapShowsTheControlsAndTheNextCentresTheCamera)
{
    camera.setAnswer(QStringLiteral("/center"), FakeHttpAnswer::text("OK"));
    TCameraView *v = open(QStringLiteral("size=640x480,pan-path=") + hex(QStringLiteral("/p?%d")) +
                          QStringLiteral(",center-path=") +
                          hex(QStringLiteral("/center?x=[x]&y=[y]")));
    v->Connect();
    EXPECT_FALSE(v->controlsShown());
    v->clickAt(QPoint(100, 100));
    EXPECT_TRUE(v->controlsShown());
    EXPECT_TRUE(v->panSlider()->isVisible());
    EXPECT_FALSE(v->zoomSlider()->isVisible()); // no zoom path
    EXPECT_TRUE(requestsTo("/center").isEmpty());
    // The middle of the picture is the middle of the camera's 640 × 480.
    const QRect r = v->pictureRect();
    v->clickAt(r.center());
    ASSERT_TRUE(waitFor([&] { return !requestsTo("/center").isEmpty(); }));
    const QString q = requestsTo("/center").first().query;
    const int x = (r.center().x() - r.x()) * 640 / r.width();
    const int y = (r.center().y() - r.y()) * 480 / r.height();
    EXPECT_EQ(q, QStringLiteral("x=%1&y=%2").arg(x).arg(y));
}

TEST_F(CameraViewTest, PositionAnswerSetsTheSliders)
{
    camera.setAnswer(QStringLiteral("/info"),
                     FakeHttpAnswer::text("status.AbsPosition[0]=1234\nstatus.AbsPosition[1]=-200\n"
                                          "status.AbsPosition[2]=35\n"));
    TCameraView *v = open(QStringLiteral("info-path=") + hex(QStringLiteral("/info")) +
                          QStringLiteral(",zoom-min=0,zoom-max=10"));
    v->Connect();
    ASSERT_TRUE(waitFor([&] { return v->zoom() != 0; }));
    EXPECT_DOUBLE_EQ(v->zoom(), 3.5);
    EXPECT_EQ(v->zoomSlider()->value(), 35);
    EXPECT_DOUBLE_EQ(v->pan(), 12.34);
    EXPECT_DOUBLE_EQ(v->tilt(), -2.0);
    // Setting the sliders from the answer sent nothing back.
    FakeThread::waitUntil([] { return false; }, 200);
    EXPECT_EQ(requestsTo("/info").size(), 1);
}

TEST_F(CameraViewTest, GridSelectionSequenceAndFullScreen)
{
    frame = std::make_unique<TCameraFrame>();
    frame->setExtra(QStringLiteral("QUAD,CSEL"));
    frame->resize(420, 320);
    frame->show();
    ASSERT_EQ(frame->count(), 4);
    EXPECT_EQ(frame->viewType(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(frame->view(i)->isVisible());
        EXPECT_EQ(frame->view(i)->size(), QSize(200, 150)) << i;
    }
    EXPECT_EQ(frame->view(3)->pos(), QPoint(210, 160));
    frame->selectCam(2);
    EXPECT_EQ(frame->selectedcam(), 2);
    EXPECT_FALSE(frame->view(0)->isVisible());
    EXPECT_EQ(frame->view(2)->geometry(), QRect(10, 10, 400, 300));
    frame->selectCam(2); // again: back to the grid
    EXPECT_TRUE(frame->view(0)->isVisible());

    frame->setExtra(QStringLiteral("SCC=3,SEQ=5"));
    EXPECT_EQ(frame->viewType(), 2);
    ASSERT_EQ(frame->count(), 3);
    EXPECT_TRUE(frame->view(0)->isVisible());
    EXPECT_FALSE(frame->view(1)->isVisible());
    frame->nextInSequence();
    frame->nextInSequence();
    frame->nextInSequence();
    EXPECT_TRUE(frame->view(0)->isVisible()); // wrapped

    // Full screen and back: the frame returns to its place.
    QWidget home;
    frame->setParent(&home);
    frame->setGeometry(5, 6, 300, 200);
    home.show();
    frame->view(0)->onDoubleClick(frame->view(0));
    ASSERT_TRUE(frame->fulls());
    QWidget *window = frame->window();
    EXPECT_NE(window, &home);
    EXPECT_TRUE(frame->view(0)->fullScreen);
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &esc);
    EXPECT_FALSE(frame->fulls());
    EXPECT_EQ(frame->parentWidget(), &home);
    EXPECT_EQ(frame->geometry(), QRect(5, 6, 300, 200));
    // By key: Space on the picture is the double click; the picture is
    // reached with Tab and reads as a picture named "Camera" without a row.
    EXPECT_TRUE(frame->view(0)->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(frame->view(0));
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Graphic);
    EXPECT_EQ(iface->text(QAccessible::Name), QStringLiteral("Camera"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(frame->view(0), &space);
    ASSERT_TRUE(frame->fulls());
    QApplication::sendEvent(frame->view(0), &space);
    EXPECT_FALSE(frame->fulls());
    EXPECT_EQ(frame->parentWidget(), &home);
    // An alert ends every full screen.
    frame->setFullScreen(true);
    ASSERT_TRUE(frame->fulls());
    TCameraFrame::endAllFullScreen();
    EXPECT_FALSE(frame->fulls());
    EXPECT_EQ(frame->parentWidget(), &home);
    frame->setParent(nullptr);
}

TEST_F(CameraViewTest, DemoCamerasDrawTheirPictureAndSendNothing)
{
    env.demo = true;
    TCameraView *v = open(QStringLiteral("demonr=1,size=640x360,info-path=") +
                          hex(QStringLiteral("/info")));
    v->Connect();
    EXPECT_FALSE(v->image().isNull());
    EXPECT_EQ(v->image().size(), QSize(640, 360));
    v->panSlider()->setValue(10);
    FakeThread::waitUntil([] { return false; }, 300);
    EXPECT_TRUE(camera.requests().isEmpty());
}

TEST_F(CameraViewTest, RelayThatRefusesTheCameraSwitchesToItsOutsideAddress)
{
    FakeRelay relay;
    ASSERT_TRUE(relay.start());
    relay.setScript({QStringLiteral("#")});
    FakeStreamOptions o;
    o.intervalMs = 20;
    camera.setAnswer(QStringLiteral("/v"), FakeHttpAnswer::mjpegStream(o));
    env.local = false;
    env.accountUsesRLX = true;
    env.relayTicket = [&relay](const std::atomic<bool> &) {
        TRelayTicket t;
        t.hash = QString(64, QLatin1Char('a'));
        t.host = QStringLiteral("127.0.0.1");
        t.port = relay.port();
        t.devId = 7;
        t.cliId = 9;
        return t;
    };
    // The inside address is reached through the relay only; the test never resolves it.
    frame = std::make_unique<TCameraFrame>();
    frame->setExtra(QStringLiteral("url=") + hex(QStringLiteral("http://cam-inside:810")) +
                    QStringLiteral(",urlex=") + hex(camera.baseUrl()) +
                    QStringLiteral(",image-path=") + hex(QStringLiteral("/v")));
    frame->resize(320, 240);
    frame->show();
    TCameraView *v = frame->view(0);
    v->Connect();
    ASSERT_TRUE(relay.waitForBlocks(1));
    EXPECT_EQ(FakeRelayBlock::decode(relay.blocks().first()).address,
              QByteArray("cam-inside 810"));
    ASSERT_TRUE(waitFor([&] { return !v->image().isNull(); }));
    EXPECT_TRUE(v->relayUnusable());
    EXPECT_EQ(camera.streamConnectionCount(), 1);
    EXPECT_TRUE(warnings.isEmpty());
    relay.stop();
}

} // namespace
