// A camera component's settings, addresses, pan/tilt/zoom paths and
// position answers.
#include "camera_settings.h"

#include <gtest/gtest.h>

using namespace kavro::camera;

namespace {

QString hex(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toHex());
}

TEST(CameraSettings, KeysOfEveryViewAndOfTheFrame)
{
    const QString extra =
        QStringLiteral("url=") + hex("http://10.0.0.5") + QStringLiteral(",CAM02url=") +
        hex("http://10.0.0.6") + QStringLiteral(",CAM00username=") + hex("ann") +
        QStringLiteral(",password=") + hex("p w") +
        QStringLiteral(",size=640x480,refresh=5,image-path=") + hex("/video.cgi") +
        QStringLiteral(",pan-min=-170,pan-max=170,tilt-inv=1,RLX=0,noWarning,ptz-method=PUT,"
                       "CAM02size=wide,CAM02forceUDP=1,CAM02rtspurl=") +
        hex("rtsp://10.0.0.6/s") + QStringLiteral(",SCC=2,SEQ=7,CSEL");
    const TCameraFrameSettings f = parseCameraExtra(extra);
    EXPECT_FALSE(f.quad);
    EXPECT_TRUE(f.csel);
    EXPECT_TRUE(f.seq);
    EXPECT_EQ(f.seqTime, 7);
    ASSERT_EQ(f.viewCount(), 2);
    const TCameraSettings &one = f.cams[0];
    EXPECT_EQ(one.url, QStringLiteral("http://10.0.0.5"));
    EXPECT_EQ(one.username, QStringLiteral("ann"));
    EXPECT_EQ(one.password, QStringLiteral("p w"));
    EXPECT_EQ(one.size, QSize(640, 480));
    EXPECT_EQ(one.refresh, 5);
    EXPECT_EQ(one.imagePath, QStringLiteral("/video.cgi"));
    EXPECT_EQ(one.panMin, -170);
    EXPECT_EQ(one.panMax, 170);
    EXPECT_TRUE(one.tiltInv);
    EXPECT_TRUE(one.neverRLX);
    EXPECT_TRUE(one.noWarning);
    EXPECT_EQ(one.ptzMethod, QStringLiteral("PUT"));
    EXPECT_FALSE(one.isRTSP());
    const TCameraSettings &two = f.cams[1];
    EXPECT_EQ(two.url, QStringLiteral("http://10.0.0.6"));
    EXPECT_EQ(two.size, QSize(320, 240)); // "wide" is no size
    EXPECT_TRUE(two.forceUDP);
    EXPECT_TRUE(two.isRTSP());
    EXPECT_TRUE(two.username.isEmpty());

    // "forceUDP" counts wherever it stands; "QUAD" makes four views.
    const TCameraFrameSettings quad = parseCameraExtra(
        QStringLiteral("forceUDP=1,rtspurl=") + hex("rtsp://x/y") + QStringLiteral(",QUAD"));
    EXPECT_EQ(quad.viewCount(), 4);
    EXPECT_TRUE(quad.cams[0].forceUDP);
    // Without "QUAD" or "SCC" one view; camera numbers beyond the limit are dropped.
    EXPECT_EQ(parseCameraExtra(QStringLiteral("CAM03url=41,CAM99url=41")).viewCount(), 1);
    EXPECT_EQ(parseCameraExtra(QString()).viewCount(), 1);
}

TEST(CameraSettings, AddressChoice)
{
    TCameraSettings both;
    both.url = QStringLiteral("http://in");
    both.urlex = QStringLiteral("http://out");
    struct Case
    {
        bool local, accountRLX, neverRLX, unusable;
        const char *url;
        bool relay;
    } cases[] = {
        {true, true, false, false, "http://in", false},
        {false, true, false, false, "http://in", true},
        {false, false, false, false, "http://out", false},
        {false, true, true, false, "http://out", false},
        {false, true, false, true, "http://out", false},
    };
    for (const Case &c : cases) {
        TCameraSettings cam = both;
        cam.neverRLX = c.neverRLX;
        const TCameraAddress a = chooseAddress(cam, c.local, c.accountRLX, c.unusable);
        EXPECT_EQ(a.baseUrl, QLatin1String(c.url));
        EXPECT_EQ(a.useRLX, c.relay);
    }
    TCameraSettings onlyOut;
    onlyOut.urlex = QStringLiteral("http://out");
    EXPECT_EQ(chooseAddress(onlyOut, true, true, false).baseUrl, QStringLiteral("http://out"));
    EXPECT_FALSE(chooseAddress(onlyOut, false, true, false).useRLX);

    TCameraSettings rtsp;
    rtsp.rtspurl = QStringLiteral("rtsp://in");
    rtsp.rtspurlex = QStringLiteral("rtsp://out");
    EXPECT_EQ(chooseRtspAddress(rtsp, true), QStringLiteral("rtsp://in"));
    EXPECT_EQ(chooseRtspAddress(rtsp, false), QStringLiteral("rtsp://out"));
    rtsp.rtspurl.clear();
    EXPECT_EQ(chooseRtspAddress(rtsp, true), QStringLiteral("rtsp://out"));
}

TEST(CameraSettings, RtspAddressNamesItsTransport)
{
    struct Case
    {
        const char *address;
        bool udp;
        const char *expected;
    } cases[] = {
        {"rtsp://10.0.0.5:554/live", false, "rtspt://10.0.0.5:554/live"},
        {"rtsp://10.0.0.5:554/live", true, "rtspu://10.0.0.5:554/live"},
        {"RTSP://u:p@cam/s", false, "rtspt://u:p@cam/s"},
        {"rtsps://cam/s", false, "rtspst://cam/s"},
        {"rtsps://cam/s", true, "rtspsu://cam/s"},
        {" rtsp://cam/s ", true, "rtspu://cam/s"},
        // Named by the address itself, or not RTSP: as given.
        {"rtspt://cam/s", true, "rtspt://cam/s"},
        {"rtspu://cam/s", false, "rtspu://cam/s"},
        {"http://cam/video.mjpg", false, "http://cam/video.mjpg"},
        {"cam/s", false, "cam/s"},
        {"://cam", false, "://cam"},
        {"", true, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rtspPlayAddress(QString::fromUtf8(c.address), c.udp),
                  QString::fromUtf8(c.expected))
            << c.address << " udp " << c.udp;
}

TEST(CameraSettings, RtspLogTextHidesTheCredentials)
{
    struct Case
    {
        const char *text;
        const char *address;
        const char *expected;
    } cases[] = {
        {"rtsp://admin:s3cret@cam:554/s", "rtsp://admin:s3cret@cam:554/s", "rtsp://***@cam:554/s"},
        // The player's own text with the address as it was played.
        {"cannot open rtspt://admin:s3cret@cam/s", "rtsp://admin:s3cret@cam/s",
         "cannot open rtspt://***@cam/s"},
        // Decoded, and the password alone.
        {"user admin pw p@ss:w", "rtsp://admin:p%40ss%3Aw@cam/s", "user admin pw ***"},
        {"auth s3cret failed", "rtsp://admin:s3cret@cam/s", "auth *** failed"},
        // A user name alone is hidden with its information.
        {"rtsp://viewer@cam/s", "rtsp://viewer@cam/s", "rtsp://***@cam/s"},
        // No user information: as it is.
        {"rtsp://cam/s@x", "rtsp://cam/s", "rtsp://cam/s@x"},
        {"rtsp://cam/s", "rtsp://@cam/s", "rtsp://cam/s"},
        {"text", "", "text"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(rtspLogText(QString::fromUtf8(c.text), QString::fromUtf8(c.address)),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(CameraSettings, PathFormatterTakesOnlyNumbersInTheirPlaces)
{
    struct Case
    {
        const char *templ;
        QList<double> values;
        const char *expected; // nullptr: refused
    } cases[] = {
        {"/ptz?pan=%d", {12.6}, "/ptz?pan=13"},
        {"/ptz?pan=%d&tilt=%d&zoom=%d", {-1.4, 0, 100}, "/ptz?pan=-1&tilt=0&zoom=100"},
        {"/p?v=%f", {1.005}, "/p?v=1.00"},
        {"/p?v=%.3f", {-0.5}, "/p?v=-0.500"},
        {"/p?v=%g", {2.5}, "/p?v=2.5"},
        {"/p?%%=%d", {7}, "/p?%=7"},
        {"/p?v=%d", {}, nullptr},             // too few values
        {"/p?v=%d", {1, 2}, "/p?v=1"},        // values left over (a body's)
        {"/all", {1, 2, 3}, "/all"},
        {"/p?v=%s", {1}, nullptr},            // not a number format
        {"/p?v=%n", {1}, nullptr},
        {"/p?v=%5d", {1}, nullptr},           // widths are not taken
        {"/p?v=%.12f", {1}, nullptr},
        {"/p?v=%", {1}, nullptr},
        {"/p v=%d", {1}, nullptr},            // a blank
        {"/p\r\nX: y", {}, nullptr},          // a header smuggled in
        {"/p?v=%d", {std::numeric_limits<double>::infinity()}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.templ);
        const std::optional<QString> out = formatPath(QString::fromLatin1(c.templ), c.values);
        if (c.expected)
            EXPECT_EQ(out, QString::fromLatin1(c.expected));
        else
            EXPECT_FALSE(out.has_value());
    }
    EXPECT_EQ(fillCenterPath(QStringLiteral("/c?x=[x]&y=[y]"), 10, 20),
              QStringLiteral("/c?x=10&y=20"));
    EXPECT_FALSE(fillCenterPath(QStringLiteral("/c x=[x]"), 1, 2).has_value());

    TCameraSettings cam;
    EXPECT_EQ(ptzMethod(cam), QStringLiteral("GET"));
    cam.ptzMethod = QStringLiteral("POST");
    EXPECT_EQ(ptzMethod(cam), QStringLiteral("POST"));
    cam.ptzMethod = QStringLiteral("GET /x HTTP/1.1\r\n");
    EXPECT_FALSE(ptzMethod(cam).has_value());
}

TEST(CameraSettings, PositionAnswers)
{
    TCameraSettings cam;
    EXPECT_EQ(parsePositionAnswer(QStringLiteral("pan=10\ntilt=-5\nzoom=2\n"), cam),
              (TPtz{10.0, -5.0, 2.0}));
    EXPECT_EQ(parsePositionAnswer(QStringLiteral("status.AbsPosition[0]=1234\r\n"
                                                 "status.AbsPosition[1]=-200\r\n"
                                                 "status.AbsPosition[2]=35\r\n"),
                                  cam),
              (TPtz{12.34, -2.0, 3.5}));
    EXPECT_EQ(parsePositionAnswer(QStringLiteral("status.Postion[0]=7\nstatus.Postion[1]=8\n"
                                                 "status.Postion[2]=64\n"),
                                  cam),
              (TPtz{7.0, 8.0, 43.0}));
    EXPECT_EQ(parsePositionAnswer(
                  QStringLiteral("<x><AbsoluteHigh><elevation>45</elevation><azimuth>90"
                                 "</azimuth><absoluteZoom>3</absoluteZoom></AbsoluteHigh></x>"),
                  cam),
              (TPtz{90.0, 45.0, 3.0}));
    // Only the values an answer has; tilt inverted when the camera says so.
    cam.tiltInv = true;
    cam.tiltMin = -10;
    cam.tiltMax = 90;
    EXPECT_EQ(parsePositionAnswer(QStringLiteral("tilt=30"), cam), (TPtz{{}, 50.0, {}}));
    EXPECT_FALSE(parsePositionAnswer(QStringLiteral("OK"), cam).has_value());
    EXPECT_FALSE(parsePositionAnswer(QStringLiteral("pan=nan\nzoom=x"), cam).has_value());
}

} // namespace
