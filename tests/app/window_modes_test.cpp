/*
 * Tests pure helpers for window behaviour and the clean-screen mode: idle return to the page, edge
 * snapping, auto-hide and show, stored geometry, menu enabling, tap sequences, frames and platform
 * choice. Each helper takes plain values such as times in ms, rects and flags, and returns a
 * result, so every case is worked numbers checked against the return.
 */
#include "clean_screen.h"
#include "settings.h"
#include "window_modes.h"

#include <gtest/gtest.h>

namespace {

using namespace kavro::window;

TEST(WindowModes, ReturnToPageAfterLimit)
{
    TIdleState s;
    s.lastUserActiveMs = 0;
    // With a 60 s limit in front, 59000 ms since the last activity is under the limit and 61000 is
    // over it.
    EXPECT_FALSE(idleTick(s, 59000, true, 60));
    EXPECT_TRUE(idleTick(s, 61000, true, 60));
    // Acting counts as activity: the next minute starts now.
    EXPECT_EQ(s.lastUserActiveMs, 61000);
    // After firing, the clock restarted at 61000, so 62000 is only 1 s later.
    EXPECT_FALSE(idleTick(s, 62000, true, 60));
    // In the background too.
    EXPECT_FALSE(idleTick(s, 100000, false, 60)); // leaving the front resets the clock
    EXPECT_TRUE(idleTick(s, 161000, false, 60));
}

TEST(WindowModes, ReturnToPageWithoutLimitOnlyInBackground)
{
    // With no limit, only the background counts. The clock resets at 200000, so 220000 is 20 s and
    // 231000 is 31 s later.
    TIdleState s;
    s.lastUserActiveMs = 0;
    EXPECT_FALSE(idleTick(s, 100000, true, 0));  // in front: never
    EXPECT_FALSE(idleTick(s, 200000, false, 0)); // just left the front
    EXPECT_FALSE(idleTick(s, 220000, false, 0)); // 20 s in the background
    EXPECT_TRUE(idleTick(s, 231000, false, 0));  // more than 30 s
}

TEST(WindowModes, Snapping)
{
    const QSize screen(1920, 1080);
    // On 1920x1080, a window 30 px from the left snaps to 0. Its right edge at 1900 snaps so the
    // left becomes 1520. Top 40 snaps to 0, and a bottom at 1060 moves to 480, which is 1080 minus
    // 600. A window at 300,200 stays put.
    EXPECT_EQ(snapToEdges(QRect(30, 200, 400, 600), screen), QPoint(0, 200));
    EXPECT_EQ(snapToEdges(QRect(1500, 200, 400, 600), screen), QPoint(1520, 200));
    EXPECT_EQ(snapToEdges(QRect(300, 40, 400, 600), screen), QPoint(300, 0));
    EXPECT_EQ(snapToEdges(QRect(300, 460, 400, 600), screen), QPoint(300, 480));
    EXPECT_EQ(snapToEdges(QRect(300, 200, 400, 600), screen), QPoint(300, 200));
}

TEST(WindowModes, AutoHideAndShow)
{
    const QSize screen(1920, 1080);
    struct Case
    {
        QRect window;
        HideEdge edge;
        QPoint hidden;
    };
    // Hidden positions keep 3 px on screen. Top becomes -597 for a height of 600, left -397, right
    // 1917 (1920 minus 3) and bottom 1077. A window at 1,1 touches no edge and does not hide.
    const std::vector<Case> cases = {
        {QRect(300, 0, 400, 600), HideEdge::Top, QPoint(300, -597)},
        {QRect(0, 200, 400, 600), HideEdge::Left, QPoint(-397, 200)},
        {QRect(1520, 200, 400, 600), HideEdge::Right, QPoint(1917, 200)},
        {QRect(300, 480, 400, 600), HideEdge::Bottom, QPoint(300, 1077)},
        {QRect(300, 200, 400, 600), HideEdge::None, QPoint(300, 200)},
        {QRect(1, 1, 400, 600), HideEdge::None, QPoint(1, 1)},
    };
    for (const Case &c : cases) {
        const THidePlacement p = autoHidePlacement(c.window, screen);
        EXPECT_EQ(p.edge, c.edge);
        EXPECT_EQ(p.topLeft, c.hidden);
        // Whatever the edge, the window comes back where it was.
        const QRect back = autoShowGeometry(p.edge, QRect(p.topLeft, c.window.size()), c.window);
        EXPECT_EQ(back, c.window);
    }
    // Within a second of hiding the show waits, it is not dropped.
    EXPECT_EQ(autoShowDelayMs(1000, 1400), 600);
    EXPECT_EQ(autoShowDelayMs(1000, 2000), 0);
    EXPECT_EQ(autoShowDelayMs(1000, 9000), 0);
}

TEST(WindowModes, StoredGeometry)
{
    const QRect current(0, 0, 1920, 1080), normal(10, 20, 640, 480);
    // With the first argument true, the normal rect is stored instead of the current one, and
    // WinState comes back as 9 for state 2. With false, the rect passed first is stored and
    // WinState is 0.
    TStoredGeometry g = storedGeometry(true, 2, current, normal);
    EXPECT_EQ(QRect(g.WinLeft, g.WinTop, g.WinWidth, g.WinHeight), normal);
    EXPECT_EQ(g.WinState, 9);
    g = storedGeometry(false, 0, normal, current);
    EXPECT_EQ(QRect(g.WinLeft, g.WinTop, g.WinWidth, g.WinHeight), normal);
    EXPECT_EQ(g.WinState, 0);
}

TEST(WindowModes, MenuEnabling)
{
    EXPECT_FALSE(isSetUp(nullptr));
    TkavroSettings a;
    TMenuEnabling m = menuEnabling(&a, false);
    // An account without host or credentials enables none of these menu items.
    EXPECT_FALSE(m.ReloadProfile || m.Scenarios || m.StyleSettings || m.AlertLog || m.SonosAuth);

    a.LocalHost = QStringLiteral("127.0.0.1");
    a.Username = QStringLiteral("u");
    a.Password = QStringLiteral("p");
    a.mainConfigSchedulerEnabled = false;
    a.deviceHasSEMSetup = true;
    a.forceDesign = 1;
    // Once host, username and password are set, the device flags steer the rest. A disabled
    // scheduler keeps Schedulers off, and the SEM setup turns SEM on.
    m = menuEnabling(&a, false);
    EXPECT_TRUE(m.KNXenable && m.KNXdisable && m.ReloadProfile && m.AlertLog && m.SonosAuth);
    EXPECT_TRUE(m.Scenarios && m.Simulation && m.SEM);
    EXPECT_FALSE(m.Schedulers);
    EXPECT_FALSE(m.StyleSettings);

    // With the second argument true, the design items are on and the device items are off.
    m = menuEnabling(&a, true);
    EXPECT_TRUE(m.Scenarios && m.Schedulers && m.StyleSettings);
    EXPECT_FALSE(m.ReloadProfile || m.AlertLog || m.Simulation || m.SEM || m.SonosAuth);
}

} // namespace

namespace {

TEST(CleanScreen, TapSequence)
{
    using kavro::cleanscreen::tap;
    // 1, 2, 3, 4 ends the mode.
    int bt = 0;
    // tap returns the step reached. 1, 2, 3, 4 ends at 4, a wrong step returns 0, and 1 at step 1
    // goes back to 0.
    for (int c : {1, 2, 3, 4})
        bt = tap(bt, c);
    EXPECT_EQ(bt, 4);
    // 1, 2, 4 resets; 1 twice toggles.
    bt = 0;
    for (int c : {1, 2, 4})
        bt = tap(bt, c);
    EXPECT_EQ(bt, 0);
    EXPECT_EQ(tap(1, 1), 0);
}

TEST(CleanScreen, Frames)
{
    using kavro::cleanscreen::frameAt;
    // Over 60 s, progress and countdown fall together: 100 and 60 at 0 ms, 50 and 30 at 30000. The
    // screen is white at 10000 but not at 20000, and the mode is done only after 60000.
    EXPECT_EQ(frameAt(0).progress, 100);
    EXPECT_EQ(frameAt(0).countdown, 60);
    EXPECT_FALSE(frameAt(0).white);
    EXPECT_TRUE(frameAt(10000).white);
    EXPECT_FALSE(frameAt(20000).white);
    EXPECT_EQ(frameAt(30000).progress, 50);
    EXPECT_EQ(frameAt(30000).countdown, 30);
    EXPECT_FALSE(frameAt(60000).done);
    EXPECT_TRUE(frameAt(60001).done);
}

} // namespace

namespace {

TEST(WindowModes, XcbAskedForUnderWaylandWhenXIsThere)
{
    using kavro::window::preferredPlatform;
    // The first argument is the Wayland session, the second an X server being present and the
    // third the user's own choice. Only true, true, false asks for "xcb".
    EXPECT_EQ(preferredPlatform(true, true, false), QByteArray("xcb"));
    EXPECT_TRUE(preferredPlatform(true, true, true).isEmpty()); // the user's choice wins
    EXPECT_TRUE(preferredPlatform(true, false, false).isEmpty()); // no X server
    EXPECT_TRUE(preferredPlatform(false, true, false).isEmpty()); // plain X11
}

} // namespace
