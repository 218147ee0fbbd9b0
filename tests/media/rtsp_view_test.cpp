// RTSP camera views against a live RTSP server on loopback (GStreamer's RTSP
// server, run by tests/fakes/rtsp_server.py): the picture over TCP and over
// UDP, the transport the view insists on, a stream with sound, credentials
// in the address, hiding, quad view and full screen, and a camera that is
// not there.
#include "camera_environment.h"
#include "camera_view.h"
#include "fake_thread.h"
#include "log.h"
#include "rtsp_player.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <memory>

using namespace kavro::camera;

namespace {

QString hex(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

// The server's GI modules belong to Debian's Python; another python3 that
// comes first in PATH may lack them.
QString python3()
{
    const QString debian =
        QStandardPaths::findExecutable(QStringLiteral("python3"), {QStringLiteral("/usr/bin")});
    return debian.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("python3")) : debian;
}

// The RTSP server as a child process; its stdout tells the port and then
// each RTSP connection that comes and goes.
class RtspServer
{
public:
    ~RtspServer() { stop(); }

    // Empty when started; else why not (the caller skips the test).
    QString start(const QStringList &args)
    {
        const QString python = python3();
        if (python.isEmpty())
            return QStringLiteral("python3 is not installed");
        m_process.setProgram(python);
        m_process.setArguments(QStringList{QStringLiteral(KAVRO_RTSP_SERVER)} + args);
        m_process.start();
        if (!m_process.waitForStarted(10000))
            return QStringLiteral("python3 did not start");
        const bool ready = FakeThread::waitUntil(
            [this] {
                readLines();
                return m_port > 0 || m_process.state() == QProcess::NotRunning;
            },
            30000);
        if (ready && m_port > 0)
            return QString();
        m_process.waitForFinished(2000);
        const QString err = QString::fromUtf8(m_process.readAllStandardError()).trimmed();
        if (m_process.exitCode() == 2)
            return QStringLiteral("GStreamer's RTSP server for Python is missing "
                                  "(python3-gi, gir1.2-gst-rtsp-server-1.0, "
                                  "gstreamer1.0-plugins-good): ") +
                   err;
        ADD_FAILURE() << "the RTSP server did not start: " << err.toStdString();
        return QStringLiteral("the RTSP server did not start");
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    QString url(const QString &userInfo = QString()) const
    {
        const QString user = userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@');
        return QStringLiteral("rtsp://") + user + QStringLiteral("127.0.0.1:") +
               QString::number(m_port) + QStringLiteral("/stream");
    }
    // RTSP connections open now.
    int clients()
    {
        readLines();
        return m_connected - m_closed;
    }
    int connections()
    {
        readLines();
        return m_connected;
    }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (m_port == 0)
                m_port = line.toInt();
            else if (line == "client connected")
                ++m_connected;
            else if (line == "client closed")
                ++m_closed;
        }
    }

    QProcess m_process;
    int m_port = 0;
    int m_connected = 0;
    int m_closed = 0;
};

// Mean brightness (0 … 255) of a part of a picture.
double brightness(const QImage &image, const QRect &r)
{
    const QRect area = r.intersected(image.rect());
    if (area.isEmpty())
        return 0;
    double sum = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4)
        for (int x = area.left(); x <= area.right(); x += 4) {
            sum += qGray(image.pixel(x, y));
            ++n;
        }
    return sum / n;
}

class RtspViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setEnvironmentSource([] { return TCameraEnvironment{}; });
        ASSERT_TRUE(logDir.isValid());
        ASSERT_TRUE(kavro::openLog(logDir.filePath(QStringLiteral("log.txt"))));
    }
    void TearDown() override
    {
        frame.reset();
        window.reset();
        kavro::closeLog();
        setEnvironmentSource({});
    }
    static bool waitFor(const std::function<bool()> &done, int ms = 30000)
    {
        return FakeThread::waitUntil(done, ms);
    }
    // The frame in a window of its own, to which it returns from full screen.
    TCameraView *open(const QString &extra)
    {
        frame.reset();
        window = std::make_unique<QWidget>();
        window->resize(440, 340);
        frame = std::make_unique<TCameraFrame>(window.get());
        frame->setExtra(extra);
        frame->setGeometry(10, 10, 420, 320);
        window->show();
        return frame->view(0);
    }
    QStringList logLines() const
    {
        QFile f(logDir.filePath(QStringLiteral("log.txt")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QStringList rtspLogLines() const
    {
        return logLines().filter(QStringLiteral("Camera stream: RTSP"));
    }
    // The view shows the test stream's colour bars, not its dark placeholder.
    static void expectPicture(TCameraView *v)
    {
        ASSERT_FALSE(v->image().isNull());
        EXPECT_EQ(v->image().size(), QSize(320, 240));
        EXPECT_GT(brightness(v->image(), v->image().rect()), 80);
        const QImage shown = v->grab().toImage();
        EXPECT_GT(brightness(shown, v->pictureRect()), 80);
        const QString shot = qEnvironmentVariable("KAVRO_TEST_SHOT_DIR");
        if (!shot.isEmpty())
            shown.save(QDir(shot).filePath(QStringLiteral("rtsp-shot.png")));
    }

    QTemporaryDir logDir;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<TCameraFrame> frame;
};

struct TransportCase
{
    const char *name;
    QStringList serverArgs;
    const char *userInfo; // in the camera's address
    const char *extra;    // more camera keys
    bool picture;         // else the server refuses the transport asked for
};

class RtspTransportTest : public RtspViewTest, public ::testing::WithParamInterface<TransportCase>
{
};

TEST_P(RtspTransportTest, PlaysOverTheTransportAskedForAndStopsWhenHidden)
{
    const TransportCase &c = GetParam();
    RtspServer server;
    const QString why = server.start(c.serverArgs);
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    TCameraView *v =
        open(QStringLiteral("refresh=1,rtspurl=") + hex(server.url(QString::fromUtf8(c.userInfo))) +
             QLatin1Char(',') + QString::fromUtf8(c.extra));
    ASSERT_NE(v, nullptr);
    frame->didShow();
    ASSERT_NE(v->videoPlayer(), nullptr);
    if (!c.picture) {
        // The server does not offer that transport: no fallback to the other.
        ASSERT_TRUE(waitFor([&] { return !rtspLogLines().isEmpty(); }));
        EXPECT_TRUE(v->image().isNull());
        EXPECT_FALSE(v->isConnected());
        return;
    }
    ASSERT_TRUE(waitFor([&] { return v->isConnected() && !v->image().isNull(); }))
        << "no picture from " << server.url().toStdString();
    expectPicture(v);
    EXPECT_TRUE(rtspLogLines().isEmpty());
    EXPECT_EQ(server.clients(), 1);

    frame->willHide();
    EXPECT_EQ(v->videoPlayer(), nullptr);
    EXPECT_FALSE(v->isConnected());
    ASSERT_TRUE(waitFor([&] { return server.clients() == 0; }));
    // Hidden, it stays away; shown again, it plays again.
    FakeThread::waitUntil([] { return false; }, 1500);
    EXPECT_EQ(server.connections(), 1);
    frame->didShow();
    ASSERT_TRUE(waitFor([&] { return v->isConnected(); }));
    EXPECT_EQ(server.connections(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Transports, RtspTransportTest,
    ::testing::Values(
        TransportCase{.name = "TcpByDefault",
                      .serverArgs = {QStringLiteral("--transport"), QStringLiteral("tcp")},
                      .userInfo = "",
                      .extra = "",
                      .picture = true},
        TransportCase{.name = "UdpWhenForced",
                      .serverArgs = {QStringLiteral("--transport"), QStringLiteral("udp")},
                      .userInfo = "",
                      .extra = "forceUDP=1",
                      .picture = true},
        TransportCase{.name = "NoUdpFallbackByDefault",
                      .serverArgs = {QStringLiteral("--transport"), QStringLiteral("udp")},
                      .userInfo = "",
                      .extra = "",
                      .picture = false},
        TransportCase{.name = "NoTcpFallbackWhenUdpForced",
                      .serverArgs = {QStringLiteral("--transport"), QStringLiteral("tcp")},
                      .userInfo = "",
                      .extra = "forceUDP=1",
                      .picture = false},
        TransportCase{.name = "StreamWithSoundPlaysMuted",
                      .serverArgs = {QStringLiteral("--audio")},
                      .userInfo = "",
                      .extra = "",
                      .picture = true},
        TransportCase{.name = "DigestCredentialsInTheAddress",
                      .serverArgs = {QStringLiteral("--user"), QStringLiteral("viewer"),
                                     QStringLiteral("--password"), QStringLiteral("s3cret"),
                                     QStringLiteral("--auth"), QStringLiteral("digest")},
                      .userInfo = "viewer:s3cret",
                      .extra = "",
                      .picture = true}),
    [](const ::testing::TestParamInfo<TransportCase> &info) {
        return std::string(info.param.name);
    });

TEST_F(RtspViewTest, QuadViewAndFullScreenKeepPlaying)
{
    RtspServer server;
    const QString why = server.start({});
    if (!why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    const QString address = hex(server.url());
    open(QStringLiteral("QUAD,CSEL,rtspurl=") + address + QStringLiteral(",CAM02rtspurl=") +
         address);
    ASSERT_EQ(frame->count(), 4);
    TCameraView *one = frame->view(0);
    TCameraView *two = frame->view(1);
    frame->didShow();
    ASSERT_TRUE(waitFor([&] { return one->isConnected() && two->isConnected(); }));
    // The third and fourth views have no camera.
    EXPECT_EQ(frame->view(2)->videoPlayer(), nullptr);
    EXPECT_EQ(server.clients(), 2);

    // Full screen moves the frame into its window; the streams go on.
    TRtspPlayer *player = one->videoPlayer();
    frame->setFullScreen(true);
    ASSERT_TRUE(frame->fulls());
    const qint64 before = one->image().cacheKey();
    ASSERT_TRUE(waitFor([&] { return one->image().cacheKey() != before; }));
    EXPECT_EQ(one->videoPlayer(), player);
    EXPECT_GT(one->width(), 0);
    expectPicture(one);

    // Selected, the first view fills the frame alone and keeps playing.
    frame->setFullScreen(false);
    frame->selectCam(0);
    EXPECT_TRUE(two->isHidden());
    const qint64 selected = one->image().cacheKey();
    ASSERT_TRUE(waitFor([&] { return one->image().cacheKey() != selected; }));
    EXPECT_EQ(one->videoPlayer(), player);

    frame->willHide();
    ASSERT_TRUE(waitFor([&] { return server.clients() == 0; }));
}

// A camera that is not there: a closed port, or a port whose service hangs
// up at once. The view stays dark, logs one line without the password and
// tries again each refresh time.
TEST_F(RtspViewTest, CameraThatIsNotThereStaysDarkAndIsTriedAgain)
{
    QTcpServer hangsUp;
    ASSERT_TRUE(hangsUp.listen(QHostAddress::LocalHost, 0));
    // The player may open a second connection at once when the first is
    // hung up on: connections close together are one try.
    QList<qint64> tries;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&hangsUp, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = hangsUp.nextPendingConnection()) {
            if (tries.isEmpty() || clock.elapsed() - tries.last() > 300)
                tries << clock.elapsed();
            s->close();
            s->deleteLater();
        }
    });
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    const QString password = QStringLiteral("Pa55-w0rd");
    for (const quint16 port : {closedPort, hangsUp.serverPort()}) {
        SCOPED_TRACE(port == closedPort ? "closed port" : "hangs up");
        kavro::closeLog();
        QFile::remove(logDir.filePath(QStringLiteral("log.txt")));
        ASSERT_TRUE(kavro::openLog(logDir.filePath(QStringLiteral("log.txt"))));
        tries.clear();
        const QString address =
            QStringLiteral("rtsp://admin:%1@127.0.0.1:%2/live").arg(password).arg(port);
        TCameraView *v = open(QStringLiteral("refresh=1,rtspurl=") + hex(address));
        frame->didShow();
        ASSERT_TRUE(waitFor([&] { return !rtspLogLines().isEmpty(); }, 15000));
        // Three refresh times: still one line, and more tries.
        FakeThread::waitUntil([] { return false; }, 3500);
        const QStringList lines = rtspLogLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(
            lines.first().contains(QStringLiteral("rtsp://***@127.0.0.1:%1/live").arg(port)))
            << lines.first().toStdString();
        const QString all = logLines().join(QLatin1Char('\n'));
        EXPECT_FALSE(all.contains(password));
        EXPECT_FALSE(all.contains(QStringLiteral("admin:")));
        EXPECT_TRUE(v->image().isNull());
        EXPECT_FALSE(v->isConnected());
        if (port != closedPort) {
            // Tried again, each time a refresh time after the last.
            EXPECT_GE(tries.size(), 3);
            for (qsizetype i = 1; i < tries.size(); ++i)
                EXPECT_GE(tries[i] - tries[i - 1], 800) << "try " << i;
        }
        // Hidden: no more tries.
        frame->willHide();
        EXPECT_EQ(v->videoPlayer(), nullptr);
        const qsizetype hiddenTries = tries.size();
        FakeThread::waitUntil([] { return false; }, 2500);
        EXPECT_EQ(tries.size(), hiddenTries);
        frame.reset();
    }
}

} // namespace
