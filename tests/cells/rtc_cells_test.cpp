/*
 * Tests thermostat support at three levels. The first level is the pure helpers: they decode
 * Base64 status text into a TRtcState, format temperatures and turn a set-point change into a
 * count of up or down steps. The second is the classic and small list-page rows, which show a
 * thermostat's state and send commands when their buttons are clicked. The third is the shared
 * popup with its dial, mode buttons and fan controls, which holds most choices until a pause has
 * passed or it closes. Row and popup tests set time through an injected cell clock and Tick()
 * calls instead of running timers, and they read outgoing commands back from the fake actions log.
 * The last fixture pushes a status through the fake device and waits for the plus button's command
 * to arrive there as a device send.
 */
#include "cell_device_fixture.h"
#include "design.h"
#include "fake_cell_actions.h"
#include "list_page.h"
#include "page_controller.h"
#include "plate_button.h"
#include "rtc_cells.h"
#include "rtc_popup.h"
#include "rtc_status.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QLabel>
#include <QLocale>
#include <QRandomGenerator>
#include <QTest>

#include <cmath>

namespace {

using Row = CellDeviceFixture::Row;

// Base64-encodes a Latin-1 C string, which is the form statuses arrive in, so tests can write
// plain "key=value" text; push() uses it for every status.
QString b64(const char *text)
{
    return QString::fromLatin1(QByteArray(text).toBase64());
}

// Builds the exact text FakeCellActions logs for a send to thermostat 3. For example
// cmd(",4,1,0.0") gives "send rtc3,4,1,0.0  x"; the two blanks and the trailing "x" are part of
// what is compared.
QString cmd(const char *suffix)
{
    return QStringLiteral("send rtc3%1  x").arg(QLatin1String(suffix));
}

// ---- status text ----------------------------------------------------------------

TEST(RtcStatus, EveryKeyIsRead)
{
    // Every key appears once, with negative and fractional values, so each key is shown to land in
    // its own field; the second argument is the state parsing starts from.
    const TRtcState s = kavro::parseRtcStatus(
        b64("canOperate=1,currentFanSpeed=2,setFanSpeed=-1,iconState=5,state=3,"
            "heatCoolState=-2,HVACcontrolMode=14,currentTemp=20.5,setPoint=21.5"),
        TRtcState());
    EXPECT_TRUE(s.canOperate);
    EXPECT_EQ(s.currentFanSpeed, 2);
    EXPECT_EQ(s.setFanSpeed, -1);
    EXPECT_EQ(s.iconState, 5);
    EXPECT_EQ(s.state, 3);
    EXPECT_EQ(s.heatCoolState, -2);
    EXPECT_EQ(s.HVACcontrolMode, 14);
    EXPECT_DOUBLE_EQ(s.currentTemp, 20.5);
    EXPECT_DOUBLE_EQ(s.setPoint, 21.5);
}

// Each case starts from the fully set state `before` and names only the fields it changes, so any
// other field that moved fails the comparison.
TEST(RtcStatus, MissingKeysKeepUnparsableTakeDefaults)
{
    // Every field gets a non-default value so that a field wrongly reset to its default is caught.
    TRtcState before;
    before.canOperate = true;
    before.currentFanSpeed = 3;
    before.setFanSpeed = 4;
    before.iconState = 6;
    before.state = 2;
    before.heatCoolState = 1;
    before.HVACcontrolMode = 3;
    before.currentTemp = 19;
    before.setPoint = 22;

    struct Case
    {
        const char *text;
        std::function<void(TRtcState &)> expect; // applied to `before`
    };
    // Commas split the pairs, so "21,5" reads as 21 followed by a stray token. A key without "="
    // or an unknown key changes nothing. An unreadable value does not keep the old value; it takes
    // a per-field fallback: -2 for fan speeds, 1 for iconState, -1 for state, 0 for heatCoolState
    // and the HVAC mode, and -200 for temperatures, including nan and inf. canOperate is true for
    // " 1" but false for "yes".
    const Case cases[] = {
        {"setPoint=23.5", [](TRtcState &s) { s.setPoint = 23.5; }},
        {"SETPOINT=18", [](TRtcState &s) { s.setPoint = 18; }}, // keys without regard to case
        {"currentTemp=21,5", [](TRtcState &s) { s.currentTemp = 21; }},
        {"canOperate=0", [](TRtcState &s) { s.canOperate = false; }},
        {"canOperate=yes", [](TRtcState &s) { s.canOperate = false; }},
        {"canOperate= 1", [](TRtcState &s) { s.canOperate = true; }},
        {"currentFanSpeed=x", [](TRtcState &s) { s.currentFanSpeed = -2; }},
        {"setFanSpeed=", [](TRtcState &s) { s.setFanSpeed = -2; }},
        {"iconState=2.0", [](TRtcState &s) { s.iconState = 1; }},
        {"state=?", [](TRtcState &s) { s.state = -1; }},
        {"heatCoolState=hot", [](TRtcState &s) { s.heatCoolState = 0; }},
        {"HVACcontrolMode=auto", [](TRtcState &s) { s.HVACcontrolMode = 0; }},
        {"currentTemp=warm", [](TRtcState &s) { s.currentTemp = -200; }},
        {"setPoint=nan", [](TRtcState &s) { s.setPoint = -200; }},
        {"setPoint=inf", [](TRtcState &s) { s.setPoint = -200; }},
        {"unknown=1,iconState", [](TRtcState &) {}},
        {"iconState=0,iconState=7", [](TRtcState &s) { s.iconState = 7; }}, // the last one counts
    };
    for (const Case &c : cases) {
        // The expected state is `before` with only this case's changes applied.
        TRtcState want = before;
        c.expect(want);
        // parseRtcStatus decodes the Base64 first; readRtcStatusText takes text that is already
        // decoded.
        EXPECT_EQ(kavro::parseRtcStatus(b64(c.text), before), want) << c.text;
        // The decoded text stored for later rows reads the same.
        EXPECT_EQ(kavro::readRtcStatusText(QLatin1String(c.text), before), want) << c.text;
    }
}

// Text that fails Base64 decoding makes decodeRtcStatus return nullopt and leaves the given state
// untouched. The cases are null text, blanks, plain text, a stray character, padding alone,
// letters outside Base64, a NUL, and trailing junk after the padding.
TEST(RtcStatus, TextThatIsNotBase64LeavesTheState)
{
    TRtcState before;
    before.setPoint = 21;
    before.canOperate = true;
    const QString cases[] = {
        QString(),
        QStringLiteral("   "),
        QStringLiteral("setPoint=25"), // plain text
        QStringLiteral("c2V0UG9pbnQ9MjU*"),
        QStringLiteral("===="),
        QStringLiteral("äöü"),
        QString(QChar(0)),
        QStringLiteral("c2V0UG9pbnQ9MjU=x"),
    };
    for (const QString &c : cases) {
        // Any of these cases must fail decoding outright instead of decoding part of the text.
        EXPECT_EQ(kavro::decodeRtcStatus(c), std::nullopt) << c.toStdString();
        EXPECT_EQ(kavro::parseRtcStatus(c, before), before) << c.toStdString();
    }
    // Blanks around Base64 are no part of it.
    EXPECT_DOUBLE_EQ(kavro::parseRtcStatus(QStringLiteral(" c2V0UG9pbnQ9MjU= "), before).setPoint,
                     25);
}

// Fuzzes 2000 random byte strings from the fixed seed 7, so every run sees the same inputs. Each
// string is fed raw, as Base64 and as decoded text. The state is chained from call to call, so odd
// values from one round become the starting state of the next. The test passes if nothing crashes
// or asserts.
TEST(RtcStatus, GarbageNeverCrashes)
{
    QRandomGenerator rng(7);
    TRtcState s;
    for (int i = 0; i < 2000; ++i) {
        // bounded(64) gives lengths 0 to 63, so the empty string is among the inputs.
        QByteArray bytes(int(rng.bounded(64)), '\0');
        for (char &ch : bytes)
            ch = char(rng.bounded(256));
        const QString raw = QString::fromLatin1(bytes);
        s = kavro::parseRtcStatus(raw, s);
        s = kavro::parseRtcStatus(QString::fromLatin1(bytes.toBase64()), s);
        s = kavro::readRtcStatusText(raw, s);
        // The formatter also gets whatever set point the garbage produced, NaN and extremes
        // included.
        kavro::rtcTemperatureText(s.setPoint);
    }
    SUCCEED();
}

TEST(RtcStatus, TemperaturesShowWithOneDecimalOrAsMissing)
{
    struct Case
    {
        double t;
        QChar dp;
        const char *text;
    };
    const Case cases[] = {
        {21.5, u'.', "21.5"},   {21.5, u',', "21,5"}, {20, u'.', "20.0"},   {-5.26, u'.', "-5.3"},
        {-200, u'.', "--"},     {-100, u'.', "--"},   {200, u'.', "--"},    {199.9, u'.', "199.9"},
        {-99.9, u'.', "-99.9"}, {NAN, u'.', "--"},    {-0.01, u'.', "0.0"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(kavro::rtcTemperatureText(c.t, c.dp), QLatin1String(c.text)) << c.t;
}

// ---- set-point steps --------------------------------------------------------------

TEST(RtcSteps, StepsFromTheOldSetPointToTheChosenOne)
{
    struct Case
    {
        double from, to, step, min, max;
        int direction, count;
    };
    // The count is the distance over the step, rounded to the nearest whole step. For example 20
    // to 22 at 0.5 gives 4, 20 to 20.2 gives 0.4 steps and so 0, and 20 to 20.3 gives 0.6 and so
    // 1. A step of 0, a negative step or NaN falls back to 0.5. Both ends are clamped into the
    // range, and min and max are swapped if given in reverse: 30 to 22 starts from 26, giving 8
    // steps. An old value that prints as missing (-200, 250) gives 0 steps. With step 0.3, 10/0.3
    // = 33.3 gives 33.
    const Case cases[] = {
        {20, 22, 0.5, 16, 26, 1, 4},   {22, 20, 0.5, 16, 26, -1, 4}, {20, 20, 0.5, 16, 26, 0, 0},
        {20, 22, 1, 16, 26, 1, 2},     {20, 21, 0, 16, 26, 1, 2},    // step 0: half degrees
        {20, 21, -1, 16, 26, 1, 2},                                  // a negative step too
        {20, 21, NAN, 16, 26, 1, 2},                                 // and an unreadable one
        {20, 20.2, 0.5, 16, 26, 0, 0},                               // less than half a step
        {20, 20.3, 0.5, 16, 26, 1, 1}, {16, 26, 0.5, 16, 26, 1, 20}, // the whole range
        {16, 40, 0.5, 16, 26, 1, 20},                                // the target is clamped
        {30, 22, 0.5, 16, 26, -1, 8},  // an old value above the range is clamped first
        {10, 17, 0.5, 16, 26, 1, 2},   // and one below
        {-200, 22, 0.5, 16, 26, 0, 0}, // a missing old value sends nothing
        {250, 22, 0.5, 16, 26, 0, 0},  {20, 22, 0.5, 26, 16, 1, 4}, // an upside-down range is 16-26
        {16, 26, 0.3, 16, 26, 1, 33}, // capped at the range over the step
        {5, 35, 0.5, 0, 40, 1, 60},
    };
    for (const Case &c : cases) {
        const kavro::TRtcSteps s = kavro::rtcSetPointSteps(c.from, c.to, c.step, {c.min, c.max});
        EXPECT_EQ(s.count, c.count) << c.from << "->" << c.to << " step " << c.step;
        // Direction is only compared when steps go out; with a count of 0 its value is not
        // checked.
        if (c.count > 0) {
            EXPECT_EQ(s.direction, c.direction) << c.from << "->" << c.to;
        }
    }
}

TEST(RtcSteps, DialPositionsAndSettings)
{
    const kavro::TRtcRange r{16, 26};
    EXPECT_DOUBLE_EQ(kavro::rtcDialSetPoint(0, r), 16);
    EXPECT_DOUBLE_EQ(kavro::rtcDialSetPoint(1, r), 26);
    EXPECT_DOUBLE_EQ(kavro::rtcDialSetPoint(0.5, r), 21);
    EXPECT_DOUBLE_EQ(kavro::rtcDialSetPoint(0.42, r), 20);   // 20.2
    EXPECT_DOUBLE_EQ(kavro::rtcDialSetPoint(0.43, r), 20.5); // 20.3
    EXPECT_DOUBLE_EQ(kavro::rtcDialSetPoint(1.4, r), 26);
    EXPECT_DOUBLE_EQ(kavro::rtcStepSize(0), 0.5);
    EXPECT_DOUBLE_EQ(kavro::rtcStepSize(1), 1);

    struct Case
    {
        const char *extra;
        double step, min, max;
    };
    // Settings come from the row's extra text: step 0.5 and range 16-26 by default, with keys
    // matched regardless of case. A step of 0 or an unreadable step falls back to 0.5. A minimum
    // above the maximum is rejected and both defaults are kept, unlike rtcSetPointSteps, which
    // swaps them. "stepSize=0,5" splits at the comma, so the step reads 0 and falls back.
    const Case cases[] = {
        {"", 0.5, 16, 26},
        {"stepSize=1,minComfTemp=10,maxComfTemp=30", 1, 10, 30},
        {"stepsize=0,MINCOMFTEMP=18", 0.5, 18, 26},
        {"stepSize=abc,minComfTemp=30,maxComfTemp=20", 0.5, 16, 26},
        {"stepSize=0,5", 0.5, 16, 26},
    };
    for (const Case &c : cases) {
        const TRtcSettings s = TRtcSettings::read(QLatin1String(c.extra));
        EXPECT_DOUBLE_EQ(s.stepSize, c.step) << c.extra;
        EXPECT_DOUBLE_EQ(s.range.min, c.min) << c.extra;
        EXPECT_DOUBLE_EQ(s.range.max, c.max) << c.extra;
    }
}

// ---- cells ------------------------------------------------------------------------

class RtcCellTest : public ::testing::Test
{
protected:
    // The C locale gives "." as the decimal point that the expected texts use. Registering cells
    // lets the list page make thermostat rows. Clearing the status cache keeps earlier tests'
    // statuses from seeding new rows. Turning animations off makes geometry final at once. The
    // clock lambda reads the fixture's `clock` member, so a test moves time just by changing that
    // number.
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        kavro::registerCells();
        TkavroStatusCache::instance().clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        kavro::setCellClock([this] { return clock; });
    }
    // The popup is shared across rows and outlives a single page, so it is deleted here
    // explicitly. The clock hook is emptied again, and the design goes back to classic because
    // small() switches it.
    void TearDown() override
    {
        // Asks for the shared popup with false and deletes it only if one exists.
        if (TRTCPopupForm *popup = TRTCPopupForm::shared(false))
            delete popup;
        // The stack was built on page.get(), so it is destroyed before the page it points at.
        stack.reset();
        page.reset();
        kavro::setCellClock({});
        kavro::TkavroDesign::instance().setDesign(kavro::kDesignClassic, 0, false, false);
    }

    // A shown page of thermostat rows; each row's value is its number.
    QList<TkavroBaseCell *> build(const QList<QPair<QString, QString>> &rows)
    {
        // Every row is a thermostat named "Living"; the pair's second item is the row's extra
        // text.
        QList<Row> cellRows;
        for (const auto &r : rows)
            cellRows << Row{QStringLiteral("rtc"), QStringLiteral("Living"), QString(), QString(),
                            r.second};
        page = makeCellPage(cellRows);
        const std::vector<TkavroPageComponent *> comps = page->getSection(0)->rowCells();
        // The value, set after the page is made, is the thermostat number that statusIds() turns
        // into "rtc<n>".
        for (int i = 0; i < rows.size(); ++i)
            comps.at(i)->setValueText(rows.at(i).first);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(420, 700);
        stack->show();
        // The cells come from the list page at the top of the stack, so they are the widgets
        // actually shown.
        return stack->top()->listpage()->cells();
    }
    // Builds thermostat 3 in the classic design and returns null if the first cell is not a
    // classic thermostat row.
    TkavroRTCCell *classic(const QString &extra)
    {
        return qobject_cast<TkavroRTCCell *>(build({{QStringLiteral("3"), extra}}).value(0));
    }
    TkavroRTCSmallCell *small(const QString &extra)
    {
        // Design one must be set before build(), because the list page picks the row class when it
        // makes the cells.
        kavro::TkavroDesign::instance().setDesign(kavro::kDesignOne, 1, false, false);
        // Design one starts the page with a spacer row.
        for (TkavroBaseCell *c : build({{QStringLiteral("3"), extra}}))
            if (auto *s = qobject_cast<TkavroRTCSmallCell *>(c))
                return s;
        return nullptr;
    }
    // Stands in for a status arriving from the device: the id, the Base64 text and the third
    // argument "S". The default id matches the built row; passing another id checks that the row
    // filters statuses by id.
    static void push(TkavroBaseCell *cell, const char *status, const char *id = "rtc3")
    {
        cell->processStatusString(QLatin1String(id), b64(status), QStringLiteral("S"));
    }
    static void click(QWidget *w) { QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center()); }
    // Only moves the fake clock; nothing runs until a test calls Tick() or sends another event.
    void later(int ms = 2000) { clock += ms; }

    // Starts well above zero, so time differences computed from the clock do not begin at zero.
    qint64 clock = 100000;
    QStringList log;
    // Records requests into `log`; sends() and asks read the entries back, so log.clear() resets
    // both.
    FakeCellActions actions{&log};
    // Records what popup content was shown and one "close" entry each time a popup is closed; its
    // window stands in for the host window.
    FakeCellPopupHost host;
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
};

// An operable thermostat that is heating, with set point 21.5 and current temperature 20.5.
// Several tests reuse it and expect "20.5 / 21.5 °C" from it.
constexpr const char *kHeating =
    "canOperate=1,setPoint=21.5,currentTemp=20.5,iconState=0,heatCoolState=2";

TEST_F(RtcCellTest, ListPageMakesTheClassicRowOrTheSmallOneWithTheThermostatsId)
{
    TkavroRTCCell *c = classic(QStringLiteral("showCurrentTemp=1"));
    ASSERT_NE(c, nullptr);
    // Row value "3" becomes the number 3 and the status id "rtc3".
    EXPECT_EQ(c->rtcid, 3);
    EXPECT_EQ(c->statusIds(), QStringList{QStringLiteral("rtc3")});
    // The same ids come from the page component alone, without a cell.
    EXPECT_EQ(TkavroRTCCell::statusIdsOf(c->pagecomponent()), c->statusIds());
    EXPECT_EQ(c->nameLabel()->text(), QStringLiteral("Living"));
    // A refresh asks for the thermostat's state.
    c->RefreshValues();
    // A refresh logs the ask as "rtc3/0".
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("rtc3/0")));
    // Its heights: everything, without the fan line, without the mode buttons.
    EXPECT_EQ(c->innerHeight(), 110);
    c->Setextra(QStringLiteral("FANbutton=1"));
    // Turning on the fan line adds 30 to the 110 of the plain row.
    EXPECT_EQ(c->innerHeight(), 140);
    c->Setextra(QStringLiteral("FANbutton=1,noMode"));
    // "noMode" then removes 40 for the mode buttons, giving 100.
    EXPECT_EQ(c->innerHeight(), 100);

    // build() replaces the page while the stack still points at the old one, so the stack is
    // dropped first.
    stack.reset();
    TkavroRTCSmallCell *s = small(QString());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->statusIds(), QStringList{QStringLiteral("rtc3")});
}

TEST_F(RtcCellTest, ClassicRowShowsTemperaturesAndTheHeatingCoolingButton)
{
    TkavroRTCCell *c = classic(QStringLiteral("showCurrentTemp=1"));
    ASSERT_NE(c, nullptr);
    push(c, kHeating);
    EXPECT_EQ(c->valueLabel()->text(), QStringLiteral("20.5 / 21.5 °C"));
    // Mode button 3 is the heat/cool button; its picture and background follow heatCoolState.
    EXPECT_EQ(c->modeButton(3)->pictureName(), QStringLiteral("rtc009"));
    EXPECT_EQ(c->modeButton(3)->backgroundName(), QStringLiteral("KnR1"));
    EXPECT_TRUE(c->plusButtonWidget()->isVisible());
    // In the normal state (iconState 0) the plus button shows and the state icon is hidden; the
    // special states reverse this.
    EXPECT_FALSE(c->stateIcon()->isVisible());
    // The decoded text is kept for rows and popups made later.
    EXPECT_EQ(c->pagecomponent()->FSValue1, QLatin1String(kHeating));
    // Another thermostat's state is not this row's.
    push(c, "setPoint=30", "rtc4");
    EXPECT_DOUBLE_EQ(c->status().setPoint, 21.5);

    struct Case
    {
        int hcs;
        const char *picture, *background;
    };
    // One picture for each sign of heatCoolState (below, at and above zero); the background is
    // "KnB1" only at -2, "KnR1" from 2 upward and "KnD1" in between.
    const Case cases[] = {{-2, "rtc007", "KnB1"}, {-1, "rtc007", "KnD1"}, {0, "rtc002", "KnD1"},
                          {1, "rtc009", "KnD1"},  {2, "rtc009", "KnR1"},  {3, "rtc009", "KnR1"}};
    for (const Case &k : cases) {
        // setRTCstatus takes decoded text directly, so no Base64 step is involved.
        c->setRTCstatus(QStringLiteral("heatCoolState=%1").arg(k.hcs));
        EXPECT_EQ(c->modeButton(3)->pictureName(), QLatin1String(k.picture)) << k.hcs;
        EXPECT_EQ(c->modeButton(3)->backgroundName(), QLatin1String(k.background)) << k.hcs;
    }
}

// Each temperature can be missing on its own and then prints as "--". The unit is shown only with
// a readable set point: "20.5 / --" has none, while "-- / 21.0 °C" keeps it. "showUnit=0" drops
// the unit and "CF=1" prints °F.
TEST_F(RtcCellTest, MissingTemperaturesShowAsMissingEachOnItsOwn)
{
    struct Case
    {
        const char *extra, *status, *text;
    };
    const Case cases[] = {
        {"showCurrentTemp=1", "iconState=0,setPoint=-200,currentTemp=20.5", "20.5 / --"},
        {"showCurrentTemp=1", "iconState=0,setPoint=21,currentTemp=x", "-- / 21.0 °C"},
        {"showCurrentTemp=1", "iconState=0,setPoint=300,currentTemp=-200", "-- / --"},
        {"", "iconState=0,setPoint=-200", "--"},
        {"showUnit=0", "iconState=0,setPoint=19.5", "19.5"},
        {"CF=1", "iconState=0,setPoint=70", "70.0 °F"},
    };
    for (const Case &k : cases) {
        TkavroRTCCell *c = classic(QLatin1String(k.extra));
        ASSERT_NE(c, nullptr);
        push(c, k.status);
        EXPECT_EQ(c->valueLabel()->text(), QString::fromUtf8(k.text)) << k.status;
        // Neither the -200 marker nor an out-of-range 300 may leak into the text.
        EXPECT_FALSE(c->valueLabel()->text().contains(QLatin1String("200"))) << k.status;
        stack.reset();
    }
}

// Mode buttons 1, 2, 4 and 5 send commands 1, 2, 11 and 12. In the normal state button 3 sends 6
// with the opposite sign of heatCoolState (1 gives -1), but only with "canManualHeatCoolChange".
// In iconState 2 it sends 3 instead. Minus and plus send 4 with -1 and 1. With "hvaccontrol" the
// six buttons send 99 with modes 6, 0, 1, 3, 14 and 9. With canOperate 0, nothing is sent.
TEST_F(RtcCellTest, ClassicButtonsSendTheirCommands)
{
    struct Case
    {
        const char *extra, *status;
        int button;         // 1-6 mode buttons, 7 minus, 8 plus
        const char *suffix; // nullptr: nothing
    };
    const char *all = "OFFbutton=1,ECObutton=1,Awaybutton=1,BPbutton=1,canManualHeatCoolChange=1";
    const char *hvac = "hvaccontrol=1,HVAC1button=1,HVAC2button=1,HVAC3button=1,HVAC4button=1,"
                       "HVAC5button=1,HVAC6button=1";
    const Case cases[] = {
        {all, "canOperate=1,iconState=0", 1, ",1,0,0.0"},
        {all, "canOperate=1,iconState=0", 2, ",2,0,0.0"},
        {all, "canOperate=1,iconState=0,heatCoolState=1", 3, ",6,-1,0.0"},
        {all, "canOperate=1,iconState=0,heatCoolState=-1", 3, ",6,1,0.0"},
        {all, "canOperate=1,iconState=2", 3, ",3,0,0.0"},
        {"", "canOperate=1,iconState=0", 3, nullptr}, // no manual switch-over
        {all, "canOperate=1,iconState=0", 4, ",11,0,0.0"},
        {all, "canOperate=1,iconState=0", 5, ",12,0,0.0"},
        {all, "canOperate=1,iconState=0", 7, ",4,-1,0.0"},
        {all, "canOperate=1,iconState=0", 8, ",4,1,0.0"},
        {hvac, "canOperate=1,iconState=0", 1, ",99,6,0.0"},
        {hvac, "canOperate=1,iconState=0", 2, ",99,0,0.0"},
        {hvac, "canOperate=1,iconState=0", 3, ",99,1,0.0"},
        {hvac, "canOperate=1,iconState=0", 4, ",99,3,0.0"},
        {hvac, "canOperate=1,iconState=0", 5, ",99,14,0.0"},
        {hvac, "canOperate=1,iconState=0", 6, ",99,9,0.0"},
        // Not operable: nothing goes out.
        {all, "canOperate=0,iconState=0", 1, nullptr},
        {hvac, "canOperate=0,iconState=0", 6, nullptr},
        {all, "canOperate=0,iconState=0,heatCoolState=1", 3, nullptr},
    };
    for (const Case &k : cases) {
        TkavroRTCCell *c = classic(QLatin1String(k.extra));
        ASSERT_NE(c, nullptr);
        push(c, k.status);
        // Cleared after building and pushing, so only the click's sends are compared.
        log.clear();
        QWidget *target = k.button == 7   ? static_cast<QWidget *>(c->minusButton())
                          : k.button == 8 ? static_cast<QWidget *>(c->plusButtonWidget())
                                          : c->modeButton(k.button);
        click(target);
        // A null suffix means the click must send nothing at all.
        const QStringList want = k.suffix ? QStringList{cmd(k.suffix)} : QStringList{};
        EXPECT_EQ(actions.sends(), want) << k.extra << " " << k.status << " button " << k.button;
        // Each case builds a fresh page, so the old stack goes first.
        stack.reset();
    }
}

// With "FANbutton" and "heatfan" the fan line shows while heating. "2 AUTO" is current speed 2
// with a set speed of -1. Opening the panel turns the value label into "Fan AUTO", and plus and
// minus then send fan command 7 instead of the set-point command 4.
TEST_F(RtcCellTest, ClassicFanLineTogglesThePanelWhoseButtonsStepTheFan)
{
    TkavroRTCCell *c = classic(QStringLiteral("FANbutton=1,heatfan=1"));
    ASSERT_NE(c, nullptr);
    push(c,
         "canOperate=1,iconState=0,heatCoolState=1,currentFanSpeed=2,setFanSpeed=-1,setPoint=21");
    EXPECT_TRUE(c->fanLineShown());
    EXPECT_EQ(c->fanSpeedLabel()->text(), QStringLiteral("2 AUTO"));
    click(c->fanLine());
    EXPECT_TRUE(c->fanPanelOpen());
    EXPECT_EQ(c->valueLabel()->text(), QStringLiteral("Fan AUTO"));
    click(c->plusButtonWidget());
    click(c->minusButton());
    EXPECT_EQ(actions.sends(), (QStringList{cmd(",7,1,0.0"), cmd(",7,-1,0.0")}));
    // Ten seconds after the last press the panel closes by itself.
    later(10001);
    // Tick() is where the row compares the clock: 10001 ms after the last press is past the ten
    // seconds, so the panel closes.
    c->Tick();
    EXPECT_FALSE(c->fanPanelOpen());
    // With the panel closed, the value label shows the set point again.
    EXPECT_EQ(c->valueLabel()->text(), QStringLiteral("21.0 °C"));
    // While cooling the fan applies only with "coolfan".
    push(c, "heatCoolState=-1");
    // The merged status now reports cooling, and "coolfan" is not set, so the line hides.
    EXPECT_FALSE(c->fanLineShown());
    click(c->fanLine());
    EXPECT_FALSE(c->fanPanelOpen());
}

// Special iconStates swap the plus button for a state icon and mark one mode button with "KnD1":
// state 2 marks button 1, 3 marks 5, 5 marks 2 and 6 marks 4, while 7, 8, 9, 1 and an unknown 42
// mark none. 42 shows the same icon as 1. "ECObutton=2" changes the eco icon. The value label
// stays empty unless "showTempSA" or "showTempCA" allows a temperature.
TEST_F(RtcCellTest, ClassicSpecialStatesShowTheirIconAndActiveButton)
{
    struct Case
    {
        const char *extra, *status, *icon;
        int active; // the button on "KnD1", 0 for none
        const char *text;
    };
    const char *all = "OFFbutton=1,ECObutton=1,Awaybutton=1,BPbutton=1";
    const Case cases[] = {
        {all, "iconState=2", "rtc008", 1, ""},
        {all, "iconState=3", "rtc004", 5, ""},
        {all, "iconState=5", "im474", 2, ""},
        {"ECObutton=2", "iconState=5", "im226", 2, ""},
        {all, "iconState=6", "im476", 4, ""},
        {all, "iconState=7", "rtc003", 0, ""},
        {all, "iconState=8", "rtc005", 0, ""},
        {all, "iconState=9", "rtc010", 0, ""},
        {all, "iconState=1", "rtc006", 0, ""},
        {all, "iconState=42", "rtc006", 0, ""},
        {"showTempSA=1", "iconState=2,setPoint=16", "rtc008", 0, "16.0 °C"},
        {"showCurrentTemp=1,showTempCA=1", "iconState=2,setPoint=16,currentTemp=18", "rtc008", 0,
         "18.0 °C"},
        {"showCurrentTemp=1,showTempCA=1,showTempSA=1", "iconState=2,setPoint=16,currentTemp=18",
         "rtc008", 0, "18.0 / 16.0 °C"},
    };
    for (const Case &k : cases) {
        TkavroRTCCell *c = classic(QLatin1String(k.extra));
        ASSERT_NE(c, nullptr);
        // Prefixing canOperate=1 keeps every case operable, so dimming plays no part.
        push(c, (QByteArray("canOperate=1,") + k.status).constData());
        EXPECT_EQ(c->stateIconName(), QLatin1String(k.icon)) << k.status;
        EXPECT_TRUE(c->stateIcon()->isVisible()) << k.status;
        EXPECT_FALSE(c->plusButtonWidget()->isVisible()) << k.status;
        EXPECT_EQ(c->valueLabel()->text(), QString::fromUtf8(k.text)) << k.status;
        for (int i = 1; i <= 5; ++i) {
            // Button 3 follows heatCoolState rather than the special state, and hidden buttons
            // have no meaningful background, so both are skipped.
            if (i == 3 || c->modeButton(i)->isHidden())
                continue;
            EXPECT_EQ(c->modeButton(i)->backgroundName(),
                      i == k.active ? QStringLiteral("KnD1") : QStringLiteral("KnL0"))
                << k.status << " button " << i;
        }
        stack.reset();
    }
}

TEST_F(RtcCellTest, HvacModeHighlightsItsButton)
{
    TkavroRTCCell *c = classic(QStringLiteral("hvaccontrol=1,HVAC1button=1,HVAC2button=1,"
                                              "HVAC3button=1,HVAC4button=1,HVAC5button=1,"
                                              "HVAC6button=1"));
    ASSERT_NE(c, nullptr);
    // Each pair is an HVAC mode and the button it marks, the same mapping the button commands use.
    const QList<QPair<int, int>> modes = {{6, 1}, {0, 2}, {1, 3}, {3, 4}, {14, 5}, {9, 6}};
    for (const auto &[mode, button] : modes) {
        c->setRTCstatus(QStringLiteral("canOperate=1,iconState=0,HVACcontrolMode=%1").arg(mode));
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ(c->modeButton(i)->backgroundName(),
                      i == button ? QStringLiteral("KnD1") : QStringLiteral("KnL0"))
                << "mode " << mode << " button " << i;
        // In HVAC mode button 3 is an ordinary mode button and keeps its own picture instead of
        // the heat/cool one.
        EXPECT_EQ(c->modeButton(3)->pictureName(), QStringLiteral("hvac023"));
    }
}

TEST_F(RtcCellTest, NotOperableDimsEverything)
{
    TkavroRTCCell *c = classic(QStringLiteral("OFFbutton=1,ECObutton=1"));
    ASSERT_NE(c, nullptr);
    push(c, "canOperate=1,iconState=0,setPoint=20");
    EXPECT_TRUE(c->plusButtonWidget()->isVisible());
    EXPECT_NE(c->modeButton(1)->pictureTint(), TkavroRTCCell::kDimTint);
    // The status only says canOperate=0, and the other fields stay as they were; the change alone
    // must hide plus and minus and tint the pictures.
    push(c, "canOperate=0");
    EXPECT_FALSE(c->plusButtonWidget()->isVisible());
    EXPECT_FALSE(c->minusButton()->isVisible());
    for (int i : {1, 2, 3})
        EXPECT_EQ(c->modeButton(i)->pictureTint(), TkavroRTCCell::kDimTint) << i;
    // Operable again: the pictures come back.
    push(c, "canOperate=1");
    EXPECT_NE(c->modeButton(1)->pictureTint(), TkavroRTCCell::kDimTint);
}

// The small row splits the temperatures: the set point goes in the value label and the current
// temperature in its own label. Its state icon comes from iconState, heatCoolState and the extra.
TEST_F(RtcCellTest, SmallRowShowsSetPointCurrentTemperatureAndStateIcon)
{
    TkavroRTCSmallCell *s = small(QStringLiteral("showCurrentTemp=1"));
    ASSERT_NE(s, nullptr);
    push(s, kHeating);
    EXPECT_EQ(s->valueLabel()->text(), QStringLiteral("21.5 °C"));
    EXPECT_EQ(s->currentLabel()->text(), QStringLiteral("20.5 °C"));
    EXPECT_EQ(s->stateIconName(), QStringLiteral("rtc021d1"));

    struct Case
    {
        const char *extra, *status, *icon, *value, *current;
    };
    // iconState 4 shows the same icon as heating, and 9 shows an icon without the suffix. "noMode"
    // shows no icon. With "hvaccontrol" mode 14 gets an HVAC icon. In special states the set point
    // shows only with "showTempSA". A missing set point prints "--" without a unit.
    const Case cases[] = {
        {"", "iconState=4,setPoint=20", "rtc021d1", "", ""},
        {"showTempSA=1", "iconState=5,setPoint=20", "rtc022d1", "20.0 °C", ""},
        {"ECObutton=2,showTempSA=1", "iconState=5,setPoint=20", "rtc023d1", "20.0 °C", ""},
        {"showCurrentTemp=1,showTempCA=1", "iconState=6,setPoint=20,currentTemp=19", "rtc020d1", "",
         "19.0 °C"},
        {"", "iconState=9", "rtc010", "", ""},
        {"", "iconState=0,setPoint=-200", "rtc021d1", "--", ""},
        {"noMode", "iconState=2,setPoint=20", "", "", ""},
        {"hvaccontrol=1", "iconState=0,HVACcontrolMode=14,setPoint=20", "hvac025", "20.0 °C", ""},
    };
    for (const Case &k : cases) {
        // The row from the start of this test still owns a stack, which must go before small()
        // builds again.
        stack.reset();
        TkavroRTCSmallCell *c = small(QLatin1String(k.extra));
        ASSERT_NE(c, nullptr);
        push(c, k.status);
        EXPECT_EQ(c->stateIconName(), QLatin1String(k.icon)) << k.extra << " " << k.status;
        EXPECT_EQ(c->valueLabel()->text(), QString::fromUtf8(k.value)) << k.status;
        EXPECT_EQ(c->currentLabel()->text(), QString::fromUtf8(k.current)) << k.status;
    }
}

// ---- popup ----------------------------------------------------------------------

class RtcPopupTest : public RtcCellTest
{
protected:
    // Builds a small row, pushes the status, moves the clock on and taps the row. It returns the
    // shared popup, or null if no small row was made.
    TRTCPopupForm *open(const QString &extra, const char *status)
    {
        cell = small(extra);
        if (!cell)
            return nullptr;
        push(cell, status);
        later();
        click(cell);
        return TRTCPopupForm::shared(false);
    }
    // Presses at the point that stands for the first set point, moves through the rest and
    // releases at the last; dialPointFor maps a set point to a position on the dial.
    void drag(TRTCPopupForm *popup, const QList<double> &setPoints)
    {
        QWidget *dial = popup->circlePanel();
        QTest::mousePress(dial, Qt::LeftButton, {}, popup->dialPointFor(setPoints.first()));
        for (int i = 1; i < setPoints.size(); ++i) {
            // Each move is a later moment, so the pause before sending counts from the last
            // movement, not from the press.
            clock += 50;
            QTest::mouseMove(dial, popup->dialPointFor(setPoints.at(i)));
        }
        QTest::mouseRelease(dial, Qt::LeftButton, {}, popup->dialPointFor(setPoints.last()));
    }

    TkavroRTCSmallCell *cell = nullptr;
};

TEST_F(RtcPopupTest, TapOpensThePopupWithTheRowsState)
{
    TRTCPopupForm *popup = open(QStringLiteral("showCurrentTemp=1"), kHeating);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(host.shown, popup->content());
    EXPECT_TRUE(popup->isShown());
    EXPECT_EQ(popup->parentCell(), cell);
    EXPECT_EQ(popup->rtcid(), 3);
    EXPECT_EQ(popup->titleLabel()->text(), QStringLiteral("Living"));
    // The popup prints its temperatures without the space before °C that the row uses.
    EXPECT_EQ(popup->setPointLabel()->text(), QStringLiteral("21.5°C"));
    EXPECT_EQ(popup->currentTempLabel()->text(), QStringLiteral("20.5°C"));
    // (21.5 - 16) / (26 - 16) = 0.55 in the default range.
    EXPECT_DOUBLE_EQ(popup->dialFraction(), 0.55);
    // The knob turns over 240 degrees centred on zero: 0.55 maps to 240 * 0.55 - 120 = 12.
    EXPECT_DOUBLE_EQ(popup->knobAngle(), 240 * 0.55 - 120);
    EXPECT_EQ(popup->heatCoolPicture(), QStringLiteral("rtc032d1"));
    EXPECT_FALSE(popup->heatCoolImage()->isHidden());
    EXPECT_TRUE(popup->stateIcon()->isHidden());
    EXPECT_EQ(popup->activeButton(), 3);
    // Without fan or HVAC rows the popup asks for 617 x 505; the fan panel makes it 635 high.
    EXPECT_EQ(popup->content()->property("popupPreferredSize").toSize(), QSize(617, 505));
    // Opening and showing the state must not send anything.
    EXPECT_TRUE(actions.sends().isEmpty());
    // Statuses of its row reach it.
    push(cell, "setPoint=19,heatCoolState=-2");
    EXPECT_EQ(popup->setPointLabel()->text(), QStringLiteral("19.0°C"));
    EXPECT_EQ(popup->heatCoolPicture(), QStringLiteral("rtc030d1"));
    // A missing set point shows as missing, never as -200.
    push(cell, "setPoint=-200,currentTemp=-200");
    EXPECT_EQ(popup->setPointLabel()->text(), QStringLiteral("--"));
    EXPECT_EQ(popup->currentTempLabel()->text(), QStringLiteral("--"));
}

TEST_F(RtcPopupTest, DialDragSendsTheStepsAfterTheLastMovement)
{
    TRTCPopupForm *popup = open(QString(), "canOperate=1,iconState=0,setPoint=20");
    ASSERT_NE(popup, nullptr);
    // The drag ends at 22, four half-degree steps above 20.
    drag(popup, {20, 20.5, 21, 21.5, 22});
    EXPECT_DOUBLE_EQ(popup->setToSetPoint(), 22);
    EXPECT_EQ(popup->setPointLabel()->text(), QStringLiteral("22.0°C"));
    // (22 - 16) / 10 = 0.6.
    EXPECT_DOUBLE_EQ(popup->dialFraction(), 0.6);
    // The last movement and the release happen at the same clock value, so this is exactly 700 ms
    // after them.
    clock += 700;
    popup->Tick();
    EXPECT_TRUE(actions.sends().isEmpty()); // not yet: 700 ms exactly
    // A status meanwhile does not move the dial back.
    push(cell, "setPoint=20");
    EXPECT_EQ(popup->setPointLabel()->text(), QStringLiteral("22.0°C"));
    clock += 1;
    popup->Tick();
    // 2 degrees / 0.5 = 4 step commands, all sent in one Tick once the pause has passed.
    EXPECT_EQ(actions.sends(), QStringList(4, cmd(",4,1,0.0")));
    popup->Tick();
    // The pending change is cleared after sending, so a second Tick adds nothing.
    EXPECT_EQ(actions.sends().size(), 4);

    // Down again: the steps start where the last ones ended.
    log.clear();
    // Steps count from 22, the last sent target, not from the 20 the device reported, so this
    // gives two steps down.
    drag(popup, {22, 21});
    later(701);
    popup->Tick();
    EXPECT_EQ(actions.sends(), QStringList(2, cmd(",4,-1,0.0")));
}

// By key the dial moves half a degree per arrow and two degrees per page
// key, within its range, and sends like a drag after the pause.
TEST_F(RtcPopupTest, DialWorksByKey)
{
    TRTCPopupForm *popup = open(QString(), "canOperate=1,iconState=0,setPoint=20");
    ASSERT_NE(popup, nullptr);
    QWidget *dial = popup->circlePanel();
    EXPECT_TRUE(dial->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(dial);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Dial);
    QTest::keyClick(dial, Qt::Key_Up);
    QTest::keyClick(dial, Qt::Key_Right);
    QTest::keyClick(dial, Qt::Key_PageUp);
    QTest::keyClick(dial, Qt::Key_Down);
    // 20 + 0.5 (Up) + 0.5 (Right) + 2 (PageUp) - 0.5 (Down) = 22.5.
    EXPECT_DOUBLE_EQ(popup->setToSetPoint(), 22.5);
    EXPECT_EQ(popup->setPointLabel()->text(), QStringLiteral("22.5°C"));
    EXPECT_TRUE(iface->text(QAccessible::Name).startsWith(QStringLiteral("Set point 22")));
    later(701);
    popup->Tick();
    // 2.5 degrees / 0.5 = 5 upward steps.
    EXPECT_EQ(actions.sends(), QStringList(5, cmd(",4,1,0.0")));
    // Never beyond the range.
    for (int i = 0; i < 40; ++i)
        QTest::keyClick(dial, Qt::Key_PageUp);
    // Forty page keys add 80 degrees, far more than the range, so the dial must stop at its top.
    const double top = popup->setToSetPoint();
    QTest::keyClick(dial, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(popup->setToSetPoint(), top);
}

// A stepSize of 0 falls back to 0.5, and the status puts the old set point at 30, above the 16-26
// range.
TEST_F(RtcPopupTest, DialIgnoresTheCentreTheGapAndOutsideAndCapsTheSteps)
{
    TRTCPopupForm *popup = open(QStringLiteral("stepSize=0,minComfTemp=16,maxComfTemp=26"),
                                "canOperate=1,iconState=0,setPoint=30");
    ASSERT_NE(popup, nullptr);
    QWidget *dial = popup->circlePanel();
    // Half the dial's width is used for both coordinates of the centre point.
    const int c = dial->width() / 2;
    // The centre, the gap at the bottom, beyond the ring.
    for (const QPoint p : {QPoint(c, c), QPoint(c + 10, c - 20), QPoint(c, c + 100),
                           QPoint(c - 200, c), QPoint(c, c - 170)})
        popup->Panel2MouseXY(p.x(), p.y());
    // None of the five positions may start a change.
    EXPECT_FALSE(popup->setPointPending());
    // The whole dial down from 30 (above the range): clamped to 26 first.
    drag(popup, {17, 16.2}); // the end itself may round to just beyond the dial
    later(701);
    popup->Tick();
    // From 30 clamped to 26 down to 16 is 10 / 0.5 = 20 steps, the cap for this range.
    EXPECT_EQ(actions.sends(), QStringList(20, cmd(",4,-1,0.0")));

    // Leaving the dial ends the press: moves after it change nothing.
    QTest::mousePress(dial, Qt::LeftButton, {}, popup->dialPointFor(20));
    QEvent leave(QEvent::Leave);
    // A bare Leave event is enough to end the press.
    QCoreApplication::sendEvent(dial, &leave);
    QTest::mouseMove(dial, popup->dialPointFor(24));
    // The press started at 20; after leaving, moves are ignored.
    EXPECT_DOUBLE_EQ(popup->setToSetPoint(), 20);
    QTest::mouseRelease(dial, Qt::LeftButton, {}, popup->dialPointFor(24));
    // The release after leaving does not set a value either.
    EXPECT_DOUBLE_EQ(popup->setToSetPoint(), 20);
}

TEST_F(RtcPopupTest, ModeButtonsSendTheLastChoiceAfterAPause)
{
    TRTCPopupForm *popup = open(QStringLiteral("OFFbutton=1,ECObutton=1,Awaybutton=1,BPbutton=1"),
                                "canOperate=1,iconState=0,setPoint=20");
    ASSERT_NE(popup, nullptr);
    for (int i = 1; i <= 5; ++i)
        EXPECT_FALSE(popup->modeButton(i)->isHidden()) << i;
    // Button 6 exists only for HVAC control.
    EXPECT_TRUE(popup->modeButton(6)->isHidden());
    click(popup->modeButton(2)); // eco
    EXPECT_EQ(popup->activeButton(), 2);
    // The choice shows at once, before anything is sent.
    EXPECT_EQ(popup->stateIconPicture(), QStringLiteral("rtc022d1"));
    clock += 300;
    // 300 ms after eco, which is still within the pause, so eco is replaced.
    click(popup->modeButton(1)); // off
    EXPECT_EQ(popup->activeButton(), 1);
    // The next status does not undo the choice.
    push(cell, "iconState=0");
    EXPECT_EQ(popup->activeButton(), 1);
    // 701 ms after the last click only "off" goes out.
    clock += 701;
    popup->Tick();
    EXPECT_EQ(actions.sends(), QStringList{cmd(",1,0,0.0")});
    popup->Tick();
    EXPECT_EQ(actions.sends().size(), 1);

    // A mode choice cancels a dial change waiting to be sent.
    log.clear();
    // iconState 2 makes button 3 send command 3, as on the classic row.
    push(cell, "iconState=2,setPoint=20");
    drag(popup, {20, 23});
    // Choosing a mode drops the dial change to 23 that was waiting; only the mode command follows.
    click(popup->modeButton(3));
    later(701);
    popup->Tick();
    EXPECT_EQ(actions.sends(), QStringList{cmd(",3,0,0.0")});

    struct Case
    {
        int button;
        const char *suffix;
    };
    const Case modes[] = {
        {1, ",1,0,0.0"}, {2, ",2,0,0.0"}, {3, ",3,0,0.0"}, {4, ",11,0,0.0"}, {5, ",12,0,0.0"}};
    // Each mode alone, after its own pause.
    for (const Case &k : modes) {
        log.clear();
        click(popup->modeButton(k.button));
        later(701);
        popup->Tick();
        EXPECT_EQ(actions.sends(), QStringList{cmd(k.suffix)}) << k.button;
    }
}

TEST_F(RtcPopupTest, HvacButtonsAndFanAndHeatCool)
{
    TRTCPopupForm *popup =
        open(QStringLiteral("hvaccontrol=1,HVAC1button=1,HVAC2button=1,HVAC3button=1,"
                            "HVAC4button=1,HVAC5button=1,HVAC6button=1,FANbutton=1,heatfan=1,"
                            "canManualHeatCoolChange=1"),
             "canOperate=1,iconState=0,HVACcontrolMode=14,heatCoolState=1,currentFanSpeed=2,"
             "setFanSpeed=-1,setPoint=21");
    ASSERT_NE(popup, nullptr);
    // HVAC mode 14 marks button 5.
    EXPECT_EQ(popup->activeButton(), 5);
    EXPECT_EQ(popup->modeButton(5)->size(), QSize(100, 100));
    // The active button sits in the middle of the row.
    EXPECT_EQ(popup->modeButton(5)->x() + 50, popup->buttonsPanel()->width() / 2);
    EXPECT_EQ(popup->modeButton(1)->pictureName(), QStringLiteral("hvac021"));
    // The fan panel makes the popup 130 higher than the plain 505.
    EXPECT_EQ(popup->content()->property("popupPreferredSize").toSize(), QSize(617, 635));
    EXPECT_FALSE(popup->fanPanel()->isHidden());
    // Current speed 2 and set speed -1, written with " / " here and without it on the classic row.
    EXPECT_EQ(popup->fanLabel()->text(), QStringLiteral("2 / AUTO"));

    const char *hv[] = {",99,6,0.0", ",99,0,0.0",  ",99,1,0.0",
                        ",99,3,0.0", ",99,14,0.0", ",99,9,0.0"};
    for (int i = 1; i <= 6; ++i) {
        log.clear();
        click(popup->modeButton(i));
        EXPECT_EQ(popup->activeButton(), i);
        later(701);
        popup->Tick();
        // HVAC buttons send 99 with the mode, and only after the pause, like the other modes.
        EXPECT_EQ(actions.sends(), QStringList{cmd(hv[i - 1])}) << i;
    }

    log.clear();
    push(cell, "state=1"); // the status right after a mode choice is dropped
    // This status is applied; fan speeds -2 and 300 both print as "-".
    push(cell, "iconState=0,heatCoolState=1,currentFanSpeed=-2,setFanSpeed=300");
    EXPECT_EQ(popup->fanLabel()->text(), QStringLiteral("- / -"));
    click(popup->fanDownButton());
    click(popup->fanUpButton());
    click(popup->heatCoolImage());
    // Fan and heat/cool clicks send at once without a Tick; while heating the switch sends 6 with
    // -1.
    EXPECT_EQ(actions.sends(), (QStringList{cmd(",7,-1,0.0"), cmd(",7,1,0.0"), cmd(",6,-1,0.0")}));
    // Cooling without "coolfan": no fan panel; the switch goes the other way.
    log.clear();
    push(cell, "heatCoolState=-1");
    // Cooling without "coolfan" hides the fan panel.
    EXPECT_TRUE(popup->fanPanel()->isHidden());
    click(popup->heatCoolImage());
    // The switch sign flips with heatCoolState: -1 sends 1.
    EXPECT_EQ(actions.sends(), QStringList{cmd(",6,1,0.0")});
}

TEST_F(RtcPopupTest, NotOperableDimsThePopupAndSendsNothing)
{
    TRTCPopupForm *popup =
        open(QStringLiteral("OFFbutton=1,FANbutton=1,heatfan=1,canManualHeatCoolChange=1"),
             "canOperate=0,iconState=0,heatCoolState=1,setPoint=20");
    ASSERT_NE(popup, nullptr);
    for (int i : {1, 3})
        EXPECT_EQ(popup->modeButton(i)->pictureTint(), TRTCPopupForm::kDimTint) << i;
    // The fan buttons are disabled, not only tinted.
    EXPECT_FALSE(popup->fanDownButton()->isEnabled());
    click(popup->modeButton(1));
    drag(popup, {20, 24});
    click(popup->heatCoolImage());
    // The slots are called directly because clicks on disabled buttons do not reach them.
    popup->FanButton1FGClick();
    popup->FanButton2FGClick();
    later(701);
    popup->Tick();
    popup->closePopup();
    EXPECT_TRUE(actions.sends().isEmpty());
    // Neither the drag nor any other input changed the popup's own set point.
    EXPECT_DOUBLE_EQ(popup->status().setPoint, 20);
}

// Closing sends any waiting choices at once, each once. The host reparents the content into its
// window when showing it and hands it back when closing, so reparenting back to the popup is how a
// close is simulated.
TEST_F(RtcPopupTest, ClosingSendsWhatWasChosenOnce)
{
    TRTCPopupForm *popup =
        open(QStringLiteral("ECObutton=1"), "canOperate=1,iconState=0,setPoint=20");
    ASSERT_NE(popup, nullptr);
    // Nothing chosen: closing sends nothing.
    QWidget *content = popup->content();
    content->setParent(&host.window); // the window host shows it
    content->setParent(popup);        // and gives it back when closed
    // Handing the content back counts as closed.
    EXPECT_FALSE(popup->isShown());
    EXPECT_TRUE(actions.sends().isEmpty());

    later();
    click(cell);
    click(popup->modeButton(2));
    // The mode was clicked before the drag, so the later dial change is kept, not cancelled.
    drag(popup, {20, 21});
    // The mode choice cancelled nothing here: the dial moved after it.
    content->setParent(&host.window);
    content->setParent(popup);
    // The mode goes first, then (21 - 20) / 0.5 = 2 steps, without waiting for the pause.
    EXPECT_EQ(actions.sends(), (QStringList{cmd(",2,0,0.0"), cmd(",4,1,0.0"), cmd(",4,1,0.0")}));
    later(701);
    popup->Tick();
    popup->closePopup();
    // Everything was already sent on closing; neither the Tick nor the explicit close resends it.
    EXPECT_EQ(actions.sends().size(), 3);

    // Closed by the program (its row going away) the same holds.
    log.clear();
    // A row without a parent, made by the test so it can be deleted while the popup belongs to it.
    auto *own = new TkavroRTCSmallCell(nullptr, cell->pagecomponent());
    own->resize(400, 80);
    later();
    click(own);
    // Tapping another row moves the shared popup to that row.
    EXPECT_EQ(popup->parentCell(), own);
    click(popup->modeButton(3));
    const qsizetype closes = host.log.count(QStringLiteral("close"));
    // Deleting the owning row sends the waiting mode and closes the popup through the host exactly
    // once.
    delete own;
    EXPECT_EQ(actions.sends(), QStringList{cmd(",3,0,0.0")});
    EXPECT_EQ(host.log.count(QStringLiteral("close")), closes + 1);
}

// Two test-owned rows, for thermostats 3 and 4, share one popup. Ownership moves to whichever row
// was tapped last, and deleting a row that does not own the popup leaves it alone.
TEST_F(RtcPopupTest, EveryOpenerOwnsThePopupAndLeavingNeverDropsAnothers)
{
    kavro::TkavroDesign::instance().setDesign(kavro::kDesignOne, 1, false, false);
    // Only the page and its two row components are needed; the cells build() makes are not used.
    build({{QStringLiteral("3"), QString()}, {QStringLiteral("4"), QString()}});
    // Rows of their own, so that the test may destroy them.
    std::vector<TkavroPageComponent *> comps = page->getSection(0)->rowCells();
    auto *a = new TkavroRTCSmallCell(nullptr, comps.at(0));
    auto *b = new TkavroRTCSmallCell(nullptr, comps.at(1));
    for (TkavroRTCSmallCell *c : {a, b})
        c->resize(400, 80);
    push(a, "canOperate=1,setPoint=20,iconState=0");
    // The second row's value is 4, so its statuses arrive as "rtc4".
    push(b, "canOperate=1,setPoint=24,iconState=0", "rtc4");
    later();
    click(a);
    TRTCPopupForm *popup = TRTCPopupForm::shared(false);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->parentCell(), a);
    click(b);
    EXPECT_EQ(popup->parentCell(), b);
    EXPECT_EQ(popup->rtcid(), 4);
    // The popup shows the new owner's state at once.
    EXPECT_EQ(popup->setPointLabel()->text(), QStringLiteral("24.0°C"));
    // The other row's statuses no longer reach it.
    push(a, "setPoint=18");
    EXPECT_EQ(popup->setPointLabel()->text(), QStringLiteral("24.0°C"));

    const qsizetype closes = host.log.count(QStringLiteral("close"));
    delete a;
    EXPECT_EQ(popup->parentCell(), b);
    EXPECT_TRUE(popup->isShown());
    EXPECT_EQ(host.log.count(QStringLiteral("close")), closes);
    delete b;
    // Deleting the owner clears the parent, hides the popup and logs one close.
    EXPECT_EQ(popup->parentCell(), nullptr);
    EXPECT_FALSE(popup->isShown());
    EXPECT_EQ(host.log.count(QStringLiteral("close")), closes + 1);
}

// ---- against the fake device ---------------------------------------------------------

class RtcOnDevice : public CellDeviceFixture
{
protected:
    // The shared popup outlives the page, so it is deleted before the device fixture tears down.
    void TearDown() override
    {
        if (TRTCPopupForm *popup = TRTCPopupForm::shared(false))
            delete popup;
        CellDeviceFixture::TearDown();
    }
    FakeCellPopupHost popups;
};

TEST_F(RtcOnDevice, PushedStateShowsAndPlusReachesTheDevice)
{
    // This fixture does not run RtcCellTest's SetUp, so the locale is set here for the "." in the
    // expected text.
    QLocale::setDefault(QLocale::c());
    // build() with the thermostat's number as the row's value.
    page = makeCellPage({{QStringLiteral("rtc"), QStringLiteral("Living"), QString(), QString(),
                          QStringLiteral("showCurrentTemp=1")}});
    page->getSection(0)->rowCells().at(0)->setValueText(QStringLiteral("3"));
    stack = std::make_unique<TkavroPages>(nullptr, page.get());
    stack->resize(420, 600);
    // The router connects the stack to the fake device, so device statuses reach the row.
    stack->setStatusRouter(&host.router, {0});
    stack->show();
    auto *cell = qobject_cast<TkavroRTCCell *>(stack->top()->listpage()->cells().value(0));
    ASSERT_NE(cell, nullptr);

    // The same status as in kHeating, this time going through the device and the router instead of
    // push().
    device.pushStatus(QStringLiteral("S rtc3 S ") + b64(kHeating));
    // The status arrives asynchronously, so the label is polled for up to 5000 ms.
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] { return cell->valueLabel()->text() == QStringLiteral("20.5 / 21.5 °C"); }, 5000))
        << cell->valueLabel()->text().toStdString();
    QTest::mouseClick(cell->plusButtonWidget(), Qt::LeftButton, {},
                      cell->plusButtonWidget()->rect().center());
    ASSERT_TRUE(waitForSends(1));
    // The device receives the same numbers the fake actions log as ",4,1,0.0" for a plus click.
    EXPECT_EQ(sends(), QStringList{QStringLiteral("group=rtc3,4,1,0.0|eis=|value=x")});
}

} // namespace
