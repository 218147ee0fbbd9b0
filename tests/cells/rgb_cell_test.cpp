// The device fixture reaches the cells through the page controller and list page.
#include "list_page.h"
#include "page_controller.h"

#include "cell_device_fixture.h"
#include "cells.h"
#include "color_wheel_popup.h"
#include "design.h"
#include "fake_cell_actions.h"
#include "page_component.h"
#include "pages.h"
#include "rgb_cell.h"
#include "status_cache.h"
#include "status_router.h"
#include "track_bar.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

constexpr quint32 kOrange = 0xFFFF8000;
// Points of the wheel picture: on the ring at hue 0 and hue 180, and a
// corner outside the ring.
constexpr QPoint kWheelRed(370, 200);
constexpr QPoint kWheelCyan(30, 200);
constexpr QPoint kWheelCorner(2, 2);

// Formats a colour as eight lowercase hex digits padded with zeros, so a failed comparison prints
// ARGB values that can be read byte by byte; the tests compare these strings rather than raw
// integers.
QString hex(quint32 c)
{
    return QStringLiteral("%1").arg(c, 8, 16, QLatin1Char('0'));
}

// The hook the scene editor will fill: records the picks it is given.
class SpyRGBCell : public TkavroRGBCell
{
public:
    using TkavroRGBCell::TkavroRGBCell;
    // One "r,g,b" text in decimal per call of colorPicked; the component-less test expects one
    // entry after a user pick and no new one after setToColor.
    QStringList picked;

protected:
    void colorPicked(int r, int g, int b) override
    {
        picked << QStringLiteral("%1,%2,%3").arg(r).arg(g).arg(b);
    }
};

// Press and release at the same point with no modifiers, which the row and the popup's controls
// take as a tap.
void tapWidget(QWidget *w, QPoint p)
{
    QTest::mousePress(w, Qt::LeftButton, {}, p);
    QTest::mouseRelease(w, Qt::LeftButton, {}, p);
}

// A colour row on a page of its own, or standing alone.
std::unique_ptr<TkavroPageComponent> makeRgbComponent(const QString &extra)
{
    // The component's own status group is "0", which statusIdsOf lists before any channel group;
    // extra and raw extra get the same text before Init.
    auto c = std::make_unique<TkavroPageComponent>();
    c->setCType(QStringLiteral("rgb"));
    c->setName(QStringLiteral("Strip"));
    c->setStatusgroup(QStringLiteral("0"));
    c->setExtra(extra);
    c->setExtraraw(extra);
    c->Init();
    return c;
}

// Status groups 10, 11 and 12 and send groups 1/0/1 to 1/0/3, for red, green and blue in that
// order: the St keys are listened to and the Sg keys are sent to.
const QString kAllGroups = QStringLiteral("RSt=10,GSt=11,BSt=12,RSg=1/0/1,GSg=1/0/2,BSg=1/0/3");

// Cells on a shown list page, with actions, a test clock and a popup host.
class RgbCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The status cache is a singleton, so it is cleared to keep one test's values out of the
        // next; the cell clock reads the fixture's now, which tests advance by hand to step past
        // the send gap and the status hold.
        kavro::registerCells();
        TkavroStatusCache::instance().clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        kavro::setCellClock([this] { return now; });
    }
    void TearDown() override
    {
        // The page stack was given a raw pointer to the page, so the stack goes first; the clock
        // is reset so no cell calls a lambda that captures this fixture once it is gone.
        stack.reset();
        page.reset();
        kavro::setCellClock({});
    }

    // A shown page with one colour row per extra text; the cells in order.
    // Their timers are stopped: tests run the trailing send by hand.
    QList<TkavroRGBCell *> build(const QStringList &extras)
    {
        // Each row is named "Light N", counting from one because rows.size() is read before the
        // append, with status group "0" and the extra text as its last field.
        QList<CellRow> rows;
        for (const QString &e : extras)
            rows.append({QStringLiteral("rgb"), QStringLiteral("Light %1").arg(rows.size() + 1),
                         QStringLiteral("0"), QString(), e});
        page = makeCellPage(rows);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(420, 600);
        stack->show();
        QList<TkavroRGBCell *> out;
        // Design one puts a spacer above the rows.
        for (TkavroBaseCell *cell : stack->top()->listpage()->cells()) {
            if (auto *rgb = qobject_cast<TkavroRGBCell *>(cell)) {
                // With the 250 ms timer stopped, a held colour goes out only when a test calls
                // onColorTimer itself after moving now.
                rgb->colorTimer()->stop();
                out << rgb;
            }
        }
        return out;
    }
    // Gives nullptr when the page holds no colour row, since value(0) on an empty list returns a
    // default.
    TkavroRGBCell *buildOne(const QString &extra) { return build({extra}).value(0); }

    // A tap on the row; the popup it opened.
    TColorWheelPopupForm *tap(TkavroRGBCell *cell)
    {
        // x = 20 lies on the row's left side, halfway down; existing() returns the popup the tap
        // opened, or nullptr if none was made.
        tapWidget(cell, QPoint(20, cell->height() / 2));
        return TColorWheelPopupForm::existing();
    }
    // The user makes a colour in the popup.
    void userPicks(quint32 c) { TColorWheelPopupForm::existing()->SetcurrentColor(c); }
    void status(TkavroRGBCell *cell, const char *group, const QString &value)
    {
        // Feeds one status value with type "I" for one group, as the router does after parsing a
        // line "S <group> I <value>".
        cell->processStatusString(QLatin1String(group), value, QStringLiteral("I"));
    }

    // Milliseconds as the cells see them through the injected clock.
    qint64 now = 1000000;
    QStringList log;
    FakeCellActions actions{&log};
    // Records what the cells ask it to show: shown holds the content widget on display and log its
    // calls, so tests see whether the popup opened or closed.
    FakeCellPopupHost host;
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
};

// ---- the row ---------------------------------------------------------------------------

TEST_F(RgbCellTest, ShowsTheStoredChannelsAndListensToTheChannelStatusGroups)
{
    // rgbtype=4 chooses the saturation and brightness mode, which popupExt reports as 4.
    auto pc = makeRgbComponent(kAllGroups + QStringLiteral(",rgbtype=4"));
    pc->setCurrentIValue(0x110); // only the low byte counts
    pc->setCurrentIValue2(0x20);
    pc->setCurrentIValue3(0x30);
    // Made outside build, so its timer is not stopped and can be seen active at 250 ms.
    TkavroRGBCell cell(nullptr, pc.get());
    // The cell reads its channel groups from the text Setextra is given.
    cell.Setextra(pc->extra());

    // Each slot gives one byte: 0x110 keeps 0x10 for red, so the colour is opaque 0x102030.
    EXPECT_EQ(hex(cell.color()), hex(0xFF102030));
    EXPECT_EQ(cell.colorR()->fill(), cell.color());
    // Classic look: the dot is the right box.
    EXPECT_EQ(cell.rightBox(), cell.colorC());
    EXPECT_TRUE(cell.colorTimer()->isActive());
    EXPECT_EQ(cell.colorTimer()->interval(), 250);

    // The component's group "0" first, then the channels' status groups in red, green, blue order;
    // send groups are not listened to, as the partial case shows.
    const QStringList ids = TkavroRGBCell::statusIdsOf(pc.get());
    EXPECT_EQ(ids, (QStringList{"0", "10", "11", "12"}));
    EXPECT_EQ(cell.statusIds(), ids);
    // Index 1 is green.
    EXPECT_EQ(cell.sendGroup(1), QStringLiteral("1/0/2"));
    EXPECT_EQ(cell.popupExt(), 4);

    // Only the groups present are listened to.
    auto partial = makeRgbComponent(QStringLiteral("GSt=11,RSg=1/0/1"));
    EXPECT_EQ(TkavroRGBCell::statusIdsOf(partial.get()), (QStringList{"0", "11"}));
    // A null component gives an empty list, not "0".
    EXPECT_TRUE(TkavroRGBCell::statusIdsOf(nullptr).isEmpty());
}

TEST_F(RgbCellTest, AGroupKeyThatIsGoneLeavesItsChannelWithoutAGroup)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    // Setextra replaces all keys: afterwards only red status 20 and blue send 2/0/3 remain, and
    // every other group reads empty.
    cell->Setextra(QStringLiteral("rst=20,BSg=2/0/3"));
    // The keys are read without regard to case.
    EXPECT_EQ(cell->statusGroup(0), QStringLiteral("20"));
    EXPECT_TRUE(cell->statusGroup(1).isEmpty());
    EXPECT_TRUE(cell->statusGroup(2).isEmpty());
    EXPECT_TRUE(cell->sendGroup(0).isEmpty());
    EXPECT_TRUE(cell->sendGroup(1).isEmpty());
    EXPECT_EQ(cell->sendGroup(2), QStringLiteral("2/0/3"));
}

TEST_F(RgbCellTest, RefreshAsksForEachChannelWithItsTag)
{
    TkavroRGBCell *cell = buildOne(QStringLiteral("RSt=10,BSt=12"));
    // Cleared first so only the asks made by RefreshValues are compared.
    actions.asks.clear();
    cell->RefreshValues();
    // Each ask is group/channel index, red 0 and blue 2; green has no status group and is not
    // asked for.
    EXPECT_EQ(actions.asks, (QStringList{"10/0", "12/2"}));
}

// ---- sending ---------------------------------------------------------------------------

struct SendCase
{
    // The row's extra text and the lines the fake actions must record after one pick of kOrange.
    const char *extra;
    QStringList sends;
};

class RgbSendTest : public RgbCellTest, public ::testing::WithParamInterface<SendCase>
{
};

TEST_P(RgbSendTest, APickSendsOneBatchForTheChannelsWithASendGroup)
{
    TkavroRGBCell *cell = buildOne(QLatin1String(GetParam().extra));
    now += 600;
    ASSERT_NE(tap(cell), nullptr);
    userPicks(kOrange);
    // Only channels with a send group appear, in red, green, blue order and wrapped in one multi
    // begin/end batch; "5.010" goes with every value.
    EXPECT_EQ(actions.sends(), GetParam().sends);
    // With no send group nothing is sent, so there is no sender to compare.
    if (!GetParam().sends.isEmpty()) {
        EXPECT_EQ(actions.lastSender, cell);
    }
    // The row shows the pick even when nothing is sent.
    EXPECT_EQ(hex(cell->color()), hex(kOrange));
    // The slots hold what is shown.
    TkavroPageComponent *pc = cell->pagecomponent();
    EXPECT_EQ(pc->currentIValue(), 255);
    EXPECT_EQ(pc->currentIValue2(), 128);
    EXPECT_EQ(pc->currentIValue3(), 0);
}

// The third case lists blue before red in the extra yet expects red first, so the order follows
// the channels, not the keys; the last case has only a status group and expects no lines.
INSTANTIATE_TEST_SUITE_P(
    Channels, RgbSendTest,
    ::testing::Values(SendCase{"RSg=1/0/1,GSg=1/0/2,BSg=1/0/3",
                               {"multi begin", "send 1/0/1 5.010 255", "send 1/0/2 5.010 128",
                                "send 1/0/3 5.010 0", "multi end"}},
                      SendCase{"GSg=1/0/2", {"multi begin", "send 1/0/2 5.010 128", "multi end"}},
                      SendCase{"BSg=1/0/3,RSg=1/0/1",
                               {"multi begin", "send 1/0/1 5.010 255", "send 1/0/3 5.010 0",
                                "multi end"}},
                      SendCase{"RSt=10", {}}));

TEST_F(RgbCellTest, TwoPicksCloseTogetherSendTheSecondOnceByTheTimer)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    now += 600;
    tap(cell);
    // The first pick after the row was made goes out at once.
    userPicks(0xFF0A0B0C);
    now += 300;
    // Only 300 ms after the first send, so this pick is held for the timer.
    userPicks(0xFF141516);
    const QStringList first{"multi begin", "send 1/0/1 5.010 10", "send 1/0/2 5.010 11",
                            "send 1/0/3 5.010 12", "multi end"};
    EXPECT_EQ(actions.sends(), first);

    // 400 ms after the first send: still held back.
    now += 100;
    // Called by hand, with no sender, because build stopped the timer.
    cell->onColorTimer(nullptr);
    EXPECT_EQ(actions.sends(), first);

    // Now 501 ms after the first send, so the held colour goes out; the gap thus lies between 400
    // and 501 ms.
    now += 101;
    cell->onColorTimer(nullptr);
    const QStringList second{"multi begin", "send 1/0/1 5.010 20", "send 1/0/2 5.010 21",
                             "send 1/0/3 5.010 22", "multi end"};
    EXPECT_EQ(actions.sends(), first + second);

    // Once sent, nothing stays pending: four more ticks 600 ms apart add no lines.
    for (int i = 0; i < 4; ++i) {
        now += 600;
        cell->onColorTimer(nullptr);
    }
    EXPECT_EQ(actions.sends(), first + second);
}

TEST_F(RgbCellTest, ANewRowSendsItsFirstPickAtOnceAndHearsItsFirstValues)
{
    // Nothing was sent from a row just made: nothing holds its first pick
    // back, nor the answers to its first refresh.
    TkavroRGBCell *cell = buildOne(QStringLiteral("RSt=10,GSg=1/0/2"));
    // Tag 0 is red; the value is shown at once because no send has started a hold.
    cell->setValue(QStringLiteral("10"), QString(), QStringLiteral("200"), 0);
    // Red is bits 16 to 23 of the ARGB value.
    EXPECT_EQ(cell->color() >> 16 & 0xFF, 200u);
    // No clock step is made before this first pick.
    tap(cell);
    userPicks(kOrange);
    EXPECT_EQ(actions.sends(), (QStringList{"multi begin", "send 1/0/2 5.010 128", "multi end"}));
}

TEST_F(RgbCellTest, TheTimerSendsNothingForAHiddenRow)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    tap(cell);
    userPicks(kOrange);
    now += 100;
    // Only 100 ms after the first send, so held; the five lines are the first batch alone.
    userPicks(0xFF102030);
    ASSERT_EQ(actions.sends().size(), 5);
    // While the stack is hidden the tick keeps the held colour rather than sending it, even 1000
    // ms later.
    stack->hide();
    now += 1000;
    cell->onColorTimer(nullptr);
    EXPECT_EQ(actions.sends().size(), 5);
    stack->show();
    // Shown again, the same tick sends the held colour as a second five-line batch.
    cell->onColorTimer(nullptr);
    EXPECT_EQ(actions.sends().size(), 10);
}

// ---- device values ---------------------------------------------------------------------

struct HoldCase
{
    // Time from the user's send to the status line, the colour then shown and the red slot's
    // value.
    qint64 afterSendMs;
    quint32 shown;
    int slot;
};

class RgbStatusHoldTest : public RgbCellTest, public ::testing::WithParamInterface<HoldCase>
{
};

TEST_P(RgbStatusHoldTest, TheDeviceValueIsHeldBackForASecondAfterTheUsersSend)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    now += 600;
    tap(cell);
    userPicks(kOrange);
    ASSERT_EQ(actions.sends().size(), 5);
    now += GetParam().afterSendMs;
    // Red 7 on group 10.
    status(cell, "10", QStringLiteral("7"));
    EXPECT_EQ(hex(cell->color()), hex(GetParam().shown));
    EXPECT_EQ(cell->pagecomponent()->currentIValue(), GetParam().slot);
    // A device value is never sent back.
    now += 5000;
    // Five seconds later a tick still adds no lines.
    cell->onColorTimer(nullptr);
    EXPECT_EQ(actions.sends().size(), 5);
}

// At 800 and 1000 ms after the send the device's red 7 is dropped and orange stays, so the hold
// includes 1000 ms itself; at 1200 it is taken, giving 0xFF078000.
INSTANTIATE_TEST_SUITE_P(Times, RgbStatusHoldTest,
                         ::testing::Values(HoldCase{800, kOrange, 255},
                                           HoldCase{1000, kOrange, 255},
                                           HoldCase{1200, 0xFF078000, 7}));

struct ValueCase
{
    const char *value;
    quint32 shown;
    int slot;
};

class RgbStatusValueTest : public RgbCellTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(RgbStatusValueTest, ARedValueIsClampedToAByteAndANonNumberIsIgnored)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    // Slot and shown red both start at 99 (0x63), so an ignored value leaves 99 in both.
    cell->pagecomponent()->setCurrentIValue(99);
    cell->setToColor(0xFF636465);
    now += 2000;
    status(cell, "10", QLatin1String(GetParam().value));
    EXPECT_EQ(hex(cell->color()), hex(GetParam().shown));
    EXPECT_EQ(cell->pagecomponent()->currentIValue(), GetParam().slot);
}

// 17 is taken as is; 300 and -5 are clamped to 255 and 0; "abc", "12.5" and the empty string are
// not whole numbers and leave red at 99.
INSTANTIATE_TEST_SUITE_P(
    Values, RgbStatusValueTest,
    ::testing::Values(ValueCase{"17", 0xFF116465, 17}, ValueCase{"300", 0xFFFF6465, 255},
                      ValueCase{"-5", 0xFF006465, 0}, ValueCase{"abc", 0xFF636465, 99},
                      ValueCase{"12.5", 0xFF636465, 99}, ValueCase{"", 0xFF636465, 99}));

TEST_F(RgbCellTest, ANonNumberEndsTheLineForTheChannelsThatFollow)
{
    // Red and green share a status group.
    TkavroRGBCell *cell = buildOne(QStringLiteral("RSt=10,GSt=10,BSt=12"));
    cell->setToColor(0xFF010203);
    now += 2000;
    // The non-number is dropped for both channels on group 10.
    status(cell, "10", QStringLiteral("x"));
    EXPECT_EQ(hex(cell->color()), hex(0xFF010203));
    // 40 (0x28) goes to red and green alike, since both listen to group 10.
    status(cell, "10", QStringLiteral("40"));
    EXPECT_EQ(hex(cell->color()), hex(0xFF282803));
    status(cell, "12", QStringLiteral("50"));
    EXPECT_EQ(hex(cell->color()), hex(0xFF282832));
    // No channel listens to group 13.
    status(cell, "13", QStringLiteral("60"));
    EXPECT_EQ(hex(cell->color()), hex(0xFF282832));
}

TEST_F(RgbCellTest, AnswersToRefreshChooseTheChannelByTag)
{
    TkavroRGBCell *cell = buildOne(QStringLiteral("RSt=10,BSt=12"));
    cell->setToColor(0xFF000000);
    now += 2000;
    // The last argument is the channel tag, as in the refresh asks: 2 is blue.
    cell->setValue(QStringLiteral("12"), QStringLiteral("5.010"), QStringLiteral("200"), 2);
    // 256 is clamped to 255 for red.
    cell->setValue(QStringLiteral("10"), QStringLiteral("5.010"), QStringLiteral("256"), 0);
    // Green has no status group.
    cell->setValue(QStringLiteral("11"), QStringLiteral("5.010"), QStringLiteral("9"), 1);
    // 0xC8 is blue 200; green stays 0 because its tag 1 has no status group to match.
    EXPECT_EQ(hex(cell->color()), hex(0xFFFF00C8));
    EXPECT_EQ(cell->pagecomponent()->currentIValue3(), 200);
    // Answers to a refresh are shown and stored but not sent.
    EXPECT_TRUE(actions.sends().isEmpty());
}

TEST_F(RgbCellTest, StatusLinesReachTheRowThroughTheRouter)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    TkavroStatusRouter router;
    // The router gets the stack under id 0; it splits the text at CRLF and parses each "S <group>
    // I <value>" line, and the row listening to that group takes the value.
    stack->setStatusRouter(&router, {0});
    now += 2000;
    router.processStatusData(QStringLiteral("S 10 I 1\r\nS 11 I 2\r\nS 12 I 3\r\n"));
    EXPECT_EQ(hex(cell->color()), hex(0xFF010203));
}

// ---- opening the popup -----------------------------------------------------------------

struct ModeCase
{
    const char *extra;
    // The popup's SelectType expected for the row's rgbtype.
    int selectType;
};

class RgbPopupModeTest : public RgbCellTest, public ::testing::WithParamInterface<ModeCase>
{
};

TEST_P(RgbPopupModeTest, TheRowOpensThePopupInTheModeOfItsSetting)
{
    TkavroRGBCell *cell = buildOne(QLatin1String(GetParam().extra));
    // The popup must open with the row's colour.
    cell->setToColor(kOrange);
    TColorWheelPopupForm *popup = tap(cell);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->SelectType, GetParam().selectType);
    // The host shows the popup's content widget, and the popup points back to the row that opened
    // it.
    EXPECT_EQ(host.shown.data(), popup->content());
    EXPECT_EQ(popup->parentCell.data(), cell);
    EXPECT_FALSE(popup->DesignOne);
    EXPECT_EQ(hex(popup->currentColor()), hex(kOrange));
    // SelectType 1 is the wheel, 2 the sliders and 3 saturation and brightness.
    const bool wheel = GetParam().selectType == 1;
    const bool sliders = GetParam().selectType == 2;
    const bool satBri = GetParam().selectType == 3;
    // The square shows only with the wheel; red, blue and dot 0 only with sliders; green, which is
    // saturation in mode 3, hides only with the wheel; alpha shows only in mode 3; dot 3 never
    // shows.
    EXPECT_EQ(popup->colorQuad()->isVisibleTo(popup), wheel);
    EXPECT_EQ(popup->redSlider()->isVisibleTo(popup), sliders);
    EXPECT_EQ(popup->blueSlider()->isVisibleTo(popup), sliders);
    EXPECT_EQ(popup->dot(0)->isVisibleTo(popup), sliders);
    EXPECT_EQ(popup->greenSlider()->isVisibleTo(popup), !wheel);
    EXPECT_EQ(popup->alphaSlider()->isVisibleTo(popup), satBri);
    EXPECT_FALSE(popup->dot(3)->isVisibleTo(popup));
    EXPECT_TRUE(popup->wheelImage()->isVisibleTo(popup));
    // The selected mode's disc is blue, the others white.
    const int selected = wheel ? 0 : (satBri ? 1 : 2);
    // Classic mode buttons are in row 1, ordered wheel, saturation and brightness, sliders, so
    // index 1 is mode 3 and index 2 mode 2.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(hex(popup->modeButton(1, i)->plateColor()),
                  hex(i == selected ? TColorWheelPopupForm::kSelectedDisc : 0xFFFFFFFF));
    EXPECT_TRUE(actions.sends().isEmpty());
}

// rgbtype 3 maps to sliders and 4 to saturation and brightness; 2, 7 and a missing rgbtype all
// give the wheel.
INSTANTIATE_TEST_SUITE_P(Settings, RgbPopupModeTest,
                         ::testing::Values(ModeCase{"rgbtype=3", 2}, ModeCase{"rgbtype=4", 3},
                                           ModeCase{"rgbtype=2", 1}, ModeCase{"rgbtype=7", 1},
                                           ModeCase{"RSg=1/0/1", 1}));

TEST_F(RgbCellTest, WithoutAPopupServiceTheRowOpensNothing)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    // Clears the popup service, so the row has no host to show the popup in.
    kavro::setCellPopupService({});
    TColorWheelPopupForm *popup = tap(cell);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(host.log.isEmpty());
    // The popup is still made, but it stays hidden and has no parent.
    EXPECT_FALSE(popup->content()->isVisible());
    EXPECT_EQ(popup->parent(), nullptr);
    // Made without a window, it would outlive this test's host.
    delete popup;
}

TEST_F(RgbCellTest, DesignOneShowsTheSquareAndOpensTheDesignPopup)
{
    auto &design = kavro::TkavroDesign::instance();
    design.setDesign(kavro::kDesignOne, 2, false, false);
    TkavroRGBCell *cell = buildOne(kAllGroups + QStringLiteral(",rgbtype=4"));
    // In design one the square on the right replaces the round dot; its side is 50 scaled by SF
    // and rounded.
    EXPECT_EQ(cell->rightBox(), cell->colorR());
    EXPECT_FALSE(cell->colorC()->isVisibleTo(cell));
    EXPECT_EQ(cell->colorR()->shapeRect().size(),
              QSize(int(50 * cell->SF() + 0.5), int(50 * cell->SF() + 0.5)));
    TColorWheelPopupForm *popup = tap(cell);
    // Set back to classic before the first ASSERT, so a failed assertion cannot leave design one
    // in force for later tests.
    design.setDesign(kavro::kDesignClassic, 0, false, false);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->DesignOne);
    EXPECT_EQ(popup->content()->property("popupPreferredSize").toSize(), QSize(497, 635));
    EXPECT_TRUE(popup->designButtons()->isVisibleTo(popup));
    EXPECT_FALSE(popup->classicButtons()->isVisibleTo(popup));
    // The selected mode's button is larger and higher.
    EXPECT_EQ(popup->modeButton(2, 1)->geometry(), QRect(150, 0, 100, 100));
    EXPECT_EQ(popup->modeButton(2, 0)->geometry(), QRect(0, 10, 80, 80));
    EXPECT_EQ(popup->modeButton(2, 2)->geometry(), QRect(320, 10, 80, 80));
    // In mode 3 the two visible sliders take design one's style names.
    EXPECT_EQ(popup->alphaSlider()->styleLookup(), QStringLiteral("trackbarstyleD01C02"));
    EXPECT_EQ(popup->greenSlider()->styleLookup(), QStringLiteral("trackbarstyleD01Sat"));
}

// ---- what the program sets never counts as a pick --------------------------------------

TEST_F(RgbCellTest, NothingTheProgramSetsReachesTheCallbackOrTheDevice)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    now += 2000;
    TColorWheelPopupForm *popup = tap(cell);
    ASSERT_NE(popup, nullptr);
    int picks = 0;
    // Any call from the steps below would count as a pick.
    popup->onColorPick = [&](quint32) { ++picks; };
    popup->SetColor(0xFF000000);
    for (int st : {2, 3, 1, 3, 2})
        popup->setSelectionType(st);
    popup->DelaySliderReset();
    popup->InitDelayed();
    popup->FormShow();
    popup->SetColor(0xFF123456);
    // SetColor, mode changes, the slider reset, the delayed init and showing the form all leave
    // onColorPick uncalled, though SetColor still sets currentColor.
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(hex(popup->currentColor()), hex(0xFF123456));

    // A device value and a setToColor, then a tick well past the gap, still send nothing.
    status(cell, "10", QStringLiteral("1"));
    cell->setToColor(0xFF445566);
    now += 2000;
    cell->onColorTimer(nullptr);
    EXPECT_TRUE(actions.sends().isEmpty());
}

// ---- the popup's controls --------------------------------------------------------------

TEST_F(RgbCellTest, AWheelTapTakesTheHueUnderThePointerInEachMode)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    now += 600;
    TColorWheelPopupForm *popup = tap(cell);
    ASSERT_NE(popup, nullptr);
    QList<quint32> picks;
    // Replaces the row's callback, so these picks are recorded but not sent.
    popup->onColorPick = [&](quint32 c) { picks << c; };

    // A tap on the ring at hue 0 picks pure red in wheel mode; the colour box and the ring marker
    // follow it.
    tapWidget(popup->wheelImage(), kWheelRed);
    EXPECT_EQ(picks, (QList<quint32>{0xFFFF0000}));
    EXPECT_EQ(hex(popup->colorBox()), hex(0xFFFF0000));
    EXPECT_EQ(hex(popup->ringCircle()->fill()), hex(0xFFFF0000));

    // Sliders: they take the picture's bytes.
    tapWidget(popup->modeButton(1, 2), QPoint(25, 25));
    ASSERT_EQ(popup->SelectType, 2);
    // In slider mode the wheel's pixel sets the three sliders directly.
    tapWidget(popup->wheelImage(), kWheelCyan);
    EXPECT_EQ(picks, (QList<quint32>{0xFFFF0000, 0xFF00FFFF}));
    EXPECT_EQ(popup->redSlider()->value(), 0);
    EXPECT_EQ(popup->greenSlider()->value(), 255);
    EXPECT_EQ(popup->blueSlider()->value(), 255);

    // Saturation and brightness: the picture gives the base colour.
    popup->SetColor(0xFF808080);
    tapWidget(popup->modeButton(1, 1), QPoint(25, 25));
    ASSERT_EQ(popup->SelectType, 3);
    // Grey has no spread between its channels, so saturation (green slider) is 0, and brightness
    // (alpha slider) is its largest channel, 128.
    EXPECT_EQ(popup->greenSlider()->value(), 0);
    EXPECT_EQ(popup->alphaSlider()->value(), 128);
    popup->greenSlider()->setValue(255);
    // With saturation at 255 and brightness still 128, red from the wheel becomes the base colour
    // and the pick is red scaled to 128: 0xFF800000.
    tapWidget(popup->wheelImage(), kWheelRed);
    EXPECT_EQ(hex(popup->baseColor()), hex(0xFFFF0000));
    EXPECT_EQ(hex(picks.last()), hex(0xFF800000));
}

TEST_F(RgbCellTest, ATapOnATransparentCornerOfTheWheelChangesNothing)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    cell->setToColor(kOrange);
    now += 600;
    TColorWheelPopupForm *popup = tap(cell);
    ASSERT_NE(popup, nullptr);
    for (int st : {1, 2, 3}) {
        popup->setSelectionType(st);
        // kWheelCorner is transparent in the picture.
        tapWidget(popup->wheelImage(), kWheelCorner);
        // Outside the picture too.
        popup->ColorWheelImageMouseUp(nullptr, Qt::LeftButton, {}, 400.4, 10);
        EXPECT_EQ(hex(popup->currentColor()), hex(kOrange));
    }
    EXPECT_EQ(hex(cell->color()), hex(kOrange));
    EXPECT_TRUE(actions.sends().isEmpty());
}

TEST_F(RgbCellTest, DraggingInTheSquarePicksSaturationAndLightness)
{
    TkavroRGBCell *cell = buildOne(kAllGroups);
    now += 600;
    TColorWheelPopupForm *popup = tap(cell);
    ASSERT_NE(popup, nullptr);
    // Sets the hue to red first.
    tapWidget(popup->wheelImage(), kWheelRed);
    TkavroColorQuad *quad = popup->colorQuad();
    QList<quint32> picks;
    // The row's own callback is kept and called after recording, so the row still takes each pick.
    const TColorWheelPopupForm::SCSProc cellPick = popup->onColorPick;
    popup->onColorPick = [&picks, cellPick](quint32 c) {
        picks << c;
        cellPick(c);
    };

    // Top right is white, bottom left black; between them the hue shows.
    QTest::mousePress(quad, Qt::LeftButton, {}, quad->pointFor(1, 1));
    QTest::mouseMove(quad, quad->pointFor(1, 0.5));
    QTest::mouseMove(quad, quad->pointFor(0, 0));
    QTest::mouseRelease(quad, Qt::LeftButton, {}, quad->pointFor(0, 0));
    // Four mouse events yield three picks.
    ASSERT_EQ(picks.size(), 3);
    EXPECT_EQ(hex(picks.at(0)), hex(0xFFFFFFFF));
    // Halfway down the right edge the full red hue shows: red high, green and blue equal and near
    // zero.
    const QColor mid = QColor::fromRgba(picks.at(1));
    EXPECT_GT(mid.red(), 240);
    EXPECT_LT(mid.green(), 10);
    EXPECT_EQ(mid.green(), mid.blue());
    EXPECT_EQ(hex(picks.at(2)), hex(0xFF000000));
    EXPECT_EQ(hex(cell->color()), hex(0xFF000000));
}

TEST_F(RgbCellTest, MovingASliderInSliderModeSendsTheNewColour)
{
    // rgbtype=3 opens in slider mode, starting from black.
    TkavroRGBCell *cell = buildOne(kAllGroups + QStringLiteral(",rgbtype=3"));
    cell->setToColor(0xFF000000);
    now += 600;
    TColorWheelPopupForm *popup = tap(cell);
    ASSERT_NE(popup, nullptr);
    TkavroTrackBar *blue = popup->blueSlider();
    // pointFor(255) is where the blue slider reads 255.
    tapWidget(blue, blue->pointFor(255));
    EXPECT_EQ(blue->value(), 255);
    EXPECT_EQ(hex(cell->color()), hex(0xFF0000FF));
    // Dot 2 is pure blue with the blue value as its opacity, here 0xFF.
    EXPECT_EQ(hex(popup->dot(2)->fill()), hex(0xFF0000FF));
    EXPECT_EQ(actions.sends(),
              (QStringList{"multi begin", "send 1/0/1 5.010 0", "send 1/0/2 5.010 0",
                           "send 1/0/3 5.010 255", "multi end"}));
}

TEST_F(RgbCellTest, BrightnessInSaturationModeDimsTheColour)
{
    // Orange has spread 255 - 0 = 255 and largest channel 255, so both sliders start at 255.
    TkavroRGBCell *cell = buildOne(kAllGroups + QStringLiteral(",rgbtype=4"));
    cell->setToColor(kOrange);
    now += 600;
    TColorWheelPopupForm *popup = tap(cell);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->greenSlider()->value(), 255);
    EXPECT_EQ(popup->alphaSlider()->value(), 255);
    TkavroTrackBar *bri = popup->alphaSlider();
    // Brightness 128 scales each channel by 128/255: 255 gives 128, 128 gives 64 and 0 stays 0.
    tapWidget(bri, bri->pointFor(128));
    ASSERT_EQ(bri->value(), 128);
    EXPECT_EQ(hex(cell->color()), hex(0xFF804000));
    EXPECT_EQ(actions.sends(),
              (QStringList{"multi begin", "send 1/0/1 5.010 128", "send 1/0/2 5.010 64",
                           "send 1/0/3 5.010 0", "multi end"}));
}

// ---- colour rules ----------------------------------------------------------------------

TEST(ColorWheelRules, SliderModeBuildsTheColourFromTheFourSliders)
{
    struct Case
    {
        int r, g, b, a;
        quint32 c;
    };
    // Channels are clamped to 0..255 (300 gives 0xFF, -4 gives 0) and a becomes the alpha byte;
    // 18, 52, 86 and 120 are 0x12, 0x34, 0x56 and 0x78.
    const Case cases[] = {{0, 0, 0, 0, 0x00000000},
                          {255, 0, 0, 255, 0xFFFF0000},
                          {18, 52, 86, 120, 0x78123456},
                          {0, 255, 0, 255, 0xFF00FF00},
                          {300, -4, 7, 255, 0xFFFF0007}};
    for (const Case &c : cases)
        EXPECT_EQ(hex(TColorWheelPopupForm::sliderColor(c.r, c.g, c.b, c.a)), hex(c.c))
            << c.r << "," << c.g << "," << c.b << "," << c.a;
}

TEST(ColorWheelRules, SaturationAndBrightnessFollowTheBaseColour)
{
    struct Case
    {
        quint32 base;
        double s, v;
        quint32 c;
    };
    // Brightness becomes the largest channel and saturation the spread below it, both from 0 to
    // 255: half saturation on red at 255 gives the other channels 255 - 128 = 127 (0x7F); a base
    // without hue gives the grey of the brightness.
    const Case cases[] = {
        {0xFFFF8000, 255, 255, 0xFFFF8000}, // full saturation and brightness keep the colour
        {0xFFFF8000, 255, 128, 0xFF804000}, // half brightness
        {0xFFFF8000, 0, 200, 0xFFC8C8C8},   // no saturation: grey of the brightness
        {0xFFFF8000, 0.5, 90, 0xFF5A5A5A},  // below 1 counts as none
        {0xFFFF0000, 128, 255, 0xFFFF7F7F}, // half saturation pales
        {0xFF00FF00, 255, 100, 0xFF006400}, // green keeps its place
        {0xFF3366CC, 153, 204, 0xFF3366CC}, // the base's own sliders give the base
        {0xFF808080, 200, 77, 0xFF4D4D4D},  // a grey base has no hue: the grey
        {0xFF000000, 255, 255, 0xFFFFFFFF}, // black likewise
        {0x80FF8000, 255, 255, 0xFFFF8000}, // always opaque
        {0xFFFF8000, 255, 300, 0xFFFF9600}, // limited to a byte
    };
    for (const Case &c : cases)
        EXPECT_EQ(hex(TColorWheelPopupForm::saturationBrightnessColor(c.base, c.s, c.v)), hex(c.c))
            << hex(c.base).toStdString() << " s " << c.s << " v " << c.v;

    int s = -1;
    int v = -1;
    // The inverse: s is the spread between the largest and smallest channel and v the largest, 153
    // and 204 for 0x3366CC.
    TColorWheelPopupForm::saturationBrightnessOf(0xFF3366CC, s, v);
    EXPECT_EQ(s, 0xCC - 0x33);
    EXPECT_EQ(v, 0xCC);
}

TEST(ColorWheelRules, TheDotsShowEachChannelAsOpacity)
{
    struct Case
    {
        quint32 c;
        std::array<quint32, 4> dots;
    };
    // Red, green and blue each become the alpha of a pure dot of that colour; the fourth dot is
    // white with the colour's own alpha.
    const Case cases[] = {
        {0xFF000000, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFFFFFFFF}},
        {0x80FF8040, {0xFFFF0000, 0x8000FF00, 0x400000FF, 0x80FFFFFF}},
        {0x00123456, {0x12FF0000, 0x3400FF00, 0x560000FF, 0x00FFFFFF}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TColorWheelPopupForm::dotColors(c.c), c.dots) << hex(c.c).toStdString();
}

TEST(ColorWheelRules, TheWheelIsARingOfHuesTransparentElsewhere)
{
    // A 400 by 400 picture whose ring has hue 0 at the right middle and hue 180 at the left
    // middle; the corner and the centre, where the square sits, are transparent.
    const QImage &w = TColorWheelPopupForm::wheelPicture();
    ASSERT_EQ(w.size(), QSize(400, 400));
    EXPECT_EQ(hex(w.pixel(kWheelRed)), hex(0xFFFF0000));
    EXPECT_EQ(hex(w.pixel(kWheelCyan)), hex(0xFF00FFFF));
    EXPECT_EQ(qAlpha(w.pixel(kWheelCorner)), 0);
    EXPECT_EQ(qAlpha(w.pixel(200, 200)), 0); // the square's place
    EXPECT_EQ(qAlpha(w.pixel(200, 30)), 255);
}

// ---- who the popup belongs to ----------------------------------------------------------

class RgbPopupOwnerTest : public RgbCellTest
{
protected:
    void SetUp() override
    {
        RgbCellTest::SetUp();
        // Two rows with no page around them, each with only a red status group and a red send
        // group, so a change of opener can be watched.
        pcA = makeRgbComponent(QStringLiteral("RSt=10,RSg=1/0/1"));
        pcB = makeRgbComponent(QStringLiteral("RSt=20,RSg=2/0/1"));
        a = std::make_unique<TkavroRGBCell>(nullptr, pcA.get());
        b = std::make_unique<TkavroRGBCell>(nullptr, pcB.get());
        // Setextra after construction gives the cells their channel groups.
        a->Setextra(pcA->extra());
        b->Setextra(pcB->extra());
        now += 600;
    }
    void TearDown() override
    {
        // The cells go before the base TearDown, while their components still exist.
        a.reset();
        b.reset();
        RgbCellTest::TearDown();
    }

    std::unique_ptr<TkavroPageComponent> pcA, pcB;
    std::unique_ptr<TkavroRGBCell> a, b;
};

TEST_F(RgbPopupOwnerTest, ThePopupStaysWithTheOpenerItBelongsTo)
{
    // SelectCell opens the popup for a; the argument is the sender and is null here.
    a->SelectCell(nullptr);
    TColorWheelPopupForm *popup = TColorWheelPopupForm::existing();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->parentCell.data(), a.get());
    // b takes the popup over while the host keeps showing it.
    b->SelectCell(nullptr);
    EXPECT_EQ(popup->parentCell.data(), b.get());
    EXPECT_EQ(host.shown.data(), popup->content());

    // The cell it no longer belongs to goes: nothing changes for B.
    a.reset();
    EXPECT_EQ(host.shown.data(), popup->content());
    EXPECT_EQ(popup->parentCell.data(), b.get());
    ASSERT_TRUE(bool(popup->onColorPick));
    userPicks(0xFF112233);
    EXPECT_EQ(hex(b->color()), hex(0xFF112233));
    // 0x11 is 17, sent on b's only send group.
    EXPECT_EQ(actions.sends(), (QStringList{"multi begin", "send 2/0/1 5.010 17", "multi end"}));

    // Its own opener goes: the popup closes and forgets it.
    b.reset();
    EXPECT_TRUE(host.shown.isNull());
    EXPECT_TRUE(popup->parentCell.isNull());
    EXPECT_FALSE(bool(popup->onColorPick));
    EXPECT_EQ(TColorWheelPopupForm::existing(), popup);
}

TEST_F(RgbPopupOwnerTest, AnotherOpenerKeepsThePopupWhenACellGoes)
{
    a->SelectCell(nullptr);
    TColorWheelPopupForm *popup = TColorWheelPopupForm::existing();
    ASSERT_NE(popup, nullptr);
    // A schedule editor opens it for its own colour action.
    QList<quint32> picks;
    // With a null cell the popup takes the given colour and callback instead and belongs to no
    // cell.
    ASSERT_TRUE(popup->openFor(
        nullptr, 0xFF00FF00, [&](quint32 c) { picks << c; }, false, 1));
    EXPECT_EQ(hex(popup->currentColor()), hex(0xFF00FF00));
    // a no longer owns the popup, so destroying it leaves the popup shown.
    a.reset();
    EXPECT_EQ(host.shown.data(), popup->content());
    // The wheel pick reaches only the editor's callback: nothing is sent and b keeps black.
    tapWidget(popup->wheelImage(), kWheelRed);
    EXPECT_EQ(picks, (QList<quint32>{0xFFFF0000}));
    EXPECT_TRUE(actions.sends().isEmpty());
    EXPECT_EQ(hex(b->color()), hex(0xFF000000));
}

TEST_F(RgbPopupOwnerTest, ACellWithoutAComponentShowsAndHandsOnPicksButNeverSends)
{
    // A cell made with no page component.
    SpyRGBCell entry(nullptr, nullptr);
    entry.Setextra(QStringLiteral("RSg=1/0/1,GSg=1/0/2,BSg=1/0/3,rgbtype=3"));
    entry.SelectCell(nullptr);
    TColorWheelPopupForm *popup = TColorWheelPopupForm::existing();
    ASSERT_NE(popup, nullptr);
    // rgbtype=3 still chooses slider mode.
    EXPECT_EQ(popup->SelectType, 2);
    userPicks(0xFF0A141E);
    EXPECT_EQ(hex(entry.color()), hex(0xFF0A141E));
    // colorPicked gets the bytes in decimal: 0x0A, 0x14 and 0x1E.
    EXPECT_EQ(entry.picked, QStringList{"10,20,30"});
    now += 5000;
    entry.onColorTimer(nullptr);
    entry.RefreshValues();
    // Without a component nothing is sent or asked, even though send groups are set.
    EXPECT_TRUE(actions.sends().isEmpty());
    EXPECT_TRUE(actions.asks.isEmpty());
    // Shown colours for a scene entry.
    entry.setToColor(0xFF010203);
    EXPECT_EQ(hex(entry.colorC()->fill()), hex(0xFF010203));
    // setToColor does not count as a pick.
    EXPECT_EQ(entry.picked.size(), 1);
}

// ---- end to end ------------------------------------------------------------------------

class RgbCellDeviceTest : public CellDeviceFixture
{
protected:
    void TearDown() override
    {
        // The clock is set in the test body, so it is cleared here before the fixture tears the
        // cells down.
        kavro::setCellClock({});
        CellDeviceFixture::TearDown();
    }

    qint64 now = 5000000;
    FakeCellPopupHost host;
    // Outlives the controller, which hands it the device's status text.
    TkavroStatusRouter router;
};

TEST_F(RgbCellDeviceTest, APickInThePopupReachesTheDeviceAsOneBatchAndItsValueComesBack)
{
    kavro::setCellClock([this] { return now; });
    // The fixture's build takes the same five row fields as RgbCellTest::build.
    const QList<TkavroBaseCell *> cells =
        build({{"rgb", "Strip", "0", "", "RSt=85,GSt=86,BSt=87,RSg=5/0/1,GSg=5/0/2,BSg=5/0/3"}});
    auto *cell = qobject_cast<TkavroRGBCell *>(cells.value(0));
    ASSERT_NE(cell, nullptr);
    stack->setStatusRouter(&router, {0});
    // Status text from the fake device goes through the router to the row.
    quib->onStatusText = [this](const QString &s) { router.processStatusData(s); };

    now += 600;
    // The same tap as RgbCellTest::tap.
    tapWidget(cell, QPoint(20, cell->height() / 2));
    TColorWheelPopupForm *popup = TColorWheelPopupForm::existing();
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(host.shown.data(), popup->content());
    // Cyan from the wheel: red 0, green and blue 255.
    tapWidget(popup->wheelImage(), kWheelCyan);

    ASSERT_TRUE(waitForSends(1));
    // The three channels go out as one message of pipe-separated group, type and value fields,
    // ending with END.
    EXPECT_EQ(sends(), QStringList{"group=5/0/1|eis=5.010|value=0|group=5/0/2|eis=5.010|"
                                   "value=255|group=5/0/3|eis=5.010|value=255|END"});
    EXPECT_EQ(hex(cell->color()), hex(0xFF00FFFF));

    // 1200 ms puts the device's line past the hold that began with the user's send.
    now += 1200;
    // 300 on red's group 85 is clamped to 255, which with green and blue at 255 makes the strip
    // white.
    device.pushStatus(QStringLiteral("S 85 I 300"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return cell->color() == 0xFFFFFFFF; }, 5000));
    EXPECT_EQ(cell->pagecomponent()->currentIValue(), 255);
    // The device's value is not sent back.
    EXPECT_EQ(sends().size(), 1);
}

} // namespace
