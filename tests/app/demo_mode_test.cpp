#include "app_config.h"
#include "app_fixture.h"
#include "cells.h"
#include "demo_controller.h"
#include "empty_start_cell.h"
#include "fake_device.h"
#include "kavro_base.h"
#include "main_window.h"
#include "page_component.h"
#include "page_stack_host.h"
#include "popups.h"
#include "quib.h"
#include "scenarios_form.h"
#include "settings_dialog.h"
#include "switch_cell.h"
#include "test_pki.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// The main window with real page stacks, on a data folder whose account
// points at a fake device on loopback.
class DemoModeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavro::registerCells();
        TkavroConfig::setValue(QLatin1String(TkavroConfig::kDeviceCaIssuerKey),
                               TestPki::caIssuerOneLine());
        ASSERT_TRUE(device.start());
        fx.prepare(1, 60, [&](TkavroSettingsData &d) {
            d.accounts[0]->LocalPort = device.port();
            d.accounts[0]->appcert = TestPki::sha256Hex(TestPki::deviceCert().certificate);
        });
    }
    void TearDown() override { device.stop(); }

    std::unique_ptr<TkavroMainForm> start(const QStringList &args)
    {
        auto w =
            std::make_unique<TkavroMainForm>(args + QStringList{QStringLiteral("--size=900x700")});
        w->setPageStackFactory(TkavroPageStackHost::factory());
        w->showStart();
        return w;
    }

    static TkavroSwitchCell *switchCaptioned(TkavroMainForm &w, const QString &caption)
    {
        for (TkavroSwitchCell *c : w.findChildren<TkavroSwitchCell *>())
            if (c->isVisible() && c->leftLabel()->text() == caption)
                return c;
        return nullptr;
    }

    // The first menu of the menu bar ("kavro") and its n-th demo item (1-3).
    static QMenu *kavroMenu(TkavroMainForm &w)
    {
        const QList<QAction *> menus = w.menuBar()->actions();
        return menus.isEmpty() ? nullptr : menus.first()->menu();
    }
    static QAction *demoItem(TkavroMainForm &w, int n)
    {
        QList<QAction *> items;
        for (QAction *a : kavroMenu(w)->actions())
            if (a->text().contains(QLatin1String("demo"), Qt::CaseInsensitive))
                items << a;
        return items.value(n - 1);
    }

    static QStringList accountFiles()
    {
        return QDir(kavro::getDataFolder())
            .entryList({QStringLiteral("components.*"), QStringLiteral("layouts.*"),
                        QStringLiteral("alerts.*")},
                       QDir::Files);
    }

    FakeDevice device;
    TAppFixture fx;
};

// A demo started from the command line shows its home, opens no connection
// to the account's device and writes no account files; a switch reacts
// through the simulator.
TEST_F(DemoModeTest, DemoFromTheCommandLineWorksWithoutTheDevice)
{
    const QStringList filesBefore = accountFiles();
    auto w = start({QStringLiteral("--demo=1")});
    EXPECT_EQ(w->quib()->demo, 1);
    TkavroSwitchCell *tv = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (tv = switchCaptioned(*w, QStringLiteral("Television"))); }, 5000));
    ASSERT_NE(tv->pagecomponent(), nullptr);
    EXPECT_EQ(tv->pagecomponent()->currentIValue(), 0);

    ASSERT_TRUE(w->tapControl(QStringLiteral("Television")));
    // The simulator pushes the new status 100 ms later.
    EXPECT_TRUE(waitFor([&] { return tv->pagecomponent()->currentIValue() == 1; }, 3000));

    waitFor([] { return false; }, 500);
    EXPECT_EQ(device.connectionCount(), 0);
    EXPECT_EQ(accountFiles(), filesBefore);
}

// The menu offers to end the running demo; the row the client adds to the
// start page ends it too and brings the account back, which connects.
TEST_F(DemoModeTest, MenuItemsAndTheStopRowEndTheDemo)
{
    auto w = start({});
    // The menu bar comes once the first page has been painted.
    ASSERT_TRUE(waitFor([&] { return kavroMenu(*w) != nullptr; }, 3000));
    w->GotoAccount(-2);
    EXPECT_EQ(w->quib()->demo, 2);
    ASSERT_NE(kavroMenu(*w), nullptr);
    emit kavroMenu(*w)->aboutToShow();
    ASSERT_NE(demoItem(*w, 3), nullptr);
    EXPECT_EQ(demoItem(*w, 1)->text(), QStringLiteral("Start demo 1"));
    EXPECT_EQ(demoItem(*w, 2)->text(), QStringLiteral("Stop demo 2"));

    // The start demo 3 item switches from one demo to the other.
    demoItem(*w, 3)->trigger();
    EXPECT_EQ(w->quib()->demo, 3);
    ASSERT_TRUE(waitFor([&] { return w->tapControl(QStringLiteral("Stop demo")); }, 5000));
    ASSERT_TRUE(waitFor([&] { return w->quib()->demo == 0; }, 3000));
    EXPECT_TRUE(device.waitForConnections(1, 10000));
    emit kavroMenu(*w)->aboutToShow();
    EXPECT_EQ(demoItem(*w, 3)->text(), QStringLiteral("Start demo 3"));
}

// The Settings menu opens the scene editor, which the simulator fills; a
// menu jump to the presence simulation only says that the demo has none.
TEST_F(DemoModeTest, SettingsMenuOpensTheSceneEditorAndNoSimulation)
{
    auto w = start({QStringLiteral("--demo=2")});
    // The window's messages are heard here instead of shown.
    QStringList warnings;
    kavro::MessageHooks hooks;
    hooks.showMessage = [&](const QString &, const QString &m) { warnings << m; };
    kavro::setMessageHooks(hooks);
    ASSERT_TRUE(waitFor([&] { return kavroMenu(*w) != nullptr; }, 5000));
    QAction *scenes = nullptr;
    QAction *simulation = nullptr;
    QAction *settings = nullptr;
    for (QAction *menu : w->menuBar()->actions())
        for (QAction *a : menu->menu() ? menu->menu()->actions() : QList<QAction *>{}) {
            if (a->text() == QLatin1String("Scenarios"))
                scenes = a;
            if (a->text() == QLatin1String("Presence simulation"))
                simulation = a;
            if (a->text() == QLatin1String("General settings"))
                settings = a;
        }
    ASSERT_NE(scenes, nullptr);
    ASSERT_NE(simulation, nullptr);
    EXPECT_TRUE(scenes->isEnabled());
    EXPECT_FALSE(simulation->isEnabled());

    scenes->trigger();
    ASSERT_NE(w->scenariosForm(), nullptr);
    EXPECT_EQ(w->popups()->windowItem(), w->scenariosForm());
    ASSERT_TRUE(waitFor([&] { return w->scenariosForm()->scenesList()->count() == 6; }, 5000));
    w->scenariosForm()->cancelButton()->click();
    ASSERT_TRUE(waitFor([&] { return !w->popups()->windowShown(); }, 3000));

    w->GotoMenu(6);
    EXPECT_EQ(warnings,
              QStringList{QStringLiteral("This option is not available for demonstration")});
    EXPECT_EQ(w->simulationForm(), nullptr);

    // The menu's own settings entry opens the settings.
    ASSERT_NE(settings, nullptr);
    settings->trigger();
    EXPECT_NE(qobject_cast<TkavroSettingsDialog *>(w->popups()->windowItem()), nullptr);
    EXPECT_EQ(device.connectionCount(), 0);
    kavro::setMessageHooks({});
}

// Without an account, ending the demo shows the start screen again.
TEST(DemoModeWithoutAccount, StopRowBringsTheStartScreenBack)
{
    kavro::registerCells();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray savedHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dir.path().toUtf8());
    struct Restore
    {
        QByteArray value;
        ~Restore() { qputenv("XDG_DATA_HOME", value); }
    } restore{savedHome};
    TkavroMainForm w({QStringLiteral("--demo-if-unset=1"), QStringLiteral("--size=900x700")});
    w.setPageStackFactory(TkavroPageStackHost::factory());
    w.showStart();
    EXPECT_EQ(w.quib()->demo, 1);
    ASSERT_TRUE(waitFor([&] { return w.tapControl(QStringLiteral("Stop demo")); }, 5000));
    ASSERT_TRUE(waitFor([&] { return w.quib()->demo == 0; }, 3000));
    EXPECT_TRUE(waitFor(
        [&] {
            const auto cells = w.findChildren<TkavroEmptyStartCell *>();
            return !cells.isEmpty() && cells.first()->isVisible();
        },
        3000));
}

// Every demo exists in every language of the client.
TEST_F(DemoModeTest, EveryDemoInEveryLanguage)
{
    for (const char *lang : {"DE", "EN", "ES", "FR", "IT", "NL", "RU", "SV"})
        for (int n = 1; n <= 3; ++n)
            EXPECT_FALSE(
                kavro::demoResourceText(QStringLiteral("demo%1%2").arg(n).arg(QLatin1String(lang)))
                    .isEmpty())
                << n << lang;
}

} // namespace
