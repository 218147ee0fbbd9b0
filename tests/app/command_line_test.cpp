/*
 * Checks kavro::parseCommandLine against a fixed window rectangle and screen size. The table test
 * covers geometry, the start window state and the kiosk fields, and the other tests cover the
 * extra, automation and demo options. Malformed or unknown options leave the defaults in place.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace {

using kavro::StartWindowState;

// Holds one row's arguments and the results it expects. An empty ws means no window-state option
// was seen.
struct Case
{
    QStringList args;
    int wwl, WWt, WWw, WWh;
    std::optional<StartWindowState> ws;
    bool kiosk;
    QString pin;
};

// Window at (100, 50), 400 x 600, on a 1920 x 1080 screen.
const QRect kWindow(100, 50, 400, 600);
// Positions are worked out from this size and the window size. For center, x = (1920 - 400) / 2 =
// 760 and y = (1080 - 600) / 2 = 240; for right, x = 1920 - 400 = 1520; for bottom, y = 1080 - 600
// = 480.
const QSize kScreen(1920, 1080);

TEST(CommandLine, Table)
{
    const StartWindowState N = StartWindowState::Normal;
    // Every --size or --position row expects Normal, even when the value is malformed ("axb").
    // "--size=800xb" keeps the valid width of 800 and the old height of 600, and "--size=800"
    // without an x changes nothing.
    const std::vector<Case> cases = {
        {{}, 100, 50, 400, 600, std::nullopt, false, {}},
        {{"--size=800x700"}, 100, 50, 800, 700, N, false, {}},
        {{"--size=axb"}, 100, 50, 400, 600, N, false, {}},
        {{"--size=800xb"}, 100, 50, 800, 600, N, false, {}},
        {{"--size=800"}, 100, 50, 400, 600, N, false, {}},
        {{"--position=center"}, 760, 240, 400, 600, N, false, {}},
        {{"--position=left"}, 0, 240, 400, 600, N, false, {}},
        {{"--position=right"}, 1520, 240, 400, 600, N, false, {}},
        {{"--position=top"}, 760, 0, 400, 600, N, false, {}},
        {{"--position=bottom"}, 760, 480, 400, 600, N, false, {}},
        // Positions use the window's own size, not an earlier --size.
        {{"--size=800x700", "--position=right"}, 1520, 240, 800, 700, N, false, {}},
        {{"--maximized"}, 100, 50, 400, 600, StartWindowState::Maximized, false, {}},
        {{"--maximized", "--minimized"}, 100, 50, 400, 600, StartWindowState::Minimized, false, {}},
        {{"--size=800x700", "--maximized"},
         100,
         50,
         800,
         700,
         StartWindowState::Maximized,
         false,
         {}},
        {{"--kiosk"}, 100, 50, 400, 600, std::nullopt, true, {}},
        {{"--kiosk=1234"}, 100, 50, 400, 600, std::nullopt, true, "1234"},
        // Options are case-sensitive; unknown ones are ignored.
        {{"--Maximized", "--position=centre", "--other"},
         100,
         50,
         400,
         600,
         std::nullopt,
         false,
         {}},
    };
    for (const Case &c : cases) {
        // This labels each failure with the row's arguments, since the loop would otherwise hide
        // which row failed.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const kavro::TCommandLine r = kavro::parseCommandLine(c.args, kWindow, kScreen);
        EXPECT_EQ(r.wwl, c.wwl);
        EXPECT_EQ(r.WWt, c.WWt);
        EXPECT_EQ(r.WWw, c.WWw);
        EXPECT_EQ(r.WWh, c.WWh);
        EXPECT_EQ(r.ws, c.ws);
        EXPECT_EQ(r.kioskMode, c.kiosk);
        // In every row, openFullscreen is expected to follow kioskMode.
        EXPECT_EQ(r.openFullscreen, c.kiosk);
        EXPECT_EQ(r.kioskPIN, c.pin);
    }
}

// A PIN file turns on kiosk mode while leaving kioskPIN empty.
TEST(CommandLine, ExtraOptions)
{
    const kavro::TCommandLine r = kavro::parseCommandLine(
        {"--kiosk-pin-file=/run/pin", "--screenshot=/tmp/a.png", "--quit-after=3000", "--help"},
        kWindow, kScreen);
    EXPECT_TRUE(r.kioskMode);
    EXPECT_TRUE(r.openFullscreen);
    EXPECT_EQ(r.kioskPIN, QString());
    EXPECT_EQ(r.kioskPinFile, QStringLiteral("/run/pin"));
    EXPECT_EQ(r.screenshot, QStringLiteral("/tmp/a.png"));
    EXPECT_EQ(r.quitAfterMs, 3000);
    EXPECT_TRUE(r.help);

    // A non-numeric delay gives -1.
    EXPECT_EQ(kavro::parseCommandLine({"--quit-after=soon"}, kWindow, kScreen).quitAfterMs, -1);
    EXPECT_FALSE(kavro::parseCommandLine({}, kWindow, kScreen).help);
}

// "Scene @ home@1200" shows that the caption may itself contain '@'; only the text after the last
// '@' is taken as the delay.
TEST(CommandLine, AutomationAndDemoOptions)
{
    const kavro::TCommandLine r = kavro::parseCommandLine(
        {"--tap=Light@500", "--tap=Scene @ home@1200", "--quit-when-shown", "--demo=2",
         "--demo-if-unset=3"},
        kWindow, kScreen);
    EXPECT_EQ(r.taps, (QList<kavro::TTap>{{QStringLiteral("Light"), 500},
                                          {QStringLiteral("Scene @ home"), 1200}}));
    EXPECT_TRUE(r.quitWhenShown);
    EXPECT_EQ(r.demo, 2);
    EXPECT_EQ(r.demoIfUnset, 3);

    // Malformed values are ignored.
    const kavro::TCommandLine bad = kavro::parseCommandLine(
        {"--tap=Light", "--tap=@100", "--tap=Light@soon", "--tap=Light@-1", "--demo=4",
         "--demo=0", "--demo-if-unset=x"},
        kWindow, kScreen);
    EXPECT_TRUE(bad.taps.isEmpty());
    EXPECT_EQ(bad.demo, 0);
    EXPECT_EQ(bad.demoIfUnset, 0);
    EXPECT_FALSE(bad.quitWhenShown);
}

} // namespace
