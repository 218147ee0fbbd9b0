#include "app_config.h"
#include "app_fixture.h"
#include "intro_panel.h"
#include "kavro_base.h"
#include "layout_panel.h"
#include "main_window.h"
#include "popups.h"
#include "quib.h"
#include "settings_file.h"
#include "tray_icon.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QTest>

namespace {

// The page name a frame's placeholder stack shows.
QString shownPage(const TkavroFrame *f)
{
    const auto *label = qobject_cast<const QLabel *>(f ? f->page() : nullptr);
    return label ? label->text() : QString();
}

TkavroFrame *pageFrame(TkavroMainForm &w, int index)
{
    if (!w.layout() || !w.layout()->frame())
        return nullptr;
    const auto &children = w.layout()->frame()->childeren();
    return size_t(index) < children.size() ? children[size_t(index)] : nullptr;
}

// The first-run introduction is shown over the layout.
bool introShown(const TkavroMainForm &w)
{
    const TIntroPanel *intro = w.findChild<TIntroPanel *>();
    return intro && !intro->isHidden();
}

TkavroSettingsData storedSettings()
{
    TkavroSettingsData d;
    TkavroSettingsFile::load(kavro::dataFilePath(QStringLiteral("settings.xcf")), d);
    return d;
}

TEST(MainWindow, CachedLayoutShowsBeforeTheDeviceAnswers)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({QStringLiteral("--size=900x600")});
    // The layout exists right after start-up, built from the account files.
    ASSERT_NE(w.layout(), nullptr);
    EXPECT_EQ(w.quib()->layout, w.layout());
    w.showStart();
    ASSERT_TRUE(waitFor([&] { return w.layout()->width() == 900; }, 3000));
    EXPECT_EQ(shownPage(pageFrame(w, 0)), QStringLiteral("Home"));
    EXPECT_EQ(shownPage(pageFrame(w, 1)), QStringLiteral("Living"));
    EXPECT_EQ(pageFrame(w, 0)->width(), 300);
    EXPECT_EQ(pageFrame(w, 1)->width(), 600);
    EXPECT_FALSE(w.menuBar()->isVisible());
    EXPECT_FALSE(introShown(w));
}

TEST(MainWindow, IntroductionOnceAndSavedAtOnce)
{
    TAppFixture fx;
    fx.prepare(0);
    {
        TkavroMainForm w({});
        w.showStart();
        ASSERT_TRUE(waitFor([&] { return w.isVisible(); }, 3000));
        EXPECT_TRUE(introShown(w));
        // Written when shown, not only at close.
        EXPECT_EQ(storedSettings().introdone, 1);
    }
    TkavroMainForm again({});
    again.showStart();
    ASSERT_TRUE(waitFor([&] { return again.isVisible(); }, 3000));
    EXPECT_FALSE(introShown(again));
}

// The settings open over the pages; Escape ends them as Cancel does.
TEST(MainWindow, SettingsOpenOverThePagesAndEscapeCancelsThem)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({QStringLiteral("--size=900x600")});
    w.showStart();
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }, 3000));
    const int active = w.quib()->data.accountnr;
    w.GotoMenu(1);
    ASSERT_TRUE(w.popups()->windowShown());
    EXPECT_NE(w.popups()->windowItem(), nullptr);
    EXPECT_TRUE(w.quib()->inConfigMenu);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &escape);
    EXPECT_TRUE(waitFor([&] { return !w.popups()->windowShown(); }, 3000));
    EXPECT_FALSE(w.quib()->inConfigMenu);
    EXPECT_EQ(w.quib()->data.accountnr, active);
}

TEST(MainWindow, ReturnsToTheFirstPageAfterInactivity)
{
    TAppFixture fx;
    fx.prepare(1, 1);
    TkavroMainForm w({QStringLiteral("--size=900x600")});
    w.setIdleIntervalMs(50);
    w.showStart();
    ASSERT_TRUE(waitFor([&] { return w.layout()->width() == 900; }, 3000));
    w.UserActive();
    w.layout()->GotoPageNr(3);
    EXPECT_EQ(shownPage(pageFrame(w, 0)), QStringLiteral("Plan"));
    // Well within the second of the account's limit nothing changes.
    waitFor([] { return false; }, 150);
    EXPECT_EQ(shownPage(pageFrame(w, 0)), QStringLiteral("Plan"));
    EXPECT_TRUE(
        waitFor([&] { return shownPage(pageFrame(w, 0)) == QStringLiteral("Home"); }, 5000));
    EXPECT_EQ(shownPage(pageFrame(w, 1)), QStringLiteral("Living"));
}

TEST(MainWindow, KioskRefusesToCloseButQuitsThroughTheCloseSequence)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({QStringLiteral("--kiosk=4711")});
    w.showStart();
    ASSERT_TRUE(waitFor([&] { return w.fullScreenActive(); }, 3000));
    EXPECT_FALSE(w.fsButtonsShown());
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.isVisible());
    w.GotoMenu(-1);
    EXPECT_TRUE(w.isVisible());
    w.quitNow();
    EXPECT_FALSE(w.isVisible());
    // Full screen is stored as state 9 with the last normal geometry.
    const TkavroSettingsData d = storedSettings();
    EXPECT_EQ(d.WinState, 9);
    EXPECT_EQ(QRect(d.WinLeft, d.WinTop, d.WinWidth, d.WinHeight), QRect(20, 30, 640, 480));
}

// With a tray and the setting on, closing the window hides it and the
// client keeps its layout and connection; the tray's "Show kavro" brings it
// back and its "Quit" ends the client. Without the setting, or without a
// tray, closing closes as before.
TEST(MainWindow, TrayKeepsTheClientRunningOnlyWhenAskedTo)
{
    TAppFixture fx;
    fx.prepare(1);
    const QString key = QLatin1String(TkavroConfig::kKeepInTrayKey);
    struct Restore
    {
        ~Restore()
        {
            TkavroTrayIcon::setAvailableForTests(-1);
            TkavroConfig::setValue(QLatin1String(TkavroConfig::kKeepInTrayKey), false);
        }
    } restore;
    TkavroTrayIcon::setAvailableForTests(1);
    TkavroConfig::setValue(key, true);
    {
        TkavroMainForm w({});
        w.showStart();
        ASSERT_TRUE(waitFor([&] { return w.isVisible(); }, 3000));
        ASSERT_NE(w.trayIcon(), nullptr);
        // The account's device is a closed port.
        EXPECT_EQ(w.trayIcon()->toolTip(), QStringLiteral("kavro: Not connected"));
        EXPECT_FALSE(w.close());
        EXPECT_FALSE(w.isVisible());
        EXPECT_NE(w.layout(), nullptr);
        w.trayIcon()->showAction()->trigger();
        EXPECT_TRUE(w.isVisible());
        w.trayIcon()->quitAction()->trigger();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(w.layout(), nullptr);
    }
    TkavroConfig::setValue(key, false);
    {
        TkavroMainForm w({});
        w.showStart();
        ASSERT_TRUE(waitFor([&] { return w.isVisible(); }, 3000));
        EXPECT_NE(w.trayIcon(), nullptr);
        EXPECT_TRUE(w.close());
        EXPECT_EQ(w.layout(), nullptr);
    }
    TkavroTrayIcon::setAvailableForTests(0);
    TkavroConfig::setValue(key, true);
    {
        TkavroMainForm w({});
        w.showStart();
        ASSERT_TRUE(waitFor([&] { return w.isVisible(); }, 3000));
        EXPECT_EQ(w.trayIcon(), nullptr);
        EXPECT_TRUE(w.close());
        EXPECT_EQ(w.layout(), nullptr);
    }
}

// The standard shortcuts work without the menu bar: full screen and back,
// the settings.
TEST(MainWindow, StandardShortcuts)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({});
    w.showStart();
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }, 3000));
    w.activateWindow();
    QAction *fullScreen = nullptr;
    QAction *settings = nullptr;
    QAction *quit = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            for (QAction *a : w.actions()) {
                if (a->shortcut() == QKeySequence(QKeySequence::FullScreen))
                    fullScreen = a;
                if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Comma))
                    settings = a;
                if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_Q))
                    quit = a;
            }
            return fullScreen && settings && quit;
        },
        5000));
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QTest::keySequence(&w, fullScreen->shortcut());
    EXPECT_TRUE(w.fullScreenActive());
    QTest::keySequence(&w, fullScreen->shortcut());
    EXPECT_FALSE(w.fullScreenActive());
    QTest::keySequence(&w, settings->shortcut());
    EXPECT_TRUE(waitFor([&] { return w.popups()->windowShown(); }, 3000));
}

TEST(MainWindow, FullScreenAndBack)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({});
    w.showStart();
    ASSERT_TRUE(waitFor([&] { return w.isVisible(); }, 3000));
    const QRect normal = w.geometry();
    w.setToFullScreen(true);
    EXPECT_TRUE(w.fullScreenActive());
    EXPECT_TRUE(w.fsButtonsShown());
    w.setToFullScreen(false);
    EXPECT_FALSE(w.fsButtonsShown());
    ASSERT_TRUE(waitFor([&] { return w.geometry() == normal; }, 3000));
}

TEST(MainWindow, SleepAndWakeUp)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({});
    EXPECT_TRUE(w.quib()->active);
    w.suspend();
    EXPECT_FALSE(w.quib()->active);
    EXPECT_NE(w.layout(), nullptr); // without the graphics fix the layout stays
    w.resume();
    EXPECT_TRUE(w.quib()->active);

    // With the graphics fix the layout is dropped and rebuilt from the files.
    kavro::setMarkerFile(true);
    w.suspend();
    EXPECT_EQ(w.layout(), nullptr);
    w.resume();
    ASSERT_NE(w.layout(), nullptr);
    EXPECT_TRUE(w.layout()->hasPages());
    kavro::setMarkerFile(false);
}

} // namespace

namespace {

// Opening the active account again, or one beyond the list, keeps the layout.
TEST(MainWindow, AccountSwitchToTheSameOrAMissingAccountChangesNothing)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({QStringLiteral("--size=900x600")});
    w.showStart();
    ASSERT_TRUE(waitFor([&] { return w.layout() && w.layout()->width() == 900; }, 3000));
    const TkavroLayout *before = w.layout();
    w.GotoAccount(0);
    w.GotoAccount(5);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.layout(), before);
    EXPECT_EQ(w.quib()->accountnr(), 0);
    EXPECT_EQ(w.quib()->demo, 0);

    // The active account with a page name (hexadecimal UTF-8) opens that page.
    w.quib()->GotoAccount(0, QStringLiteral("Plan")); // not hexadecimal: nothing
    EXPECT_EQ(shownPage(pageFrame(w, 0)), QStringLiteral("Home"));
    w.quib()->GotoAccount(0, QStringLiteral("506c616e"));
    EXPECT_EQ(w.layout(), before);
    EXPECT_EQ(shownPage(pageFrame(w, 0)), QStringLiteral("Plan"));
}

} // namespace

namespace {

// The window's own player: without a sound card (tests have none) a sound
// plays nothing and nothing fails, also twice in a row.
TEST(MainWindow, AlertSoundsWithoutASoundCardFailQuietly)
{
    TAppFixture fx;
    fx.prepare(1);
    TkavroMainForm w({});
    kavro::playSound(QStringLiteral("bell"));
    kavro::playSound(QStringLiteral("no such sound"));
    waitFor([] { return false; }, 500);
    EXPECT_NE(w.layout(), nullptr);
}

} // namespace
