#include "app_fixture.h"
#include "kavro_base.h"
#include "settings_file.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QProcess>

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

TEST(ClientRun, Help)
{
    QProcess p;
    p.start(QStringLiteral(KAVRO_CLIENT_BINARY), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(p.readAllStandardOutput().contains("--quit-after=MS"));
}

} // namespace
