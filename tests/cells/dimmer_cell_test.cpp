/*
 * Tests the dimmer cell and the Kelvin helpers it uses. DimmerCellTest installs its own counter as
 * the cell clock, so each test moves time by adding to `clock`. Sends are recorded as text lines
 * by FakeCellActions, and shown popups by FakeCellPopupHost. The test checks the send limit,
 * status holds, level rounding, tap modes, the number field, the plus and minus buttons, and who
 * owns the shared colour temperature popup. DimmerOnDevice repeats the main path against the
 * loopback fake device, using real waits and the wire format of the requests.
 */
#include "cell_device_fixture.h"
#include "color_temp_popup.h"
#include "dimmer_cell.h"
#include "fake_cell_actions.h"
#include "list_page.h"
#include "page_controller.h"
#include "plate_button.h"
#include "text_util.h"
#include "track_bar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

using Row = CellDeviceFixture::Row;


// Drags a slider from one value to another with synthetic mouse events,
// letting the clock run between the steps.
void drag(TkavroTrackBar *s, const QList<int> &values, qint64 &clock, int stepMs)
{
    // Press, moves and release all target the slider's point for a value, so the test works in
    // levels rather than pixels. `clock` is the fixture's counter that the cell clock reads, so
    // each step of stepMs is seen by the cell before the next move.
    QTest::mousePress(s, Qt::LeftButton, {}, s->pointFor(values.first()));
    for (int k = 1; k < values.size(); ++k) {
        clock += stepMs;
        QTest::mouseMove(s, s->pointFor(values.at(k)));
    }
    QTest::mouseRelease(s, Qt::LeftButton, {}, s->pointFor(values.last()));
}

// Position 0 is the range's maximum (cold) and 100 its minimum (warm), linear in between. For
// 2000-6500, 4250 gives (6500-4250)/4500*100 = 50. Kelvin values outside the range clamp to its
// ends. A missing or inverted range falls back to 2000-6500.
TEST(KelvinConversion, PositionsAndTemperaturesWithTheirRange)
{
    // One row: the light's range, a Kelvin value and the slider position expected for it.
    struct Case
    {
        int minK, maxK;
        double kelvin;
        int position;
    };
    const Case cases[] = {
        {2000, 6500, 6500, 0},    {2000, 6500, 2000, 100}, {2000, 6500, 4250, 50},
        {2000, 6500, 1500, 100},  {2000, 6500, 9000, 0},   {2700, 6500, 2700, 100},
        {2700, 6500, 6500, 0},    {2000, 2200, 2001, 100}, // 99.5 rounds to even
        {2000, 2200, 2003, 98},                            // 98.5 rounds to even
        {0, 0, 2000, 100},        {0, 0, 6500, 0},         // no range: 2000-6500
        {6500, 2000, 2000, 100},                           // upside down: the default
    };
    // For 2000-2200, 2001 gives 199/200*100 = 99.5, which rounds to 100, and 2003 gives 98.5,
    // which rounds to 98. So halves round to the even integer.
    for (const Case &c : cases) {
        const kavro::TKelvinRange r{c.minK, c.maxK};
        EXPECT_EQ(kavro::kelvinToPosition(c.kelvin, r), c.position)
            << c.minK << "-" << c.maxK << " " << c.kelvin;
    }
    // The reverse mapping clamps positions below 0 and above 100 to the range's ends.
    const kavro::TKelvinRange r{2000, 6500};
    EXPECT_EQ(kavro::positionToKelvin(0, r), 6500);
    EXPECT_EQ(kavro::positionToKelvin(100, r), 2000);
    EXPECT_EQ(kavro::positionToKelvin(50, r), 4250);
    EXPECT_EQ(kavro::positionToKelvin(-20, r), 6500);
    EXPECT_EQ(kavro::positionToKelvin(130, r), 2000);
    // Both ways agree over the whole slider.
    for (int p = 0; p <= 100; ++p)
        EXPECT_EQ(kavro::kelvinToPosition(kavro::positionToKelvin(p, r), r), p);
    // The colour scale spans the range: its ends are the scale's ends.
    EXPECT_EQ(kavro::kelvinToColor(2700, kavro::TKelvinRange{2700, 5000}),
              kavro::kelvinToColor(2100));
    EXPECT_EQ(kavro::kelvinToColor(5000, kavro::TKelvinRange{2700, 5000}),
              kavro::kelvinToColor(6500));
}

// Cell tests without a device: actions are logged, time is injected and popups are faked.
class DimmerCellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The status cache is cleared so that levels cached by an earlier test cannot reach new
        // cells. Animations are switched off so that widgets reach their final state at once.
        kavro::registerCells();
        TkavroStatusCache::instance().clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        // The lambda captures `this`, so TearDown must uninstall it before the fixture is gone.
        kavro::setCellClock([this] { return clock; });
    }
    // The stack is destroyed before the page because it was built on `page.get()`.
    void TearDown() override
    {
        stack.reset();
        page.reset();
        kavro::setCellClock({});
    }

    // Unlike the device fixture, this stack gets no status router, so statuses only arrive through
    // direct calls.
    QList<TkavroBaseCell *> build(const QList<Row> &rows)
    {
        page = makeCellPage(rows);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(420, 600);
        stack->show();
        return stack->top()->listpage()->cells();
    }
    // Rebuilds the page with one dimmer: status id 12, send group 1/1/1. The result is null if the
    // first cell is not a dimmer.
    TkavroDimmerCell *one(const QString &extra = {})
    {
        return qobject_cast<TkavroDimmerCell *>(
            build({{"dimmer", "Lamp", "12", "1/1/1", extra}}).value(0));
    }
    void tap(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(20, 10)); }
    // Lets the 500 ms limit and the status hold pass.
    void later(int ms = 2000) { clock += ms; }

    // `log` is declared before `actions` because `actions` is built with a pointer to it, and
    // members are initialised in declaration order.
    qint64 clock = 100000;
    QStringList log;
    FakeCellActions actions{&log};
    // Each test constructs a new popup host, which installs the popup service, and its destructor
    // removes the service again.
    FakeCellPopupHost host;
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
};

// The colour temperature id joins the status ids only together with `hasColorTemp`. The static
// statusIdsOf gives the same list from the component alone.
TEST_F(DimmerCellTest, ListPageMakesADimmerWithItsStatusIds)
{
    const QList<TkavroBaseCell *> cells =
        build({{"dimmer", "Lamp", "12", "1/1/1", ""},
               {"dimmer", "White", "5", "1/3/17", "hasColorTemp=1,colorTempID=76"},
               {"dimmer", "Plain", "6", "1/3/22", "colorTempID=77"}});
    auto *lamp = qobject_cast<TkavroDimmerCell *>(cells.value(0));
    auto *white = qobject_cast<TkavroDimmerCell *>(cells.value(1));
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(lamp->leftLabel()->text(), QStringLiteral("Lamp"));
    EXPECT_EQ(lamp->statusIds(), QStringList{QStringLiteral("12")});
    EXPECT_EQ(white->statusIds(), (QStringList{QStringLiteral("5"), QStringLiteral("76")}));
    EXPECT_EQ(TkavroDimmerCell::statusIdsOf(white->pagecomponent()), white->statusIds());
    // Without "hasColorTemp" the id is not shown.
    EXPECT_EQ(cells.value(2)->statusIds(), QStringList{QStringLiteral("6")});
    // By default a colour temperature dimmer shows a dot, not a second slider.
    EXPECT_TRUE(lamp->slider()->isVisible());
    EXPECT_TRUE(white->ctDot()->isVisible());
    EXPECT_FALSE(white->sliderCT()->isVisible());
}

TEST_F(DimmerCellTest, DragSendsAtMostOneLevelPerHalfSecondAndTheLastOneAfterwards)
{
    TkavroDimmerCell *d = one();
    ASSERT_NE(d, nullptr);
    // Moves past the send limit that starts with the cell, so the press is sent at once.
    later();
    // Ten steps of 100 ms: 0.9 s of dragging.
    drag(d->slider(), {10, 20, 30, 40, 50, 60, 70, 80, 90, 95}, clock, 100);
    // The press sends 10 at time T. The move to 60 comes at T+500 and is held. The move to 70 at
    // T+600 is sent, so the gap must exceed 500 ms. The moves to 80, 90 and 95 are held again.
    EXPECT_EQ(actions.sends(), (QStringList{QStringLiteral("send 1/1/1 5.001 10"),
                                            QStringLiteral("send 1/1/1 5.001 70")}));
    EXPECT_EQ(actions.lastSender, d);
    // The stored level follows the drag even when no send goes out.
    EXPECT_DOUBLE_EQ(d->pagecomponent()->currentFValue(), 95);
    // The timer holds the last level until 500 ms have passed since the
    // last send...
    d->onSliderTimer();
    clock += 200;
    d->onSliderTimer();
    EXPECT_EQ(actions.sends().size(), 2);
    // ...and then sends it once.
    clock += 50;
    d->onSliderTimer();
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 1/1/1 5.001 95"));
    // Once the held level is sent, later timer ticks have nothing left to send.
    later();
    d->onSliderTimer();
    EXPECT_EQ(actions.sends().size(), 3);
}

// After a send, statuses for the level are ignored for one second.
TEST_F(DimmerCellTest, StatusesWithinOneSecondOfASendDoNotMoveTheSlider)
{
    TkavroDimmerCell *d = one();
    later();
    drag(d->slider(), {30}, clock, 0);
    ASSERT_EQ(actions.sends(), QStringList{QStringLiteral("send 1/1/1 5.001 30")});
    // 800 ms after the send, so status 10 is dropped.
    clock += 800;
    d->processStatusString(QStringLiteral("12"), QStringLiteral("10"), QStringLiteral("F"));
    EXPECT_EQ(d->slider()->value(), 30);
    // At 1200 ms the status is accepted. The comma is read as a decimal point, and 42.6 shows as
    // 43.
    clock += 400;
    d->processStatusString(QStringLiteral("12"), QStringLiteral("42,6"), QStringLiteral("F"));
    EXPECT_EQ(d->slider()->value(), 43);
    EXPECT_DOUBLE_EQ(d->pagecomponent()->currentFValue(), 42.6);
    EXPECT_EQ(d->valueEdit()->text(), QStringLiteral("43"));
    // The program's own moves are never sent, not even by the timer.
    later();
    d->onSliderTimer();
    EXPECT_EQ(actions.sends().size(), 1);
}

// The slider and field show the level rounded half to even, while the component keeps the exact
// value. Blanks around the number are ignored.
TEST_F(DimmerCellTest, LevelsFromTheDeviceRoundHalvesToEven)
{
    TkavroDimmerCell *d = one();
    const struct
    {
        const char *status;
        int slider;
        double stored;
    } cases[] = {{"0", 0, 0},         {"100", 100, 100},   {"42,6", 43, 42.6},
                 {"42.5", 42, 42.5},  {"43.5", 44, 43.5},  {" 7 ", 7, 7},
                 {"99.5", 100, 99.5}, {"0.4", 0, 0.4}};
    for (const auto &c : cases) {
        d->processStatusString(QStringLiteral("12"), QLatin1String(c.status), QStringLiteral("F"));
        EXPECT_EQ(d->slider()->value(), c.slider) << c.status;
        EXPECT_DOUBLE_EQ(d->pagecomponent()->currentFValue(), c.stored) << c.status;
        EXPECT_EQ(d->valueEdit()->text(), QString::number(c.slider)) << c.status;
    }
    EXPECT_TRUE(actions.sends().isEmpty());
}

// Empty, non-numeric, out-of-range, NaN and overflowing values are all rejected without touching
// the stored level.
TEST_F(DimmerCellTest, BadStatusesKeepTheShownLevel)
{
    TkavroDimmerCell *d = one();
    later();
    d->processStatusString(QStringLiteral("12"), QStringLiteral("40"), QStringLiteral("F"));
    ASSERT_EQ(d->slider()->value(), 40);
    for (const char *bad : {"", " ", "abc", "150", "-3", "nan", "1e999"}) {
        d->processStatusString(QStringLiteral("12"), QLatin1String(bad), QStringLiteral("F"));
        EXPECT_EQ(d->slider()->value(), 40) << bad;
        EXPECT_DOUBLE_EQ(d->pagecomponent()->currentFValue(), 40) << bad;
    }
    // Another id does not reach the level either.
    d->setValue(QStringLiteral("13"), QString(), QStringLiteral("70"), 0);
    EXPECT_EQ(d->slider()->value(), 40);
    // Answers to refreshes arrive through setValue.
    d->setValue(QStringLiteral("12"), QString(), QStringLiteral("70"), 0);
    EXPECT_EQ(d->slider()->value(), 70);
    EXPECT_TRUE(actions.sends().isEmpty());
}

// The stack is hidden, so the cell is not visible while the values arrive.
TEST_F(DimmerCellTest, ARowOffScreenKeepsUpWithTheDevice)
{
    // A page under another one, or a row just made: what the device says
    // is shown when the row appears, not the level from before.
    TkavroDimmerCell *d = one(QStringLiteral("hasColorTemp=1,colorTempID=76"));
    stack->hide();
    d->setValue(QStringLiteral("12"), QString(), QStringLiteral("35"), 0);
    // `I` is the kind used for temperature statuses here, `F` for levels.
    d->processStatusString(QStringLiteral("76"), QStringLiteral("2000"), QStringLiteral("I"));
    stack->show();
    EXPECT_EQ(d->slider()->value(), 35);
    EXPECT_EQ(d->colorTemperature(), 2000);
    EXPECT_TRUE(actions.sends().isEmpty());
}

// By default a level above 50 switches off and a level of 50 or less switches to 100. `onlyoff`
// always sends 0, even when the light is already at 0. `noonoff` and `RO` send nothing. A bit
// group gets 0 on 1.001 instead of a level.
TEST_F(DimmerCellTest, TapSwitchesThroughTheLevelOrTheBitGroup)
{
    struct Case
    {
        const char *extra;
        int level;
        QStringList sends;
        int after;
    };
    const Case cases[] = {
        {"", 51, {"send 1/1/1 5.001 0"}, 0},
        {"", 50, {"send 1/1/1 5.001 100"}, 100},
        {"onlyoff=1", 20, {"send 1/1/1 5.001 0"}, 0},
        {"onlyoff=1", 0, {"send 1/1/1 5.001 0"}, 0},
        {"noonoff=1", 30, {}, 30},
        {"RO", 30, {}, 30},
        {"bitgroup=1/1/9", 40, {"send 1/1/9 1.001 0"}, 0},
        {"bitgroup=1/1/9,onlyoff=1", 0, {}, 0},
    };
    for (const Case &c : cases) {
        // The log collects sends across the loop, so each case starts empty. one() replaces the
        // page and the stack each time.
        log.clear();
        TkavroDimmerCell *d = one(QLatin1String(c.extra));
        // Passes the status hold and send limit left by the previous case.
        later();
        d->processStatusString(QStringLiteral("12"), QString::number(c.level), QStringLiteral("F"));
        tap(d);
        EXPECT_EQ(actions.sends(), c.sends) << c.extra << " at " << c.level;
        EXPECT_EQ(d->slider()->value(), c.after) << c.extra;
        if (!c.sends.isEmpty()) {
            EXPECT_DOUBLE_EQ(d->pagecomponent()->currentFValue(), c.after) << c.extra;
        }
        // Nothing the tap moved goes out again by the timer.
        later();
        d->onSliderTimer();
        EXPECT_EQ(actions.sends(), c.sends) << c.extra;
    }
}

// The first tap sends 0 to the bit group, the second sends 1, and the slider returns to 40, the
// level it had before switching off.
TEST_F(DimmerCellTest, BitGroupTapRestoresTheLevelItSwitchedOffFrom)
{
    TkavroDimmerCell *d = one(QStringLiteral("bitgroup=1/1/9"));
    later();
    d->processStatusString(QStringLiteral("12"), QStringLiteral("40"), QStringLiteral("F"));
    tap(d);
    tap(d);
    EXPECT_EQ(actions.sends(), (QStringList{QStringLiteral("send 1/1/9 1.001 0"),
                                            QStringLiteral("send 1/1/9 1.001 1")}));
    EXPECT_EQ(d->slider()->value(), 40);
}

// `OE` replaces the slider with buttons and a number field.
TEST_F(DimmerCellTest, NumberFieldTakesDigitsOnlyAndClamps)
{
    TkavroDimmerCell *d = one(QStringLiteral("OE"));
    ASSERT_TRUE(d->showsButtons());
    EXPECT_FALSE(d->slider()->isVisible());
    later();
    QLineEdit *edit = d->valueEdit();
    edit->clear();
    edit->setFocus();
    // The letter is dropped and "123" clamps to 100. The first keystroke "1" is sent at once. The
    // later text changes fall inside the 500 ms limit, so 100 waits for the timer.
    QTest::keyClicks(edit, QStringLiteral("12a3"));
    EXPECT_EQ(edit->text(), QStringLiteral("100"));
    EXPECT_EQ(d->slider()->value(), 100);
    EXPECT_EQ(actions.sends().first(), QStringLiteral("send 1/1/1 5.001 1"));
    later();
    d->onSliderTimer();
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 1/1/1 5.001 100"));
    // Letters alone empty the field and send nothing.
    log.clear();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("x"));
    EXPECT_EQ(edit->text(), QString());
    EXPECT_TRUE(actions.sends().isEmpty());
    // Enter leaves the field.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->hasFocus());
}

// `Extended` makes a tap switch between slider and buttons. `Step:25` sets how far each button
// moves the level.
TEST_F(DimmerCellTest, ExtendedTapTogglesThePlusMinusViewAndButtonsStep)
{
    TkavroDimmerCell *d = one(QStringLiteral("Extended,Step:25"));
    EXPECT_EQ(d->buttonStep(), 25);
    EXPECT_FALSE(d->showsButtons());
    later();
    d->processStatusString(QStringLiteral("12"), QStringLiteral("60"), QStringLiteral("F"));
    tap(d);
    ASSERT_TRUE(d->showsButtons());
    EXPECT_TRUE(d->plusButton()->isVisible());
    EXPECT_FALSE(d->slider()->isVisible());
    EXPECT_TRUE(actions.sends().isEmpty()); // the tap only changes the view
    // The button shows as pressed between press and release, and its step is sent on release:
    // 60+25 = 85.
    QTest::mousePress(d->plusButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(d->plusButton()->isPressed());
    QTest::mouseRelease(d->plusButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(d->plusButton()->isPressed());
    EXPECT_EQ(d->slider()->value(), 85);
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 1/1/1 5.001 85")});
    later();
    // 85+25 = 110, which clamps to 100.
    QTest::mouseClick(d->plusButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(d->slider()->value(), 100); // clamped
    later();
    // 100→75→50→25→0, and the fifth click stays at 0. These clicks fall in one clock instant, so
    // the final level is only certain to go out through the timer.
    for (int k = 0; k < 5; ++k)
        QTest::mouseClick(d->minButton(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(d->slider()->value(), 0);
    later();
    d->onSliderTimer();
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 1/1/1 5.001 0"));
    tap(d);
    EXPECT_FALSE(d->showsButtons());
    // A step that is no number is 10.
    EXPECT_EQ(one(QStringLiteral("Extended,Step:ab"))->buttonStep(), 10);
}

// A has `colortemp=2`: a second slider instead of the dot, and a taller row. B has its own range,
// 2700-5000. C has unreadable limits (0 and "x") and falls back to 2000-6500.
TEST_F(DimmerCellTest, ColorTemperatureSettingsAndStatuses)
{
    const QList<TkavroBaseCell *> cells = build(
        {{"dimmer", "A", "5", "1/3/17", "hasColorTemp=1,colorTempID=76,colortemp=2"},
         {"dimmer", "B", "6", "1/3/22",
          "hasColorTemp=1,colorTempID=77,colortempmin=2700,colortempmax=5000"},
         {"dimmer", "C", "7", "1/3/27",
          "hasColorTemp=1,colorTempID=78,colortempmin=0,colortempmax=x"}});
    auto *a = qobject_cast<TkavroDimmerCell *>(cells.value(0));
    auto *b = qobject_cast<TkavroDimmerCell *>(cells.value(1));
    auto *c = qobject_cast<TkavroDimmerCell *>(cells.value(2));
    EXPECT_EQ(a->ctVariant(), 2);
    EXPECT_TRUE(a->sliderCT()->isVisible());
    EXPECT_FALSE(a->ctDot()->isVisible());
    EXPECT_GT(a->height(), b->height());
    EXPECT_EQ(b->kelvinRange().minK, 2700);
    EXPECT_EQ(b->kelvinRange().maxK, 5000);
    EXPECT_EQ(c->kelvinRange().minK, 2000);
    EXPECT_EQ(c->kelvinRange().maxK, 6500);

    // 31 s moves past the temperature status hold.
    later(31000);
    b->processStatusString(QStringLiteral("77"), QStringLiteral("5000"), QStringLiteral("I"));
    EXPECT_EQ(b->colorTemperature(), 5000);
    // 5000 is B's maximum, so the slider is at position 0 and the dot takes the cold end of the
    // scale.
    EXPECT_EQ(b->sliderCT()->value(), 0);
    EXPECT_EQ(b->pagecomponent()->currentIValue2(), 5000);
    EXPECT_EQ(b->ctDotColor(), kavro::kelvinToColor(6500));
    // Out of the light's range, or no number: the shown temperature stays.
    for (const char *bad : {"0", "2000", "9000", "warm", ""}) {
        b->processStatusString(QStringLiteral("77"), QLatin1String(bad), QStringLiteral("I"));
        EXPECT_EQ(b->colorTemperature(), 5000) << bad;
    }
    // The second slider sends the temperature for the id, in Kelvin.
    QTest::mousePress(a->sliderCT(), Qt::LeftButton, {}, a->sliderCT()->pointFor(100));
    QTest::mouseRelease(a->sliderCT(), Qt::LeftButton, {}, a->sliderCT()->pointFor(100));
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("cid 76 1 2000")});
    EXPECT_EQ(a->pagecomponent()->currentIValue2(), 2000);
    // A temperature status within 30 s of that send is ignored.
    clock += 29000;
    a->processStatusString(QStringLiteral("76"), QStringLiteral("4000"), QStringLiteral("I"));
    EXPECT_EQ(a->colorTemperature(), 2000);
    clock += 2000;
    a->processStatusString(QStringLiteral("76"), QStringLiteral("4000"), QStringLiteral("I"));
    EXPECT_EQ(a->colorTemperature(), 4000);
    // Temperatures are sent once and are never repeated by the timer.
    later();
    a->onSliderTimer();
    EXPECT_EQ(actions.sends().size(), 1);
}

// A tap on a temperature dimmer without `colortemp=2` opens the shared popup filled from the cell.
TEST_F(DimmerCellTest, TapOpensTheColorTemperaturePopupWhoseSlidersSend)
{
    auto *d = qobject_cast<TkavroDimmerCell *>(
        build({{"dimmer", "Ceiling", "5", "1/3/17", "hasColorTemp=1,colorTempID=76"}}).value(0));
    later(31000);
    d->processStatusString(QStringLiteral("5"), QStringLiteral("30"), QStringLiteral("F"));
    d->processStatusString(QStringLiteral("76"), QStringLiteral("6500"), QStringLiteral("I"));
    tap(d);
    TColorTempPopupForm *popup = TColorTempPopupForm::shared(false);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(host.shown, popup->content());
    EXPECT_EQ(popup->parentCell(), d);
    EXPECT_EQ(popup->titleLabel()->text(), QStringLiteral("Ceiling"));
    EXPECT_EQ(popup->brightnessSlider()->value(), 30);
    // 6500 is the range's cold end, so the temperature slider sits at 0.
    EXPECT_EQ(popup->temperatureSlider()->value(), 0);
    EXPECT_EQ(popup->percentLabel()->text(), QStringLiteral("30 %"));
    EXPECT_TRUE(actions.sends().isEmpty()); // opening switches nothing

    TkavroTrackBar *bri = popup->brightnessSlider();
    // The popup's brightness slider sends only on release, and only the release point: 80, not 50
    // or 70.
    QTest::mousePress(bri, Qt::LeftButton, {}, bri->pointFor(50));
    QTest::mouseMove(bri, bri->pointFor(70));
    EXPECT_TRUE(actions.sends().isEmpty()); // the popup reports on release
    QTest::mouseRelease(bri, Qt::LeftButton, {}, bri->pointFor(80));
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 1/3/17 5.001 80")});
    EXPECT_EQ(d->slider()->value(), 80);
    EXPECT_EQ(popup->percentLabel()->text(), QStringLiteral("80 %"));

    TkavroTrackBar *ct = popup->temperatureSlider();
    QTest::mousePress(ct, Qt::LeftButton, {}, ct->pointFor(100));
    QTest::mouseRelease(ct, Qt::LeftButton, {}, ct->pointFor(100));
    // The popup updates the cell too. At 2000 K, the range's warm end, the dot takes the scale's
    // warm colour.
    EXPECT_EQ(actions.sends().last(), QStringLiteral("cid 76 1 2000"));
    EXPECT_EQ(d->colorTemperature(), 2000);
    EXPECT_EQ(d->ctDotColor(), kavro::kelvinToColor(2100));

    // A status for the cell reaches its open popup; the popup sends nothing.
    log.clear();
    // `later()` passes the one-second hold after the send at 80, so the status of 12 is accepted.
    later();
    d->processStatusString(QStringLiteral("5"), QStringLiteral("12"), QStringLiteral("F"));
    EXPECT_EQ(bri->value(), 12);
    EXPECT_TRUE(actions.sends().isEmpty());
}

// The cells are created without a stack. Setextra and resize are called by hand so the cells can
// be tapped.
TEST_F(DimmerCellTest, EveryOpenerOwnsThePopupAndLeavingNeverDropsAnothersPopup)
{
    // Cells of their own, so that the test may destroy them.
    page = makeCellPage({{"dimmer", "A", "5", "1/3/17", "hasColorTemp=1,colorTempID=76"},
                     {"dimmer", "B", "6", "1/3/22",
                      "hasColorTemp=1,colorTempID=77,colortempmin=2700,colortempmax=5000"}});
    const std::vector<TkavroPageComponent *> rows = page->getSection(0)->rowCells();
    auto *a = new TkavroDimmerCell(nullptr, rows.at(0));
    auto *b = new TkavroDimmerCell(nullptr, rows.at(1));
    for (TkavroDimmerCell *cell : {a, b}) {
        cell->Setextra(cell->pagecomponent()->extra());
        cell->resize(400, 50);
    }
    later(31000);
    tap(a);
    TColorTempPopupForm *popup = TColorTempPopupForm::shared(false);
    ASSERT_NE(popup, nullptr);
    // A schedule-like opener: its own callback and range, no cell.
    QList<QPair<int, int>> heard;
    // A second opener takes the popup with its own range and callback, and the popup then has no
    // parent cell.
    popup->openByName(QStringLiteral("Schedule"), {2700, 5000},
                      [&](int kind, int v) { heard.append({kind, v}); }, false);
    EXPECT_EQ(popup->parentCell(), nullptr);
    // Sets the temperature in the popup to 5000 K, the opener's maximum, so the slider moves to 0.
    popup->setValue(3, 5000);
    EXPECT_EQ(popup->temperatureSlider()->value(), 0);
    QTest::mouseClick(popup->temperatureSlider(), Qt::LeftButton, {},
                      popup->temperatureSlider()->pointFor(100));
    ASSERT_EQ(heard.size(), 1);
    // Position 100 gives the opener's minimum, 2700, reported to the callback with kind 2.
    EXPECT_EQ(heard.first(), qMakePair(2, 2700)); // the opener's range, not a fixed one
    EXPECT_TRUE(actions.sends().isEmpty());       // and no cell sends

    // The next cell takes the popup over; the earlier callback is gone.
    tap(b);
    EXPECT_EQ(popup->parentCell(), b);
    EXPECT_FALSE(popup->onCTChange());
    later();
    QTest::mouseClick(popup->temperatureSlider(), Qt::LeftButton, {},
                      popup->temperatureSlider()->pointFor(0));
    EXPECT_EQ(heard.size(), 1);
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("cid 77 1 5000")});

    // A cell that does not own the popup leaves it alone when it goes.
    const auto closes = host.log.count(QStringLiteral("close"));
    // Deleting a cell that is not the parent does not close the popup.
    delete a;
    EXPECT_EQ(popup->parentCell(), b);
    EXPECT_EQ(host.log.count(QStringLiteral("close")), closes);
    EXPECT_TRUE(popup->isShown());
    // Its owner takes it off screen.
    delete b;
    EXPECT_EQ(popup->parentCell(), nullptr);
    EXPECT_EQ(host.log.count(QStringLiteral("close")), closes + 1);
    EXPECT_FALSE(popup->isShown());
}

TEST_F(DimmerCellTest, WithoutAPopupServiceATapOpensNothing)
{
    // Removes the service that the fixture's host installed, so the popup is created but never
    // shown.
    kavro::setCellPopupService({});
    auto *d = qobject_cast<TkavroDimmerCell *>(
        build({{"dimmer", "Ceiling", "5", "1/3/17", "hasColorTemp=1,colorTempID=76"}}).value(0));
    tap(d);
    TColorTempPopupForm *popup = TColorTempPopupForm::shared(false);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isShown());
    EXPECT_TRUE(actions.sends().isEmpty());
}

// The same against the fake device: the requests on the wire.
class DimmerOnDevice : public CellDeviceFixture
{
protected:
    // Gives the colour temperature row a popup service for this fixture.
    FakeCellPopupHost host;
};

TEST_F(DimmerOnDevice, LevelsAndTemperaturesReachTheDeviceAndStatusesTheCell)
{
    const QList<TkavroBaseCell *> cells =
        build({{"dimmer", "Lamp", "12", "1/1/1", ""},
               {"dimmer", "White", "5", "1/3/17", "hasColorTemp=1,colorTempID=76"}});
    auto *lamp = qobject_cast<TkavroDimmerCell *>(cells.value(0));
    auto *white = qobject_cast<TkavroDimmerCell *>(cells.value(1));
    ASSERT_NE(lamp, nullptr);
    // Past the send limit that starts with the cell and the tap hold that
    // follows the page's first layout.
    QTest::qWait(1200);
    QTest::mouseClick(lamp->slider(), Qt::LeftButton, {}, lamp->slider()->pointFor(64));
    ASSERT_TRUE(waitForSends(1));
    // The send body carries the group, the type 5.001 and the level.
    EXPECT_EQ(sends(), QStringList{QStringLiteral("group=1/1/1|eis=5.001|value=64")});

    QTest::mouseClick(white, Qt::LeftButton, {}, QPoint(20, 10));
    TColorTempPopupForm *popup = TColorTempPopupForm::shared(false);
    ASSERT_NE(popup, nullptr);
    // Position 50 of the default range is 4250 K, sent with type i for id 76.
    QTest::mouseClick(popup->temperatureSlider(), Qt::LeftButton, {},
                      popup->temperatureSlider()->pointFor(50));
    ASSERT_TRUE(waitForSends(2));
    EXPECT_EQ(sends().at(1), QStringLiteral("cid=76,type=i,value=4250"));

    QTest::qWait(1100); // past the status hold of the lamp
    // The pushed status travels through the controller and the router, then reaches the cell. 21.5
    // shows as 22 (half to even), while 21.5 is stored.
    device.pushStatus(QStringLiteral("S 12 F 21.5"));
    ASSERT_TRUE(FakeThread::waitUntil([&] { return lamp->slider()->value() == 22; }, 5000));
    EXPECT_DOUBLE_EQ(lamp->pagecomponent()->currentFValue(), 21.5);
    EXPECT_EQ(sends().size(), 2);
}

} // namespace
