#include "base_cell.h"
#include "cell_test_support.h"
#include "cells.h"
#include "design.h"
#include "fake_cell_actions.h"
#include "kavro_base.h"
#include "list_page.h"
#include "page_component.h"
#include "page_controller.h"
#include "pages.h"
#include "plate_button.h"
#include "status_cache.h"
#include "status_router.h"
#include "switch_cell.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {

using Row = CellRow;


class SwitchCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavro::registerCells();
        TkavroStatusCache::instance().clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        kavro::MessageHooks hooks;
        hooks.askQuestion = [this](const QString &, const QString &message) {
            log.append(QStringLiteral("ask ") + message);
            return answer;
        };
        kavro::setMessageHooks(hooks);
    }
    void TearDown() override
    {
        kavro::setMessageHooks({});
        TkavroSwitchCell::setClock({});
    }

    // A shown stack with one page of the given rows; the switch of row 0.
    TkavroSwitchCell *build(const QList<Row> &rows)
    {
        page = makeCellPage(rows);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(360, 480);
        stack->show();
        cells = stack->top()->listpage()->cells();
        return qobject_cast<TkavroSwitchCell *>(cells.value(0));
    }

    QStringList log;
    bool answer = true;
    FakeCellActions actions{&log};
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
    QList<TkavroBaseCell *> cells;
};

TEST_F(SwitchCellTest, ListPageMakesOneCellPerRowOfTheRightClass)
{
    TkavroSwitchCell *sw = build({{"switch", "Lamp", "12", "13", ""},
                                  {"groupheader", "Kitchen", "", "", ""},
                                  {"text", "Note", "", "", ""},
                                  {"switch", "Fan", "14", "15", ""}});
    ASSERT_EQ(cells.size(), 4);
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->leftLabel()->text(), QStringLiteral("Lamp"));
    EXPECT_STREQ(cells.at(1)->metaObject()->className(), "TkavroBaseCell");
    EXPECT_TRUE(cells.at(1)->isHeader);
    EXPECT_STREQ(cells.at(2)->metaObject()->className(), "TkavroBaseCell");
    EXPECT_FALSE(cells.at(2)->isHeader);
    EXPECT_NE(qobject_cast<TkavroSwitchCell *>(cells.at(3)), nullptr);
    // Rows stack in list order.
    EXPECT_LT(cells.at(0)->y(), cells.at(1)->y());
    EXPECT_LT(cells.at(2)->y(), cells.at(3)->y());
    // The plain form shows the toggle switch as its right box.
    EXPECT_EQ(sw->rightBox(), sw->toggle());
}

TEST_F(SwitchCellTest, StatusLineThroughTheRouterChangesTheState)
{
    TkavroSwitchCell *sw =
        build({{"switch", "Lamp", "12", "13", ""}, {"switch", "Fan", "14", "15", "Inv"}});
    auto *inv = qobject_cast<TkavroSwitchCell *>(cells.at(1));
    TkavroStatusRouter router;
    stack->setStatusRouter(&router, {0});

    router.processStatusData(QStringLiteral("S 12 I 1\r\nS 14 I 1\r\n"));
    EXPECT_TRUE(sw->onoff());
    EXPECT_TRUE(sw->toggle()->isChecked());
    EXPECT_EQ(sw->pagecomponent()->currentIValue(), 1);
    // Inverted: the device's 1 shows off, and the component keeps the 1.
    EXPECT_FALSE(inv->onoff());
    EXPECT_EQ(inv->pagecomponent()->currentIValue(), 1);

    router.processStatusData(QStringLiteral("S 12 I 0\nS 99 I 1\n"));
    EXPECT_FALSE(sw->onoff());
    EXPECT_FALSE(sw->toggle()->isChecked());
}

TEST_F(SwitchCellTest, TapSendsTheToggledValueToTheSendGroup)
{
    TkavroSwitchCell *sw =
        build({{"switch", "Lamp", "12", "13", ""}, {"switch", "Fan", "14", "15", "Inv"}});
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 13 1.001 1")});
    EXPECT_EQ(actions.lastSender, sw);
    EXPECT_TRUE(sw->onoff());
    EXPECT_TRUE(sw->toggle()->isChecked());

    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 13 1.001 0"));

    // Inverted and shown off: the tap shows on and sends the device "0".
    auto *inv = qobject_cast<TkavroSwitchCell *>(cells.at(1));
    EXPECT_TRUE(inv->onoff()); // the device's 0
    inv->processStatusString(QStringLiteral("14"), QStringLiteral("1"), QStringLiteral("I"));
    ASSERT_FALSE(inv->onoff());
    QTest::mouseClick(inv, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 15 1.001 0"));
}

TEST_F(SwitchCellTest, ConfirmIsAskedBeforeTheSendAndNoSendsNothing)
{
    TkavroSwitchCell *sw = build(
        {{"switch", "Lamp", "12", "13", "confirm=1"}, {"switch", "Fan", "14", "15", "confirm=0"}});
    answer = false;
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(log, QStringList{QStringLiteral("ask Are you sure?")});
    EXPECT_FALSE(sw->onoff());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sw->toggle()->isChecked(); }, 500));

    log.clear();
    answer = true;
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(
        log, (QStringList{QStringLiteral("ask Are you sure?"), QStringLiteral("send 13 1.001 1")}));

    // "confirm=0" asks nothing.
    log.clear();
    QTest::mouseClick(cells.at(1), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(log, QStringList{QStringLiteral("send 15 1.001 1")});
}

TEST_F(SwitchCellTest, TwoButtonFormStepsOnShortPressAndMovesOnLongPress)
{
    TkavroSwitchCell *sw = build({{"switch", "Blind", "12", "13", "SW001,twobutton=1,stop=77"},
                                  {"switch", "Other", "14", "15", "twobutton=1"}});
    // The two-button form: a higher row, off at the left, on at the right.
    EXPECT_EQ(sw->height(), 75);
    EXPECT_EQ(sw->rightBox(), sw->stateImage());
    EXPECT_EQ(sw->leftBox(), sw->offButton());

    QTest::mousePress(sw->stateImage(), Qt::LeftButton);
    QTest::mouseRelease(sw->stateImage(), Qt::LeftButton);
    QTest::mousePress(sw->offButton(), Qt::LeftButton);
    QTest::mouseRelease(sw->offButton(), Qt::LeftButton);
    EXPECT_EQ(actions.sends(),
              (QStringList{QStringLiteral("send 77 1.001 1"), QStringLiteral("send 77 1.001 0")}));

    QTest::mousePress(sw->stateImage(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return actions.sends().size() == 3; }, 2000));
    QTest::mouseRelease(sw->stateImage(), Qt::LeftButton);
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 13 1.001 1"));
    EXPECT_EQ(actions.sends().size(), 3);

    // Without an icon code "twobutton" keeps the toggle switch.
    auto *plain = qobject_cast<TkavroSwitchCell *>(cells.at(1));
    EXPECT_EQ(plain->height(), 50);
    EXPECT_EQ(plain->rightBox(), plain->toggle());
}

// Design one draws the two buttons as round plates; the plate of the state
// the device reports stands out, and a shutter with a position shows its
// position picture beside them.
TEST_F(SwitchCellTest, DesignOnePlatesShowTheStateAndTakePresses)
{
    kavro::TkavroDesign::instance().setDesign(kavro::kDesignOne, 1, false, false);
    const std::unique_ptr<void, void (*)(void *)> classicAfterwards(
        this, [](void *) { kavro::TkavroDesign::instance().setDesign(0, 0, false, false); });
    build({{"switch", "Blind", "12", "13", "SW001,twobutton=1,stop=77"},
           {"switch", "Venetian", "14", "15", "SW029,twobutton=1,stop=78,isJalz=1,posID=40"}});
    // Design one puts a spacer above the rows.
    QList<TkavroSwitchCell *> switches;
    for (TkavroBaseCell *cell : cells)
        if (auto *s = qobject_cast<TkavroSwitchCell *>(cell))
            switches << s;
    ASSERT_EQ(switches.size(), 2);
    TkavroSwitchCell *sw = switches.at(0);
    TkavroSwitchCell *venetian = switches.at(1);
    ASSERT_NE(sw->onPlate(), nullptr);
    EXPECT_EQ(sw->rightBox(), sw->onPlate()->parentWidget());
    EXPECT_EQ(sw->onPlate()->size(), QSize(50, 50) * sw->SF());
    EXPECT_EQ(sw->leftLabel()->text(), QStringLiteral("Blind")); // the name stays in the row
    EXPECT_FALSE(sw->indicator()->isVisibleTo(sw));
    EXPECT_LT(sw->onPlate()->x(), sw->offPlate()->x());

    // Off: the off plate stands out; a status turns it round.
    EXPECT_TRUE(sw->offPlate()->isPressed());
    EXPECT_FALSE(sw->onPlate()->isPressed());
    sw->processStatusString(QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("I"));
    EXPECT_TRUE(sw->onPlate()->isPressed());
    EXPECT_FALSE(sw->offPlate()->isPressed());
    EXPECT_EQ(sw->onPlate()->shownPlateColor(),
              kavro::paletteColor(kavro::kDesignOne, 1, kavro::PaletteRole::RoundButtonPressed));

    // A short press on a plate steps, as the buttons of the classic look do.
    QTest::mousePress(sw->offPlate(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(sw->offPlate()->isPressed()); // pressed while held
    QTest::mouseRelease(sw->offPlate(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(sw->offPlate()->isPressed()); // the state's look again
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 77 1.001 0")});

    // A shutter with a position: the indicator beside the plates follows the
    // positions the device pushes.
    ASSERT_NE(venetian->onPlate(), nullptr);
    EXPECT_TRUE(venetian->indicator()->isVisibleTo(venetian));
    EXPECT_LT(venetian->indicator()->x(), venetian->onPlate()->x());
    venetian->processStatusString(QStringLiteral("40"), QStringLiteral("90"), QStringLiteral("I"));
    EXPECT_EQ(venetian->shutterPos(), 90);
    EXPECT_EQ(venetian->pagecomponent()->currentIValue2(), 90);
    EXPECT_EQ(venetian->positionBand(), 1);
}

TEST_F(SwitchCellTest, SingleButtonShutterStopsWithinTheWindow)
{
    qint64 now = 1000000;
    TkavroSwitchCell::setClock([&] { return now; });
    TkavroSwitchCell *sw = build({{"switch", "Blind", "12", "13", "SW026,stop=77"}});
    EXPECT_EQ(sw->rightBox(), sw->stateImage());

    sw->DoSwitch(nullptr); // starts
    now += 1000;
    sw->DoSwitch(nullptr); // stops
    now += 121000;
    sw->DoSwitch(nullptr); // the window passed: starts again
    EXPECT_EQ(actions.sends(),
              (QStringList{QStringLiteral("send 13 1.001 1"), QStringLiteral("send 77 1.001 0"),
                           QStringLiteral("send 13 1.001 0")}));
}

TEST_F(SwitchCellTest, ReadOnlyIgnoresTapsAndRefreshAsksForItsIds)
{
    TkavroSwitchCell *sw =
        build({{"switch", "Lamp", "12", "13", "RO"},
               {"switch", "Blind", "14", "15", "SW027,isJalz=1,posID=200,tiltID=201"}});
    // Read-only: the switch is disabled and a tap sends nothing.
    EXPECT_FALSE(sw->toggle()->isEnabled());
    QTest::mouseClick(sw, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(actions.sends().isEmpty());

    actions.asks.clear();
    stack->RefreshValues(nullptr);
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("12/0")));
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("14/0")));
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("200/1")));
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("201/2")));

    auto *blind = qobject_cast<TkavroSwitchCell *>(cells.at(1));
    blind->setValue(QStringLiteral("200"), QString(), QStringLiteral("86"), 1);
    EXPECT_EQ(blind->shutterPos(), 86);
    EXPECT_EQ(blind->positionBand(), 1);
    EXPECT_EQ(blind->positionIconSet(), 2);
}

// A long page builds the rows in view first and the rest as they scroll in.
// Values that reach a row before it is built are shown by its cell at once;
// rows built after a refresh ask for their own values too.
TEST_F(SwitchCellTest, RowsScrolledIntoViewShowTheirCurrentValues)
{
    constexpr int kRows = 300;
    QList<Row> rows;
    for (int i = 0; i < kRows; ++i) {
        const QString id = QString::number(1000 + i);
        const QString name = QStringLiteral("Row %1").arg(i);
        if (i % 3 == 0)
            rows.append({"switch", name, id, id, ""});
        else if (i % 3 == 1)
            rows.append({"freevalue", name, id, "", "decimals=0"});
        else
            rows.append({"switch", name, id, id, "Inv,posID=" + QString::number(5000 + i)});
    }
    build(rows);
    TkavroListPage *list = stack->top()->listpage();
    TkavroStatusRouter router;
    stack->setStatusRouter(&router, {0});
    const int receivers = router.receiverCount();
    stack->RefreshValues(nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(list->rowCount(), kRows);
    const qsizetype builtAtFirst = list->cells().size();
    EXPECT_LT(builtAtFirst, 40);

    // Every row gets a value while most are not built; later rows change twice.
    const auto value = [](int i) { return (i * 7 % 5) % 2; };
    QString text;
    for (int i = 0; i < kRows; ++i)
        text += QStringLiteral("S %1 I %2\r\n").arg(1000 + i).arg(i >= 150 ? 1 - value(i) : 0);
    router.processStatusData(text);
    text.clear();
    for (int i = 150; i < kRows; ++i) {
        text += QStringLiteral("S %1 I %2\r\n").arg(1000 + i).arg(value(i));
        if (i % 3 == 2)
            text += QStringLiteral("S %1 I 40\r\n").arg(5000 + i);
    }
    for (int i = 0; i < 150; ++i)
        text += QStringLiteral("S %1 I %2\r\n").arg(1000 + i).arg(value(i));
    router.processStatusData(text);
    actions.asks.clear();

    // Down to the end as a user drags: the page grows as rows are built.
    QScrollBar *bar = list->verticalScrollBar();
    for (int step = 0;
         step < 1000 && (bar->value() < bar->maximum() || list->cells().size() < kRows); ++step) {
        bar->setValue(bar->value() + list->viewport()->height());
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(list->cells().size(), kRows);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Nothing is left below the last row.
    const TkavroBaseCell *last = list->cells().last();
    EXPECT_EQ(last->geometry().bottom() + 1, list->content()->height());
    EXPECT_EQ(router.receiverCount(), receivers);
    // The rows built after the refresh asked for their values themselves.
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("1299/0")));
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("5299/1")));
    EXPECT_FALSE(actions.asks.contains(QStringLiteral("1000/0")));

    // A line after the build reaches the built cell.
    router.processStatusData(QStringLiteral("S 1299 I %1\r\n").arg(1 - value(299)));

    bar->setValue(0);
    QCoreApplication::processEvents();
    int previousBottom = -1;
    for (int i = 0; i < kRows; ++i) {
        TkavroBaseCell *cell = list->cells().at(i);
        ASSERT_EQ(cell->leftLabel()->text(), QStringLiteral("Row %1").arg(i));
        EXPECT_EQ(cell->y(), previousBottom + 1) << i;
        previousBottom = cell->geometry().bottom();
        const int want = i == 299 ? 1 - value(i) : value(i);
        if (i % 3 == 1) {
            EXPECT_EQ(cell->rightLabel()->text(), QString::number(want)) << i;
            continue;
        }
        auto *sw = qobject_cast<TkavroSwitchCell *>(cell);
        ASSERT_NE(sw, nullptr) << i;
        EXPECT_EQ(sw->onoff(), (want == 1) != (i % 3 == 2)) << i;
        EXPECT_EQ(sw->pagecomponent()->currentIValue(), want) << i;
    }
}

TEST(SwitchCellBands, PositionBands)
{
    EXPECT_EQ(TkavroSwitchCell::positionBandFor(86), 1);
    EXPECT_EQ(TkavroSwitchCell::positionBandFor(85), 2);
    EXPECT_EQ(TkavroSwitchCell::positionBandFor(63), 2);
    EXPECT_EQ(TkavroSwitchCell::positionBandFor(62), 3);
    EXPECT_EQ(TkavroSwitchCell::positionBandFor(39), 3);
    EXPECT_EQ(TkavroSwitchCell::positionBandFor(16), 4);
    EXPECT_EQ(TkavroSwitchCell::positionBandFor(15), 5);
}

} // namespace
