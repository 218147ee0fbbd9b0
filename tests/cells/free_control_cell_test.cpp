/*
 * Drives the free-control and temperature-control cells through their plus and minus buttons and
 * through status strings, and checks what each press sends, what the value label shows and which
 * status ids the cell asks for. The fixture builds one-row pages into a shown TkavroPages stack,
 * injects a cell clock it advances by hand so time rules can be tested without waiting, and
 * records sends and requests through FakeCellActions. SetUp clears the shared status cache and
 * pins the C locale so numbers format with a point. TearDown removes the stack before the page it
 * shows, then restores the clock and the locale. A last fixture runs one press and two pushed
 * statuses against the fake device.
 */
#include "cell_device_fixture.h"
#include "design.h"
#include "fake_cell_actions.h"
#include "free_control_cell.h"
#include "list_page.h"
#include "page_controller.h"
#include "plate_button.h"
#include "value_cells.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

namespace {

using Row = CellDeviceFixture::Row;

class FreeControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kavro::registerCells();
        // The status cache is shared by every cell; a value left in it would seed the next test's
        // cells, as the cached 0 in the temperature test shows.
        TkavroStatusCache::instance().clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        // Every time rule of the cells reads this lambda, so advancing clock moves time at once;
        // it captures this, which is why TearDown clears it before the fixture dies.
        kavro::setCellClock([this] { return clock; });
        // With the C locale the expected texts such as "21.00" hold on any machine.
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override
    {
        stack.reset();
        page.reset();
        kavro::setCellClock({});
        QLocale::setDefault(QLocale::system());
    }

    // Builds rows into a new page and a shown stack, replacing the fixture's earlier page and
    // stack, and returns the cells of the top list page; a cell pointer from an earlier call must
    // not be used after the next one.
    QList<TkavroBaseCell *> build(const QList<Row> &rows)
    {
        page = makeCellPage(rows);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(420, 600);
        stack->show();
        return stack->top()->listpage()->cells();
    }
    // Every row built here has status id 20 and send group 1/2/3, which the expected send lines
    // and status calls rely on; returns null if the row did not become a free-control cell.
    TkavroFreeControlCell *one(const QString &extra, const QString &type = "freecontrol")
    {
        return qobject_cast<TkavroFreeControlCell *>(
            build({{type, "Level", "20", "1/2/3", extra}}).value(0));
    }
    // Feeds a status with value type F the way routed statuses arrive, so texts such as "19,46" or
    // "abc" go through the cell's own parsing.
    void status(TkavroBaseCell *cell, const QString &group, const QString &value)
    {
        cell->processStatusString(group, value, QStringLiteral("F"));
    }
    // Taps the buttons: '+' plus, '-' minus, with the clock running on.
    void press(TkavroFreeControlCell *cell, const QString &presses)
    {
        for (QChar p : presses) {
            // The clock moves 300 ms before each click, so a press happens later than anything
            // before it; the hold test counts its 500 and 600 ms from the last of these steps.
            clock += 300;
            // Both arms are cast to QWidget so the conditional has one type for either button.
            QWidget *b = p == u'+' ? static_cast<QWidget *>(cell->plusButton())
                                   : static_cast<QWidget *>(cell->minButton());
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        }
    }

    qint64 clock = 100000;
    QStringList log;
    // actions is built from &log, so log must be declared first; members are initialised in
    // declaration order.
    FakeCellActions actions{&log};
    std::unique_ptr<TkavroPageComponent> page;
    // Declared after page, so the stack is also destroyed before the page by default.
    std::unique_ptr<TkavroPages> stack;
};

TEST_F(FreeControlTest, PressesStepWithinTheLimitsAndSendEveryValue)
{
    // Each case gives the row's extra settings, the status to start from, the presses, the raw
    // values expected to be sent and the final label text. Clamping trace: with limits 5..30 a
    // start of 40 is first brought to 30, and the default step of 1 then sends 29 down or 30 up;
    // from -200 it becomes 5 and + sends 6.
    const struct
    {
        const char *extra, *start, *presses;
        QStringList sent;
        const char *text;
    } cases[] = {
        // The last step stops at the maximum, and further presses send it again.
        {"minval=0,maxval=100,decimals=1", "99.5", "+++", {"100", "100", "100"}, "100.0"},
        {"minval=0,maxval=100", "0.5", "--", {"0", "0"}, "0.00"},
        {"minval=0,maxval=100,st=2.5", "10", "+-+", {"12.5", "10", "12.5"}, "12.50"},
        {"minval=0,maxval=100,st=0.1,decimals=1", "20", "+++", {"20.1", "20.2", "20.3"}, "20.3"},
        // A step that is no positive number is half a unit.
        {"minval=0,maxval=100,st=0", "10", "+", {"10.5"}, "10.50"},
        {"minval=0,maxval=100,st=-2", "10", "+", {"10.5"}, "10.50"},
        {"minval=0,maxval=100,st=abc", "10", "-", {"9.5"}, "9.50"},
        // An old value outside the limits is first brought inside, then stepped.
        {"minval=5,maxval=30", "40", "-", {"29"}, "29.00"},
        {"minval=5,maxval=30", "40", "+", {"30"}, "30.00"},
        {"minval=5,maxval=30", "-200", "+", {"6"}, "6.00"},
        // Limits upside down are the same limits.
        {"minval=30,maxval=5", "40", "-", {"29"}, "29.00"},
        // Limits are in shown units; the raw value is sent.
        {"factor=0.5,minval=0,maxval=50,decimals=1", "40", "+", {"42"}, "21.0"},
        {"factor=0.5,shift=10,minval=0,maxval=50,decimals=1", "20", "-", {"18"}, "19.0"},
        // A factor of 0 or no number is 1: never a division by zero.
        {"factor=0", "3", "+", {"4"}, "4.00"},
        {"factor=x", "3", "-", {"2"}, "2.00"},
        {"sendEIS=5.010,minval=0,maxval=255,decimals=0", "254", "++", {"255", "255"}, "255"},
        {"preunits=*e;,units=*s;kW,minval=0,maxval=10", "1", "+", {"2"}, "\u20ac2.00 kW"},
    };
    // Trace of the factor cases: raw 40 shows as 40 × 0.5 = 20, one step up gives 21 shown, sent
    // as 21 / 0.5 = 42, and the label reads 21.0. With shift=10, raw 20 shows as 0.5 × 20 + 10 =
    // 20; one step down gives 19, sent as (19 − 10) / 0.5 = 18.
    for (const auto &c : cases) {
        // Log and cache are cleared per case so neither the sends nor a cached value of the
        // previous case leak into this one.
        log.clear();
        TkavroStatusCache::instance().clear();
        TkavroFreeControlCell *cell = one(QLatin1String(c.extra));
        ASSERT_NE(cell, nullptr) << c.extra;
        status(cell, QStringLiteral("20"), QLatin1String(c.start));
        press(cell, QLatin1String(c.presses));
        QStringList expected;
        // The EIS is read from the cell, so the table need not repeat it; the sendEIS=5.010 case
        // checks that the row's own setting reaches the send line.
        const QString eis = cell->sendEIS();
        for (const QString &v : c.sent)
            expected << QStringLiteral("send 1/2/3 %1 %2").arg(eis, v);
        EXPECT_EQ(actions.sends(), expected) << c.extra << " from " << c.start;
        EXPECT_EQ(cell->valLabel()->text(), QString::fromUtf8(c.text)) << c.extra;
        // The fake actions remember which cell sent last; it must be the cell pressed.
        EXPECT_EQ(actions.lastSender, cell);
        // Every value sent lies within the limits.
        for (const QString &v : c.sent) {
            // Turns each raw value back into shown units; only the cases with shift=10 have a
            // shift, so it is read off the extra text instead of the cell.
            const double shown =
                v.toDouble() * cell->factor() +
                (QLatin1String(c.extra).contains(QLatin1String("shift=10")) ? 10 : 0);
            // The small tolerance absorbs floating rounding in the product with factor.
            EXPECT_GE(shown, cell->minval() - 1e-9) << c.extra;
            EXPECT_LE(shown, cell->maxval() + 1e-9) << c.extra;
        }
    }
}

TEST_F(FreeControlTest, ARunOfPressesSendsNoMoreThanTheStepsBetweenTheLimits)
{
    TkavroFreeControlCell *cell = one(QStringLiteral("minval=0,maxval=2,st=1"));
    ASSERT_NE(cell, nullptr);
    // The cap is the number of steps between the limits: (2 − 0) / 1 = 2.
    EXPECT_EQ(cell->pressCap(), 2);
    status(cell, QStringLiteral("20"), QStringLiteral("0"));
    // Five presses up from 0: the first two send 1 and 2, the cap ends the run, and the last three
    // send nothing.
    press(cell, QStringLiteral("+++++"));
    EXPECT_EQ(actions.sends(), (QStringList{QStringLiteral("send 1/2/3 5.001 1"),
                                            QStringLiteral("send 1/2/3 5.001 2")}));
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("2.00"));
    // The other direction starts a new run.
    press(cell, QStringLiteral("-"));
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 1/2/3 5.001 1"));
    // So does a value of the device.
    press(cell, QStringLiteral("---"));
    // The single minus before and these three form one run of four presses in one direction; with
    // the cap of 2 only the first of the three sends 0, taking the count from three to four.
    EXPECT_EQ(actions.sends().size(), 4);
    // The clock moves 2000 ms so the status falls outside the one-second hold after the last press
    // and is taken as the device's value, which starts a new run.
    clock += 2000;
    status(cell, QStringLiteral("20"), QStringLiteral("1"));
    press(cell, QStringLiteral("-"));
    EXPECT_EQ(actions.sends().size(), 5);
    EXPECT_EQ(actions.sends().last(), QStringLiteral("send 1/2/3 5.001 0"));

    // A step wider than the range: one command per run.
    TkavroFreeControlCell *wide = one(QStringLiteral("minval=0,maxval=1,st=5"));
    // A step of 5 on the range 0..1 still allows one press per run.
    EXPECT_EQ(wide->pressCap(), 1);
    // Equal limits give a range of zero and still a cap of 1.
    EXPECT_EQ(one(QStringLiteral("minval=3,maxval=3"))->pressCap(), 1);
    EXPECT_EQ(one(QString())->pressCap(), 200);
}

TEST_F(FreeControlTest, TempControlSendsTemperaturesAndShowsDegrees)
{
    TkavroFreeControlCell *cell =
        one(QStringLiteral("minval=5,maxval=30,st=0.5"), QStringLiteral("tempcontrol"));
    ASSERT_NE(cell, nullptr);
    // A tempcontrol row sends with 9.001, where a freecontrol row uses 5.001.
    EXPECT_EQ(cell->sendEIS(), QStringLiteral("9.001"));
    EXPECT_EQ(cell->height(), 75);
    // The cached 0 lies outside the limits: nothing to show yet.
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("--"));
    status(cell, QStringLiteral("20"), QStringLiteral("21"));
    // The temperature type adds the degree unit and two decimals when the row sets neither.
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("21.00 \u00b0C"));
    press(cell, QStringLiteral("+"));
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 1/2/3 9.001 21.5")});
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("21.50 \u00b0C"));
    // The press also writes the new set point into the page component, where the value outlives
    // the cell.
    EXPECT_FLOAT_EQ(float(cell->pagecomponent()->currentFValue()), 21.5f);
    // The row's own settings win over the defaults.
    TkavroFreeControlCell *f =
        one(QStringLiteral("decimals=1,units=*s;K"), QStringLiteral("tempcontrol"));
    // The row's decimals=1 and units K replace the two decimals and the degree unit of the type.
    status(f, QStringLiteral("20"), QStringLiteral("21"));
    EXPECT_EQ(f->valLabel()->text(), QStringLiteral("21.0 K"));
}

TEST_F(FreeControlTest, StatusOfTheValueIsHeldOneSecondAfterAPressTheSecondValueIsNot)
{
    TkavroFreeControlCell *cell = one(QStringLiteral("ct=15,minval=0,maxval=40"));
    ASSERT_NE(cell, nullptr);
    // No second value yet: shown as missing, never as a number.
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("-- / 0.00"));
    status(cell, QStringLiteral("20"), QStringLiteral("20"));
    // From the set point 20 the press sends 21 and shows it at once.
    press(cell, QStringLiteral("+"));
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("-- / 21.00"));
    // 500 ms after the press the old value 20 arriving again is inside the hold and ignored, so
    // 21.00 stays; the second value of id 15 is taken at once.
    clock += 500;
    status(cell, QStringLiteral("20"), QStringLiteral("20"));
    // A comma works as decimal separator: "19,46" is read as 19.46.
    status(cell, QStringLiteral("15"), QStringLiteral("19,46"));
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("19.46 / 21.00"));
    EXPECT_FLOAT_EQ(float(cell->pagecomponent()->currentFValue2()), 19.46f);
    // Another 600 ms makes 1100 ms since the press, past the hold, so the device's 20 now replaces
    // 21.
    clock += 600;
    status(cell, QStringLiteral("20"), QStringLiteral("20"));
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("19.46 / 20.00"));
    // Garbage keeps both.
    for (const char *bad : {"", "abc", "nan", "1e999"}) {
        status(cell, QStringLiteral("20"), QLatin1String(bad));
        status(cell, QStringLiteral("15"), QLatin1String(bad));
        EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("19.46 / 20.00")) << bad;
    }
    // Each is checked on its own: a set point beyond the limits is missing,
    // the second value is still shown.
    status(cell, QStringLiteral("20"), QStringLiteral("-200"));
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("19.46 / --"));
    // -3 lies below minval 0 yet is shown: the limits apply only to the set point.
    status(cell, QStringLiteral("15"), QStringLiteral("-3"));
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("-3.00 / --"));

    EXPECT_EQ(cell->statusIds(), (QStringList{QStringLiteral("20"), QStringLiteral("15")}));
    actions.asks.clear();
    cell->RefreshValues();
    // Each ask is "id/tag": tag 0 for the set point, tag 1 for the second value.
    EXPECT_EQ(actions.asks, (QStringList{QStringLiteral("20/0"), QStringLiteral("15/1")}));
}

TEST_F(FreeControlTest, SecondValueFromTheCacheAndItsIds)
{
    // The page is built without one() so its component can hold values before the cell is made
    // from it.
    page = makeCellPage({{"freecontrol", "Level", "20", "1/2/3", "ct=15,shiftread=16"}});
    TkavroPageComponent *c = page->getSection(0)->getCell(0);
    // FValue2 holds the second value and FValue3 the shift; the cell must read both from the
    // component when it is built.
    c->setCurrentFValue2(18.5);
    c->setCurrentFValue3(1.5);
    stack = std::make_unique<TkavroPages>(nullptr, page.get());
    stack->show();
    auto *cell = qobject_cast<TkavroFreeControlCell *>(stack->top()->listpage()->cells().value(0));
    ASSERT_NE(cell, nullptr);
    // The second value comes from the component; the set point shows 0.00, as no value of id 20
    // was given.
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("18.50 / 0.00"));
    EXPECT_DOUBLE_EQ(cell->shiftValue(), 1.5);
    const QStringList ids{QStringLiteral("20"), QStringLiteral("15"), QStringLiteral("16")};
    EXPECT_EQ(cell->statusIds(), ids);
    // The static form gives the same ids from the component alone, without a cell.
    EXPECT_EQ(TkavroFreeControlCell::statusIdsOf(c), ids);
    actions.asks.clear();
    cell->RefreshValues();
    // The shiftread id 16 is asked with tag 2, after the set point and the second value.
    EXPECT_EQ(actions.asks, (QStringList{QStringLiteral("20/0"), QStringLiteral("15/1"),
                                         QStringLiteral("16/2")}));
    // "ct=0" is no second value.
    TkavroFreeControlCell *none = one(QStringLiteral("ct=0"));
    EXPECT_EQ(none->statusIds(), QStringList{QStringLiteral("20")});
    EXPECT_EQ(none->valLabel()->text(), QStringLiteral("0.00"));
}

TEST_F(FreeControlTest, ShiftModesSendOnlyTheShift)
{
    // Each case gives the settings, the shift to start from, the presses, the exact send lines and
    // the shift afterwards. Without shifteis the send uses 6.010, where the shift rounds half up
    // before each step: 0.6 becomes 1, so + sends 2 and − sends 0; −0.5 becomes 0, so − sends −1.
    // With shifteis=9.002 and shiftstep=0.5, + + − sends 0.5, 1 and 0.5; a shiftstep that is no
    // positive number steps by 1.
    const struct
    {
        const char *extra, *shift, *presses;
        QStringList sent;
        double shiftAfter;
    } cases[] = {
        // Counter shifts: the shift rounded half up, then one up or down.
        {"shiftsend=1/1/9,shiftread=11", "0.6", "+", {"send 1/1/9 6.010 2"}, 2},
        {"shiftsend=1/1/9,shiftread=11", "0.6", "-", {"send 1/1/9 6.010 0"}, 0},
        {"shiftsend=1/1/9,shiftread=11", "-0.5", "-", {"send 1/1/9 6.010 -1"}, -1},
        {"shiftsend=1/1/9,shiftread=11",
         "-2",
         "--",
         {"send 1/1/9 6.010 -3", "send 1/1/9 6.010 -4"},
         -4},
        // Other types step by "shiftstep".
        {"shiftsend=1/1/9,shifteis=9.002,shiftstep=0.5",
         "0",
         "++-",
         {"send 1/1/9 9.002 0.5", "send 1/1/9 9.002 1", "send 1/1/9 9.002 0.5"},
         0.5},
        {"shiftsend=1/1/9,shifteis=9.002,shiftstep=0.1",
         "0",
         "+++",
         {"send 1/1/9 9.002 0.1", "send 1/1/9 9.002 0.2", "send 1/1/9 9.002 0.3"},
         0.3},
        {"shiftsend=1/1/9,shifteis=9.002,shiftstep=abc", "0", "+", {"send 1/1/9 9.002 1"}, 1},
        {"shiftsend=1/1/9,shifteis=9.002,shiftstep=-1", "0", "+", {"send 1/1/9 9.002 1"}, 1},
    };
    for (const auto &c : cases) {
        log.clear();
        TkavroStatusCache::instance().clear();
        TkavroFreeControlCell *cell = one(QLatin1String(c.extra));
        ASSERT_NE(cell, nullptr);
        // The set point 20 lies within the default limits, so presses can move the shown value and
        // the shift goes out.
        status(cell, QStringLiteral("20"), QStringLiteral("20"));
        // Only rows with shiftread=11 get the start shift, as a value of id 11 with tag 2; the
        // others start from 0, which their table entries give as "0".
        if (QLatin1String(c.extra).contains(QLatin1String("shiftread")))
            cell->setValue(QStringLiteral("11"), {}, QLatin1String(c.shift), 2);
        EXPECT_DOUBLE_EQ(cell->shiftValue(), QString::fromLatin1(c.shift).toDouble());
        press(cell, QLatin1String(c.presses));
        EXPECT_EQ(actions.sends(), c.sent) << c.extra << " " << c.shift;
        EXPECT_DOUBLE_EQ(cell->shiftValue(), c.shiftAfter) << c.extra;
    }
}

TEST_F(FreeControlTest, ShiftStopsWhereTheShownValueCannotMove)
{
    TkavroFreeControlCell *cell = one(QStringLiteral("shiftsend=1/1/9,minval=0,maxval=20"));
    ASSERT_NE(cell, nullptr);
    // A row with shiftsend and no shifteis sends its shift with 6.010.
    EXPECT_EQ(cell->shiftEIS(), QStringLiteral("6.010"));
    status(cell, QStringLiteral("20"), QStringLiteral("20"));
    // At the maximum 20 a press up cannot move the shown value, so no shift is sent either.
    press(cell, QStringLiteral("+"));
    EXPECT_TRUE(actions.sends().isEmpty());
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("20.00"));
    press(cell, QStringLiteral("-"));
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 1/1/9 6.010 -1")});
    // On screen the value moved by one step, although only the shift went out.
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("19.00"));
}

TEST_F(FreeControlTest, DisabledAndPreviewCellsSendNothing)
{
    TkavroFreeControlCell *cell = one(QStringLiteral("minval=0,maxval=40"));
    ASSERT_NE(cell, nullptr);
    status(cell, QStringLiteral("20"), QStringLiteral("20"));
    // A disabled cell neither sends nor moves its label.
    cell->setEnabled(false);
    press(cell, QStringLiteral("+-"));
    EXPECT_TRUE(actions.sends().isEmpty());
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("20.00"));
    cell->setEnabled(true);
    // A preview cell moves its label by one step but sends nothing.
    cell->preview = true;
    press(cell, QStringLiteral("+"));
    EXPECT_TRUE(actions.sends().isEmpty());
    EXPECT_EQ(cell->valLabel()->text(), QStringLiteral("21.00"));
}

// The text is the shortest decimal that reads back as the same float: 20.1f is not exactly 20.1,
// yet "20.1" is enough; negative zero prints as "0", 1e-5 has no exponent, and 16777216 = 2^24
// prints in full.
TEST_F(FreeControlTest, SendTextIsTheShortestDecimalOfTheSingle)
{
    const struct
    {
        float v;
        const char *text;
    } cases[] = {{21.5f, "21.5"},   {20.1f, "20.1"}, {0.0f, "0"},        {-0.0f, "0"},
                 {-3.25f, "-3.25"}, {255.0f, "255"}, {1e-5f, "0.00001"}, {16777216.0f, "16777216"}};
    for (const auto &c : cases)
        EXPECT_EQ(TkavroFreeControlCell::sendText(c.v), QLatin1String(c.text)) << c.v;
}

TEST_F(FreeControlTest, ClassicLookLightForegroundAndDesignOneLayout)
{
    TkavroFreeControlCell *cell = one(QStringLiteral("ct=15"));
    ASSERT_NE(cell, nullptr);
    // The classic layout hides the side labels.
    EXPECT_FALSE(cell->leftLabel()->isVisible());
    EXPECT_FALSE(cell->rightLabel()->isVisible());
    EXPECT_EQ(cell->minButton()->geometry(), QRect(10, 22, 30, 30));
    // The plus button mirrors the minus button: width − 40 for a 30-wide button leaves the same
    // margin of 10 as the minus button on the left.
    EXPECT_EQ(cell->plusButton()->geometry(), QRect(cell->width() - 40, 22, 30, 30));
    cell->SetfgColor(0xFFFFFFFF);
    EXPECT_EQ(cell->topLabel()->palette().color(QPalette::WindowText), QColor(Qt::white));
    cell->setEnabled(false);
    // A disabled cell draws its top label with alpha 0x7F.
    EXPECT_EQ(cell->topLabel()->palette().color(QPalette::WindowText).alpha(), 0x7F);

    kavro::TkavroDesign::instance().setDesign(kavro::kDesignOne, 1, false, false);
    // The unique_ptr only serves its deleter: it puts the classic design back when the test ends,
    // even when an ASSERT returns early.
    const std::unique_ptr<void, void (*)(void *)> classicAfterwards(
        this, [](void *) { kavro::TkavroDesign::instance().setDesign(0, 0, false, false); });
    TkavroFreeControlCell *d = nullptr;
    // Keeps the last free-control cell among the built cells.
    for (TkavroBaseCell *c : build({{"tempcontrol", "Living", "20", "1/2/3", "ct=15"}}))
        if (auto *f = qobject_cast<TkavroFreeControlCell *>(c))
            d = f;
    ASSERT_NE(d, nullptr);
    status(d, QStringLiteral("20"), QStringLiteral("21"));
    status(d, QStringLiteral("15"), QStringLiteral("19.5"));
    // In design one the set point moves to valLabel2 and the second value takes valLabel, each
    // with the degree unit of the type.
    EXPECT_EQ(d->valLabel2()->text(), QStringLiteral("21.00 \u00b0C"));
    EXPECT_EQ(d->valLabel()->text(), QStringLiteral("19.50 \u00b0C"));
    EXPECT_TRUE(d->valLabel()->isVisible());
    EXPECT_GE(d->innerHeight(), 120);
    EXPECT_EQ(d->minButton()->geometry(), QRect(25, 58, 50, 50));
    // width − 76 for a 50-wide button leaves a right margin of 26.
    EXPECT_EQ(d->plusButton()->geometry(), QRect(d->width() - 76, 58, 50, 50));
    EXPECT_EQ(d->plusButton()->shownPlateColor(),
              kavro::TkavroDesign::instance().color(kavro::PaletteRole::RoundButton));
    // (25, 25) is the centre of the 50 × 50 button.
    QTest::mouseClick(d->plusButton(), Qt::LeftButton, {}, QPoint(25, 25));
    // 21 plus the default step of 1 sends 22.
    EXPECT_EQ(actions.sends(), QStringList{QStringLiteral("send 1/2/3 9.001 22")});
    // After the click the button no longer draws as pressed.
    EXPECT_FALSE(d->plusButton()->isPressed());
}

// A press reaches the device as its request; a pushed status reaches the rows.
class FreeControlOnDevice : public CellDeviceFixture
{
};

TEST_F(FreeControlOnDevice, PlusSendsTheSetPointAndStatusesReachTheRows)
{
    // The C locale keeps "21.00" and "21.5" independent of the machine; the last line puts the
    // system locale back.
    QLocale::setDefault(QLocale::c());
    const QList<TkavroBaseCell *> cells =
        build({{"tempcontrol", "Living", "85", "4/0/2", "minval=5,maxval=30,st=0.5"},
               {"tempc", "Room", "86", "", ""}});
    auto *control = qobject_cast<TkavroFreeControlCell *>(cells.value(0));
    auto *room = qobject_cast<TkavroFreeValueCell *>(cells.value(1));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(room, nullptr);
    // Status line "S 85 F 21": status id 85, value type F, value 21, matching the control row.
    device.pushStatus(QStringLiteral("S 85 F 21"));
    // The pushed status reaches the cell through the fake device asynchronously, hence the wait of
    // up to five seconds.
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] { return control->valLabel()->text() == QStringLiteral("21.00 \u00b0C"); }, 5000));
    QTest::mouseClick(control->plusButton(), Qt::LeftButton, {},
                      control->plusButton()->rect().center());
    ASSERT_TRUE(waitForSends(1));
    // The device receives the send as its group, EIS and raw value fields.
    EXPECT_EQ(sends(), QStringList{QStringLiteral("group=4/0/2|eis=9.001|value=21.5")});
    EXPECT_EQ(control->valLabel()->text(), QStringLiteral("21.50 \u00b0C"));

    device.pushStatus(QStringLiteral("S 86 F 19.456"));
    ASSERT_TRUE(FakeThread::waitUntil(
        [&] { return room->rightLabel()->text() == QStringLiteral("19.46 \u00b0C"); }, 5000));
    // Still one send: statuses reaching rows send nothing back.
    EXPECT_EQ(sends().size(), 1);
    QLocale::setDefault(QLocale::system());
}

} // namespace
