#include "app_config.h"
#include "app_fixture.h"
#include "fake_device.h"
#include "kavro_base.h"
#include "settings_file.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSet>

namespace {

// Starts the real client on the prepared folders, offscreen, and lets it
// close itself through the normal close sequence.
TEST(ClientRun, ScreenshotAndSettingsWrittenAtClose)
{
    TAppFixture fx;
    fx.prepare(1);
    const QString shot = fx.dir.path() + QStringLiteral("/shot.png");

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), fx.dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(KAVRO_CLIENT_BINARY),
            {QStringLiteral("--size=700x500"), QStringLiteral("--screenshot=") + shot,
             QStringLiteral("--quit-after=3000")});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    const QImage image(shot);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(700, 500));

    TkavroSettingsData d;
    const TkavroSettingsLoadResult r =
        TkavroSettingsFile::load(kavro::dataFilePath(QStringLiteral("settings.xcf")), d);
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(d.WinWidth, 700);
    EXPECT_EQ(d.WinHeight, 500);
    EXPECT_EQ(d.WinState, 0);
    EXPECT_TRUE(QFileInfo::exists(kavro::dataFilePath(QStringLiteral("status.xlf"))));
    EXPECT_TRUE(QFileInfo::exists(kavro::dataFilePath(QStringLiteral("log.txt"))));
}

// The client's own log, as written so far.
QString clientLog()
{
    QFile f(kavro::dataFilePath(QStringLiteral("log.txt")));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QProcessEnvironment clientEnvironment(const TAppFixture &fx)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), fx.dataHome());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return env;
}

// The whole way of a switch: the real client against the fake device on
// loopback. The cached page shows before the device has answered; a status
// line the device pushes turns the switch on; a tap then sends exactly one
// command that turns it off; closing writes the window and settings.
class ClientAgainstDevice : public ::testing::TestWithParam<bool>
{
};

INSTANTIATE_TEST_SUITE_P(PollReplies, ClientAgainstDevice, ::testing::Bool(), [](const auto &info) {
    return std::string(info.param ? "QuietWhenNothingChanged" : "StatusBlocks");
});

TEST_P(ClientAgainstDevice, Switch)
{
    TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                           TestPki::caIssuerOneLine());
    FakeDevice device;
    ASSERT_TRUE(device.start());
    device.setQuietIdlePolls(GetParam());
    // The device takes its time before the status connection is ready.
    FakeAnswer slow;
    slow.delayMs = 2500;
    device.setAnswer(QStringLiteral("setPC"), slow);

    TAppFixture fx;
    fx.prepare(1, 60, [&](TkavroSettingsData &d) {
        d.accounts[0]->LocalPort = device.port();
        d.accounts[0]->appcert = TestPki::sha256Hex(TestPki::deviceCert().certificate);
    });
    const QString shot = fx.dir.path() + QStringLiteral("/shot.png");

    QProcess p;
    p.setProcessEnvironment(clientEnvironment(fx));
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral(KAVRO_CLIENT_BINARY),
            {QStringLiteral("--size=700x500"), QStringLiteral("--screenshot=") + shot,
             QStringLiteral("--tap=Light@6000"), QStringLiteral("--quit-after=8000")});
    ASSERT_TRUE(p.waitForStarted(10000));

    // The screenshot (one second after showing) came before the device's
    // first answer on the status connection.
    ASSERT_TRUE(device.waitForPolls(1, 15000));
    const QString early = clientLog();
    EXPECT_TRUE(early.contains(QStringLiteral("Layout shown: Home"))) << early.toStdString();
    const qsizetype shown = early.indexOf(QStringLiteral("Screenshot saved"));
    const qsizetype connected = early.indexOf(QStringLiteral("Quib.ConnectionSucces"));
    EXPECT_GE(shown, 0) << early.toStdString();
    EXPECT_TRUE(connected < 0 || shown < connected) << early.toStdString();

    device.pushStatus(QStringLiteral("S 12 I 1"));
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);

    QList<FakeRequest> sends;
    for (const FakeRequest &r : device.requests())
        if (r.path == QLatin1String("/iphone/send"))
            sends << r;
    ASSERT_EQ(sends.size(), 1) << clientLog().toStdString();
    // Refreshes went on after the first poll, each asking for an id once.
    int refreshes = 0;
    for (const FakeRequest &r : device.requests()) {
        if (r.path != QLatin1String("/iphone/mstatus"))
            continue;
        ++refreshes;
        const QStringList ids = r.optionLines().filter(QStringLiteral("id="));
        EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()).size(), ids.size())
            << ids.join(u',').toStdString();
    }
    EXPECT_GE(refreshes, 2);
    const FakeRequest &send = sends.first();
    EXPECT_TRUE(send.persistent);
    EXPECT_FALSE(send.lengthMismatch);
    EXPECT_EQ(send.optionLines(),
              (QStringList{QStringLiteral("md5="), QStringLiteral("group=1/1/1"),
                           QStringLiteral("eis=1.001"), QStringLiteral("value=0"), QString()}));
    device.stop();

    EXPECT_FALSE(QImage(shot).isNull());
    TkavroSettingsData d;
    EXPECT_TRUE(
        TkavroSettingsFile::load(kavro::dataFilePath(QStringLiteral("settings.xcf")), d).complete);
    EXPECT_EQ(d.WinWidth, 700);
    EXPECT_EQ(d.WinHeight, 500);
}

TEST(ClientRun, Help)
{
    QProcess p;
    p.start(QStringLiteral(KAVRO_CLIENT_BINARY), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().contains("--quit-after=MS"));
}

} // namespace
