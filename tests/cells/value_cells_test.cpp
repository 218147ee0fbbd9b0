/*
 * Checks the cells that show values. The static helpers of the free value, clock and flex text
 * cells are checked directly against tables of inputs and expected texts. ValueCellsTest builds a
 * real page from rows with makeCellPage and TkavroPages, then feeds status strings to the cells.
 * The cells' requests go to FakeCellActions, whose asks and sends are inspected after
 * RefreshValues. The edit text and flex label tests build single widgets with no page around them.
 */
#include "cell_test_support.h"
#include "cells.h"
#include "design.h"
#include "fake_cell_actions.h"
#include "free_control_cell.h"
#include "languages.h"
#include "list_page.h"
#include "page_component.h"
#include "page_controller.h"
#include "pages.h"
#include "status_cache.h"
#include "value_cells.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Row = CellRow;

// ---------------------------------------------------------------------------
// Value text

TEST(ValueText, EightSignificantDigitsFixedDecimalsAndUnits)
{
    // The C locale is used so the decimal separator is a point; the German checks after the loop
    // cover the comma.
    const QLocale c = QLocale::c();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row gives value, decimals, prefix, units and the expected text. The second row computes
    // 0.1 × 300 − 5 in float, like the factor=0.1,shift=-5 row of a later test, so a float
    // rounding error must still print 25.0. The table also fixes these rules: at most eight
    // significant digits, past that E notation with no plus sign, decimals clamped to 0..18,
    // halves rounded away from zero, and "--" for NaN and both infinities.
    const struct
    {
        double value;
        int decimals;
        const char *pre, *units, *text;
    } cases[] = {
        {21.456, 2, "", " \u00b0C", "21.46 \u00b0C"},
        {double(0.1f * 300.0f - 5.0f), 1, "", " \u00b0C", "25.0 \u00b0C"},
        {0, 2, "", "", "0.00"},
        {0, 0, "", "", "0"},
        {-5, 2, "", "", "-5.00"},
        {-0.001, 2, "", "", "0.00"}, // no minus before a zero
        {0.006, 2, "", "", "0.01"},
        {0.004, 2, "", "", "0.00"},
        {2.5, 0, "", "", "3"}, // halves away from zero
        {-2.5, 0, "", "", "-3"},
        {0.125, 2, "", "", "0.13"},
        {1.5, 5, "", "", "1.50000"},
        {3.14159, 0, "", "", "3"},
        {1234567.891, 2, "", "", "1234567.90"}, // 8 significant digits
        {12345678.9, 2, "", "", "12345679.00"},
        {0.1, 18, "", "", "0.100000000000000000"},
        {0.1, 30, "", "", "0.100000000000000000"}, // at most 18 decimals
        {7, -3, "", "", "7"},
        {1.23456789e-5, 10, "", "", "0.0000123457"},
        {99999999.4, 0, "", "", "99999999"},
        {99999999.7, 0, "", "", "1E8"}, // rounds up to nine digits
        {123456789, 2, "", "", "1.2345679E8"},
        {-123456789, 0, "", "", "-1.2345679E8"},
        {1e20, 2, "", "", "1E20"},
        {12.5, 2, "\u20ac ", "", "\u20ac 12.50"},
        {55.4, 0, "", " %", "55 %"},
        {std::nan(""), 2, "", " \u00b0C", "--"},
        {inf, 2, "", "", "--"},
        {-inf, 2, "", "", "--"},
    };
    // Value and decimals are streamed on failure so the failing row can be found.
    for (const auto &k : cases) {
        EXPECT_EQ(TkavroFreeValueCell::valueText(k.value, k.decimals, QString::fromUtf8(k.pre),
                                                 QString::fromUtf8(k.units), c),
                  QString::fromUtf8(k.text))
            << k.value << " " << k.decimals;
    }
    // The locale's decimal separator, in fixed and in scientific notation.
    const QLocale de(QLocale::German, QLocale::Germany);
    // 21.456 with two decimals rounds to 21.46 and takes the German comma.
    EXPECT_EQ(TkavroFreeValueCell::valueText(21.456, 2, {}, {}, de), QStringLiteral("21,46"));
    EXPECT_EQ(TkavroFreeValueCell::valueText(123456789, 2, {}, {}, de),
              QStringLiteral("1,2345679E8"));
    // Fixed notation uses the locale's decimal separator but never its digit grouping.
    EXPECT_EQ(TkavroFreeValueCell::valueText(1234567.891, 2, {}, {}, de),
              QStringLiteral("1234567,90")); // no thousands separators
}

// The returned result tests false on failure. Comma or point is accepted, surrounding spaces are
// trimmed, and exponents are read. Empty or blank text, trailing units, nan, inf, values that
// overflow a double such as 1e999, and more than one separator are all rejected.
TEST(ValueText, NumbersAreReadWithCommaOrPoint)
{
    EXPECT_EQ(TkavroFreeValueCell::readNumber(QStringLiteral("21,5")), 21.5);
    EXPECT_EQ(TkavroFreeValueCell::readNumber(QStringLiteral(" -3.25 ")), -3.25);
    EXPECT_EQ(TkavroFreeValueCell::readNumber(QStringLiteral("1e3")), 1000.0);
    for (const char *bad : {"", " ", "abc", "21.5 C", "nan", "inf", "-inf", "1e999", "1,2,3"})
        EXPECT_FALSE(TkavroFreeValueCell::readNumber(QLatin1String(bad))) << bad;
}

// ---------------------------------------------------------------------------
// Cells on a page

class ValueCellsTest : public ::testing::Test
{
protected:
    // Runs before each test. Every page starts from a cleared status cache, with cell animations
    // switched off and the C locale as default, so the cells format numbers with a point.
    void SetUp() override
    {
        kavro::registerCells();
        TkavroStatusCache::instance().clear();
        TkavroBaseCell::setAnimationsEnabled(false);
        QLocale::setDefault(QLocale::c());
    }
    // The stack is reset before the page because it was built with page.get() and keeps that raw
    // pointer. The image fetch hook is cleared because one test installs a lambda that captures
    // its local variables by reference. The locale is restored because tests change the
    // process-wide default.
    void TearDown() override
    {
        stack.reset();
        page.reset();
        TkavroImageCell::setImageFetch({});
        QLocale::setDefault(QLocale::system());
    }

    // Builds the page from the rows and wraps it in a TkavroPages of the given size. It shows the
    // page and builds every row of the top list page, then returns that page's cells in row order.
    // Each call replaces both page and stack.
    QList<TkavroBaseCell *> build(const QList<Row> &rows, QSize size = {420, 600})
    {
        page = makeCellPage(rows);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(size);
        stack->show();
        stack->top()->listpage()->buildAllRows();
        return stack->top()->listpage()->cells();
    }
    template <class T>
    T *first(const QList<Row> &rows, QSize size = {420, 600})
    {
        // Returns null when there is no first cell or when it is not a T; callers check the result
        // with ASSERT_NE.
        return qobject_cast<T *>(build(rows, size).value(0));
    }
    // The group must match the id in the row's third column for the cell to take the value; "F" is
    // passed as the third argument in every call.
    static void status(TkavroBaseCell *cell, const char *group, const char *value)
    {
        cell->processStatusString(QLatin1String(group), QString::fromUtf8(value),
                                  QStringLiteral("F"));
    }

    // log must be declared before actions, because actions is built from &log and members are
    // initialised in declaration order.
    QStringList log;
    FakeCellActions actions{&log};
    std::unique_ptr<TkavroPageComponent> page;
    std::unique_ptr<TkavroPages> stack;
};

TEST_F(ValueCellsTest, ListPageMakesTheCellClassesOfTheValueTypes)
{
    // Each row gives type, name, id, a fourth column filled only for the two control rows, and the
    // extra settings.
    const QList<TkavroBaseCell *> cells = build({{"freevalue", "Meter", "1", "", ""},
                                                 {"tempc", "Room", "2", "", ""},
                                                 {"inten", "Light", "3", "", ""},
                                                 {"wind", "Wind", "4", "", ""},
                                                 {"press", "Air", "5", "", ""},
                                                 {"humid", "Humidity", "6", "", ""},
                                                 {"time", "Clock", "7", "", ""},
                                                 {"freecontrol", "Level", "8", "1/1/8", ""},
                                                 {"tempcontrol", "Heating", "9", "1/1/9", ""},
                                                 {"flextext", "", "10", "", "desc=Hi"},
                                                 {"albumcover", "", "11", "", ""}});
    // ASSERT stops the test here so the at() calls below stay in range.
    ASSERT_EQ(cells.size(), 11);
    // The first six types, "freevalue" and the five measurement types, all become free value cells
    // and show the row's name on the left label.
    for (int i = 0; i < 6; ++i) {
        ASSERT_NE(qobject_cast<TkavroFreeValueCell *>(cells.at(i)), nullptr) << i;
        EXPECT_EQ(cells.at(i)->leftLabel()->text(), cells.at(i)->pagecomponent()->Name());
    }
    EXPECT_NE(qobject_cast<TkavroClockCell *>(cells.at(6)), nullptr);
    EXPECT_EQ(cells.at(6)->leftLabel()->text(), QStringLiteral("Clock"));
    auto *level = qobject_cast<TkavroFreeControlCell *>(cells.at(7));
    auto *heating = qobject_cast<TkavroFreeControlCell *>(cells.at(8));
    ASSERT_NE(level, nullptr);
    ASSERT_NE(heating, nullptr);
    EXPECT_EQ(level->topLabel()->text(), QStringLiteral("Level"));
    // The two control types differ in their sendEIS value, not in their class.
    EXPECT_EQ(level->sendEIS(), QStringLiteral("5.001"));
    EXPECT_EQ(heating->topLabel()->text(), QStringLiteral("Heating"));
    EXPECT_EQ(heating->sendEIS(), QStringLiteral("9.001"));
    EXPECT_NE(qobject_cast<TkavroFlexTextCell *>(cells.at(9)), nullptr);
    EXPECT_NE(qobject_cast<TkavroImageCell *>(cells.at(10)), nullptr);
}

TEST_F(ValueCellsTest, FreeValueRowsShowTheirValueWithSettingsAndDefaultUnits)
{
    // Extra settings are comma-separated key=value pairs. As the expected texts show, in units and
    // preunits "*s;" gives a space, "*g;" a degree sign, "*e;" a euro sign and "*k;" a comma. Each
    // measurement type has default units that "units=" empties. An unreadable factor, shift or
    // decimals leaves 1, 0 or 2 in place. The value passes through a float: 99999999 has no exact
    // float and becomes 100000000, printed "1E8", while 16777216, which is 2^24, is exact.
    const struct
    {
        const char *type, *extra, *status, *text;
    } cases[] = {
        {"tempc", "", "21.456", "21.46 \u00b0C"},
        {"tempc", "units=", "21.456", "21.46"},
        {"tempc", "decimals=1", "21,456", "21.5 \u00b0C"},
        {"inten", "", "350", "350.00 lux"},
        {"wind", "decimals=1", "3.25", "3.3 m/s"},
        {"press", "decimals=0", "101325", "101325 pa"},
        {"humid", "decimals=0", "55.4", "55 %"},
        {"freevalue", "factor=0.1,shift=-5,decimals=1,units=*s;*g;C", "300", "25.0 \u00b0C"},
        {"freevalue", "preunits=*e;*s;", "12,5", "\u20ac 12.50"},
        {"freevalue", "units=*s;kWh*k;*s;total", "7", "7.00 kWh, total"},
        {"freevalue", "factor=abc", "7", "7.00"}, // no factor: 1
        {"freevalue", "factor=", "7", "7.00"},
        {"freevalue", "decimals=x", "7", "7.00"}, // no integer: 2 stays
        {"freevalue", "decimals=1.5", "7", "7.00"},
        {"freevalue", "shift=abc", "7", "7.00"},
        {"freevalue", "", "-0.004", "0.00"},
        {"freevalue", "decimals=0", "123456789", "1.2345679E8"},
        {"freevalue", "decimals=0", "99999999", "1E8"}, // 99999999 is no single
        {"freevalue", "decimals=0", "16777216", "16777216"},
    };
    // Each case builds a fresh one-row page with id "10".
    for (const auto &c : cases) {
        auto *cell = first<TkavroFreeValueCell>({{c.type, "Value", "10", "", c.extra}});
        ASSERT_NE(cell, nullptr) << c.type;
        status(cell, "10", c.status);
        EXPECT_EQ(cell->rightLabel()->text(), QString::fromUtf8(c.text))
            << c.type << " " << c.extra << " " << c.status;
    }
}

// Unreadable status text and values for another id leave both the shown text and currentFValue
// unchanged.
TEST_F(ValueCellsTest, FreeValueKeepsItsValueForGarbageAndOtherIds)
{
    auto *cell = first<TkavroFreeValueCell>({{"tempc", "Room", "10", "", ""}});
    ASSERT_NE(cell, nullptr);
    // The cached value the page gave.
    EXPECT_EQ(cell->rightLabel()->text(), QStringLiteral("0.00 \u00b0C"));
    status(cell, "10", "21.456");
    EXPECT_FLOAT_EQ(float(cell->pagecomponent()->currentFValue()), 21.456f);
    for (const char *bad : {"", "abc", "nan", "inf", "1e999", "21,5 C"}) {
        status(cell, "10", bad);
        EXPECT_EQ(cell->rightLabel()->text(), QStringLiteral("21.46 \u00b0C")) << bad;
    }
    EXPECT_FLOAT_EQ(float(cell->pagecomponent()->currentFValue()), 21.456f);
    status(cell, "11", "5");
    // setValue with another id is ignored in the same way as processStatusString.
    cell->setValue(QStringLiteral("11"), {}, QStringLiteral("5"), 0);
    EXPECT_EQ(cell->rightLabel()->text(), QStringLiteral("21.46 \u00b0C"));
    // A value the settings take past the float range keeps the last text.
    cell->Setextra(QStringLiteral("factor=1e30"));
    const QString huge = cell->rightLabel()->text();
    EXPECT_TRUE(huge.endsWith(QStringLiteral("E31 \u00b0C"))) << huge.toStdString();
    // 1e20 × 1e30 = 1e50, past the largest float (about 3.4e38), so the previous text stays.
    status(cell, "10", "1e20");
    EXPECT_EQ(cell->rightLabel()->text(), huge);
    // New settings show the last value again.
    cell->Setextra(QStringLiteral("factor=2,decimals=0"));
    EXPECT_EQ(cell->rightLabel()->text(), QStringLiteral("2E20 \u00b0C"));
    status(cell, "10", "10");
    EXPECT_EQ(cell->rightLabel()->text(), QStringLiteral("20 \u00b0C"));

    // A refresh asks for the row's id and sends nothing to the device.
    cell->RefreshValues();
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("10/0")));
    EXPECT_TRUE(actions.sends().isEmpty());
}

TEST_F(ValueCellsTest, FreeValueUsesTheLocaleSeparator)
{
    // The default locale is set before the cell is built, so the cell is created under it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    auto *cell = first<TkavroFreeValueCell>({{"tempc", "Room", "10", "", ""}});
    ASSERT_NE(cell, nullptr);
    status(cell, "10", "21.456");
    EXPECT_EQ(cell->rightLabel()->text(), QStringLiteral("21,46 \u00b0C"));
}

// The page is built by hand so the cached value can be set before the stack exists: 300 × 0.1 − 5
// = 25.0 with one decimal. freevalue has no default units, so no unit follows.
TEST_F(ValueCellsTest, CachedValueIsShownWithTheRowsSettings)
{
    // The page is built from the cache: the row's factor applies at once.
    page = makeCellPage({{"freevalue", "Meter", "10", "", "factor=0.1,shift=-5,decimals=1"}});
    page->getSection(0)->getCell(0)->setCurrentFValue(300);
    stack = std::make_unique<TkavroPages>(nullptr, page.get());
    stack->resize(420, 600);
    stack->show();
    auto *cell = qobject_cast<TkavroFreeValueCell *>(stack->top()->listpage()->cells().value(0));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rightLabel()->text(), QStringLiteral("25.0"));
}

// ---------------------------------------------------------------------------
// Clock

TEST(ClockFormat, FormatsOfTheDisplayFlags)
{
    // The flags are date, US month-first order, time, 24-hour and seconds. Five spaces separate
    // date and time, "nn" stands for minutes, and the 12-hour forms use "h" and add "ampm". With
    // neither date nor time the format is empty.
    const struct
    {
        bool date, us, time, h24, secs;
        const char *format;
    } cases[] = {
        {true, false, true, true, true, "dd-mm-yyyy     hh:nn:ss"},
        {true, true, true, true, true, "mm-dd-yyyy     hh:nn:ss"},
        {false, false, true, true, false, "hh:nn"},
        {false, false, true, false, true, "h:nn:ss ampm"},
        {true, false, true, false, false, "dd-mm-yyyy     h:nn ampm"},
        {true, false, false, true, true, "dd-mm-yyyy"},
        {false, false, false, true, true, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TkavroClockCell::buildFormat(c.date, c.us, c.time, c.h24, c.secs),
                  QLatin1String(c.format));
}

// Epoch 0 gives 01-01-1970 00:00:00, so the seconds are shown as UTC, not local time.
TEST(ClockFormat, SecondsSince1970InTwelveAndTwentyFourHours)
{
    const QLocale c = QLocale::c();
    const struct
    {
        qint64 secs;
        const char *format, *text;
    } cases[] = {
        {0, "dd-mm-yyyy     hh:nn:ss", "01-01-1970     00:00:00"},
        {1700000000, "dd-mm-yyyy     hh:nn:ss", "14-11-2023     22:13:20"},
        {1700000000, "mm-dd-yyyy     hh:nn:ss", "11-14-2023     22:13:20"},
        {1700000000, "hh:nn", "22:13"},
        {1700000000, "h:nn:ss ampm", "10:13:20 PM"},
        {1700000000, "dd-mm-yyyy     h:nn ampm", "14-11-2023     10:13 PM"},
        {1700000000, "dd-mm-yyyy", "14-11-2023"},
        {1700000000, "", ""},
        {0, "h:nn ampm", "12:00 AM"},
        {43200, "h:nn ampm", "12:00 PM"},
        {3600 * 9 + 5, "hh:nn:ss", "09:00:05"},
        {3600 * 9 + 5, "h:nn:ss ampm", "9:00:05 AM"},
        // Beyond 32 bits.
        {4102444800LL, "dd-mm-yyyy     hh:nn:ss", "01-01-2100     00:00:00"},
        {-86400, "dd-mm-yyyy     hh:nn:ss", "31-12-1969     00:00:00"},
    };
    for (const auto &k : cases)
        EXPECT_EQ(TkavroClockCell::formatTime(k.secs, QLatin1String(k.format), c),
                  QLatin1String(k.text))
            << k.secs << " " << k.format;
    // The locale's time separator and AM/PM texts.
    EXPECT_EQ(TkavroClockCell::timeSeparator(c), QStringLiteral(":"));
    // The separator comes from timeSeparator rather than a literal, so the check holds whatever
    // the locale data gives.
    const QLocale fi(QLocale::Finnish, QLocale::Finland);
    const QString sep = TkavroClockCell::timeSeparator(fi);
    EXPECT_EQ(TkavroClockCell::formatTime(1700000000, QStringLiteral("hh:nn"), fi),
              QStringLiteral("22") + sep + QStringLiteral("13"));
    const QLocale de(QLocale::German, QLocale::Germany);
    // The AM/PM text comes from the locale, here de.pmText().
    EXPECT_EQ(TkavroClockCell::formatTime(1700000000, QStringLiteral("h:nn ampm"), de),
              QStringLiteral("10:13 ") + de.pmText());
}

// Every display flag defaults to on, and any value other than "1" clears a flag, so "secs=yes"
// removes the seconds.
TEST_F(ValueCellsTest, ClockShowsPushedSecondsWithItsSettings)
{
    const struct
    {
        const char *extra, *text;
    } cases[] = {
        {"", "14-11-2023     22:13:20"},
        {"secs=0,date=0", "22:13"},
        {"24h=0", "14-11-2023     10:13:20 PM"},
        {"24h=0,secs=0,date=0", "10:13 PM"},
        {"US=1", "11-14-2023     22:13:20"},
        {"date=0,time=0", ""},
        {"time=0", "14-11-2023"},
        {"secs=yes", "14-11-2023     22:13"}, // only "1" sets a flag
    };
    for (const auto &c : cases) {
        auto *clock = first<TkavroClockCell>({{"time", "Clock", "7", "", c.extra}});
        ASSERT_NE(clock, nullptr);
        status(clock, "7", "1700000000");
        EXPECT_EQ(clock->rightLabel()->text(), QLatin1String(c.text)) << c.extra;
    }
}

// Only a value from processStatusString starts the ticking, not the cached value given while the
// page was built.
TEST_F(ValueCellsTest, ClockTicksFromTheLastDeviceValueOnlyWithTick)
{
    auto *clock = first<TkavroClockCell>({{"time", "Clock", "7", "", ""}});
    ASSERT_NE(clock, nullptr);
    // The cached value given while the page was built does not run.
    EXPECT_EQ(clock->rightLabel()->text(), QStringLiteral("01-01-1970     00:00:00"));
    EXPECT_FALSE(clock->isTicking());
    status(clock, "7", "1700000000");
    EXPECT_TRUE(clock->isTicking());
    // Each onTick adds one second: 22:13:20 becomes 22:13:22 after two ticks.
    clock->onTick();
    clock->onTick();
    EXPECT_EQ(clock->rightLabel()->text(), QStringLiteral("14-11-2023     22:13:22"));
    // A new device value resets it.
    status(clock, "7", "1700000100");
    // 1700000100 is 100 seconds later, so the clock jumps to 22:15:00.
    EXPECT_EQ(clock->rightLabel()->text(), QStringLiteral("14-11-2023     22:15:00"));
    // What is no whole number of seconds is ignored.
    for (const char *bad : {"", "abc", "1.5", "1700000200.0"}) {
        status(clock, "7", bad);
        EXPECT_EQ(clock->ival(), 1700000100) << bad;
    }
    status(clock, "8", "5");
    EXPECT_EQ(clock->ival(), 1700000100);
    // Without tick the clock stands still.
    clock->Setextra(QStringLiteral("tick=0"));
    EXPECT_FALSE(clock->isTicking());
    status(clock, "7", "1700000000");
    EXPECT_FALSE(clock->isTicking());
    EXPECT_EQ(clock->rightLabel()->text(), QStringLiteral("14-11-2023     22:13:20"));
    clock->RefreshValues();
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("7/0")));
}

TEST_F(ValueCellsTest, ClockRowHeights)
{
    const QList<TkavroBaseCell *> cells =
        build({{"time", "Full", "7", "", ""}, {"time", "Half", "8", "", "halfheight=1"}});
    ASSERT_EQ(cells.size(), 2);
    // A full row is 50 high, and halfheight=1 gives 25.
    EXPECT_EQ(cells.at(0)->height(), 50);
    EXPECT_EQ(cells.at(1)->height(), 25);
}

// ---------------------------------------------------------------------------
// Flex text

TEST(FlexText, TextsFromDescriptionAndValue)
{
    // The expected fallback is translated the same way, so the test holds in any language.
    const QString none = kavro::translate(QStringLiteral("No information available"));
    // Without knx the value is appended to the description. With knx each "[x]" is replaced by the
    // value. "*eqsign*" becomes "=" and "*comma*" becomes ",". A non-knx value of "0", or empty
    // description and value, gives the fallback; the knx "0" row shows that this rule applies only
    // without knx. With an empty description the value alone is shown.
    const struct
    {
        const char *desc;
        bool knx;
        const char *value;
        QString text;
    } cases[] = {
        {"Door *eqsign* open", false, "1", QStringLiteral("Door = open1")},
        {"Level [x] %", true, "42", QStringLiteral("Level 42 %")},
        {"[x] of [x]", true, "3", QStringLiteral("3 of 3")},
        {"Level [x] %", true, "0", QStringLiteral("Level 0 %")},
        {"State: ", false, "0", none},
        {"a*comma*b ", false, "x", QStringLiteral("a,b x")},
        {"Only text", false, "", QStringLiteral("Only text")},
        {"", false, "", none},
        {"", false, "Playing", QStringLiteral("Playing")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TkavroFlexTextCell::buildText(QString::fromUtf8(c.desc), c.knx,
                                                QString::fromUtf8(c.value)),
                  c.text)
            << c.desc << " " << c.value;
}

TEST_F(ValueCellsTest, FlexTextRowsBuildTheirTextFromTheStatus)
{
    const QList<TkavroBaseCell *> cells =
        build({{"flextext", "", "10", "", "desc=Door *eqsign* open"},
               {"flextext", "", "11", "", "kind=knx,desc=Level [x] %"}});
    auto *door = qobject_cast<TkavroFlexTextCell *>(cells.value(0));
    auto *level = qobject_cast<TkavroFlexTextCell *>(cells.value(1));
    ASSERT_NE(door, nullptr);
    ASSERT_NE(level, nullptr);
    // Before any status the label shows the description with its markers replaced.
    EXPECT_EQ(door->label()->text(), QStringLiteral("Door = open"));
    status(door, "10", "1");
    EXPECT_EQ(door->curtext(), QStringLiteral("Door = open1"));
    EXPECT_EQ(door->label()->text(), QStringLiteral("Door = open1"));
    // The inner FLabelx carries the same text as the outer label.
    EXPECT_EQ(door->label()->FLabelx->text(), QStringLiteral("Door = open1"));
    status(door, "10", "0");
    EXPECT_EQ(door->curtext(), kavro::translate(QStringLiteral("No information available")));
    // Another id is not this row's.
    status(door, "11", "7");
    EXPECT_EQ(door->curtext(), kavro::translate(QStringLiteral("No information available")));
    status(level, "11", "42");
    EXPECT_EQ(level->curtext(), QStringLiteral("Level 42 %"));
    // "kind=knx" stays once set.
    level->Setextra(QStringLiteral("desc=Level [x]!"));
    EXPECT_EQ(level->curtext(), QStringLiteral("Level 42!"));
    EXPECT_EQ(level->pagecomponent()->currentSValue(), QStringLiteral("42"));
    level->RefreshValues();
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("11/0")));
}

TEST_F(ValueCellsTest, FlexTextGlidesOnlyWhenItDoesNotFit)
{
    auto *cell = first<TkavroFlexTextCell>({{"flextext", "", "10", "", "desc=Now: "}}, {300, 400});
    ASSERT_NE(cell, nullptr);
    TxFlexLabel *label = cell->label();
    // The label sits 15 from the left and is 20 narrower than the cell.
    EXPECT_EQ(label->x(), 15);
    EXPECT_EQ(label->width(), cell->width() - 20);
    status(cell, "10", "Jazz");
    EXPECT_FALSE(label->isScrolling());
    EXPECT_EQ(label->FLabelx->x(), 0);
    status(cell, "10", "A very long title of a song that will never fit into this row at all");
    EXPECT_TRUE(label->isScrolling());
    EXPECT_GT(label->textWidth(), label->width());
    // The scroll stops where the text's right end meets the label's right edge: minus the overflow
    // width.
    EXPECT_DOUBLE_EQ(label->scrollStop(), -(label->textWidth() - label->width()));
    // A row wide enough stops it.
    stack->resize(3000, 400);
    // The resize is delivered first, then doLayout recomputes the widths, so a text that now fits
    // stops scrolling and returns to x 0.
    QCoreApplication::processEvents();
    cell->doLayout(nullptr);
    EXPECT_FALSE(label->isScrolling());
    EXPECT_EQ(label->FLabelx->x(), 0);
}

TEST(FlexLabel, EntitiesAndCentring)
{
    TxFlexLabel label(nullptr);
    // A new label is 120 by 17.
    EXPECT_EQ(label.size(), QSize(120, 17));
    label.show();
    // The five XML entities are decoded both in text() and in the inner label.
    label.setText(QStringLiteral("A &amp; B &lt;x&gt; &quot;q&quot; &apos;s&apos;"));
    EXPECT_EQ(label.text(), QStringLiteral("A & B <x> \"q\" 's'"));
    EXPECT_EQ(label.FLabelx->text(), label.text());
    label.resize(400, 17);
    // With centerIfFit, a text that fits fills the whole width and is centred.
    label.centerIfFit = true;
    label.setText(QStringLiteral("Hi"));
    EXPECT_FALSE(label.isScrolling());
    EXPECT_EQ(label.FLabelx->geometry(), QRect(0, 0, 400, 17));
    EXPECT_TRUE(label.FLabelx->alignment() & Qt::AlignHCenter);
    // Shrinking the label alone starts scrolling; the inner label keeps the height of 17.
    label.resize(5, 17);
    EXPECT_TRUE(label.isScrolling());
    EXPECT_EQ(label.FLabelx->height(), 17);
}

// ---------------------------------------------------------------------------
// Edit text

TEST(EditTextCell, ChoiceListFillsAndReportsToItsEntry)
{
    // The second argument selects the choice-list form: the combo box is shown, and the line edit
    // and right label are hidden.
    TkavroEditTextCell cell(nullptr, true);
    cell.resize(400, 50);
    cell.show();
    EXPECT_TRUE(cell.csv());
    EXPECT_TRUE(cell.csvSelect()->isVisible());
    EXPECT_FALSE(cell.valueEdit()->isVisible());
    EXPECT_FALSE(cell.rightLabel()->isVisible());
    EXPECT_EQ(cell.csvSelect()->size(), QSize(150, 30));
    EXPECT_EQ(cell.width(), 400);
    // The left label takes most of the 400 width left of the 150-wide combo box.
    EXPECT_LE(cell.leftLabel()->width(), 230);
    EXPECT_GT(cell.leftLabel()->width(), 200);

    QStringList changes;
    TkavroEditTarget command;
    command.iscommand = true;
    command.setSval = [&](const QString &s) { changes << QStringLiteral("sval ") + s; };
    command.setIval = [&](int i) { changes << QStringLiteral("ival %1").arg(i); };
    command.preview = [&] { changes << QStringLiteral("preview"); };
    cell.setEditTarget(command);
    // Empty items are skipped, so "Off,,Comfort,Night," gives three items, and the selected text
    // is looked up among them.
    cell.setCSV(QStringLiteral("Off,,Comfort,Night,"), QStringLiteral("Night"));
    ASSERT_EQ(cell.csvSelect()->count(), 3);
    EXPECT_EQ(cell.csvSelect()->itemText(1), QStringLiteral("Comfort"));
    EXPECT_EQ(cell.csvSelect()->currentText(), QStringLiteral("Night"));
    EXPECT_TRUE(changes.isEmpty()); // filling is no choice of the user
    // A selection that is not in the list falls back to index 0.
    cell.setCSV(QStringLiteral("Off,Comfort"), QStringLiteral("Frost"));
    EXPECT_EQ(cell.csvSelect()->currentIndex(), 0);

    // A command target gets the item text through setSval.
    cell.csvSelect()->setCurrentIndex(1);
    EXPECT_EQ(changes, QStringList{QStringLiteral("sval Comfort")});
    // A non-command target gets the index through setIval, then preview is called because the
    // cell's preview flag is set.
    cell.preview = true;
    TkavroEditTarget mode = command;
    mode.iscommand = false;
    cell.setEditTarget(mode);
    changes.clear();
    cell.csvSelect()->setCurrentIndex(0);
    EXPECT_EQ(changes, (QStringList{QStringLiteral("ival 0"), QStringLiteral("preview")}));
}

TEST(EditTextCell, TextFieldReportsEveryKeystroke)
{
    // false gives the text form: only the line edit is shown, 150 by 20.
    TkavroEditTextCell cell(nullptr, false);
    cell.resize(400, 50);
    cell.show();
    EXPECT_TRUE(cell.valueEdit()->isVisible());
    EXPECT_FALSE(cell.csvSelect()->isVisible());
    EXPECT_EQ(cell.valueEdit()->size(), QSize(150, 20));

    QList<double> numbers;
    QStringList texts;
    TkavroEditTarget entry;
    entry.setFval = [&](double v) { numbers << v; };
    entry.setSval = [&](const QString &s) { texts << s; };
    cell.setEditTarget(entry);
    // Each keystroke reports the number read so far: "2", "2," and "2,5" give 2, 2 and 2.5.
    QTest::keyClicks(cell.valueEdit(), QStringLiteral("2,5"));
    EXPECT_EQ(numbers, (QList<double>{2, 2, 2.5}));
    EXPECT_TRUE(texts.isEmpty());
    QTest::keyClicks(cell.valueEdit(), QStringLiteral("x"));
    // "2,5x" is no number, so 0 is reported.
    EXPECT_EQ(numbers.last(), 0); // no number: 0
    // A command target gets the raw text through setSval after each keystroke instead.
    entry.iscommand = true;
    cell.setEditTarget(entry);
    cell.valueEdit()->clear();
    QTest::keyClicks(cell.valueEdit(), QStringLiteral("on"));
    EXPECT_EQ(texts, (QStringList{QStringLiteral("o"), QStringLiteral("on")}));
}

// ---------------------------------------------------------------------------
// Image cell

QByteArray pngBytes(QSize size)
{
    // A red PNG of the given size, encoded in memory, so the image tests need no files.
    QImage img(size, QImage::Format_ARGB32);
    img.fill(Qt::red);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes;
}

TEST_F(ValueCellsTest, ImageCellFetchesEachNewAddressOnce)
{
    QStringList fetched;
    QObject *fetcher = nullptr;
    // The hook records each fetched address and the requesting object instead of fetching
    // anything.
    TkavroImageCell::setImageFetch([&](const QString &url, QObject *sender) {
        fetched << url;
        fetcher = sender;
    });
    auto *cell = first<TkavroImageCell>({{"albumcover", "", "20", "", "units=x"}});
    ASSERT_NE(cell, nullptr);
    cell->RefreshValues();
    EXPECT_TRUE(actions.asks.contains(QStringLiteral("20/0")));

    const QString url = QStringLiteral("http://10.0.0.5:1400/getaa?s=1");
    cell->setValue(QStringLiteral("20"), {}, url, 0);
    // The same address twice starts only one fetch, and the cell passes itself as sender.
    cell->setValue(QStringLiteral("20"), {}, url, 0);
    EXPECT_EQ(fetched, QStringList{url});
    EXPECT_EQ(fetcher, cell);
    cell->imageLoaded(pngBytes({40, 20}));
    EXPECT_EQ(cell->shownImage().size(), QSize(40, 20));

    // A stream is read from its start.
    QByteArray bytes = pngBytes({8, 8});
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    // The stream is left at its end, and parseImage still decodes the whole picture.
    stream.seek(bytes.size());
    cell->parseImage(&stream, {});
    EXPECT_EQ(cell->shownImage().size(), QSize(8, 8));
    // Bytes that are no picture leave a null image shown.
    cell->parseImage(nullptr, QByteArray("no picture"));
    EXPECT_TRUE(cell->shownImage().isNull());
    // A picture is shown again so the next check can see it cleared.
    cell->imageLoaded(pngBytes({8, 8}));

    // Seven characters or fewer: no picture, nothing fetched.
    cell->setValue(QStringLiteral("20"), {}, QStringLiteral("http://"), 0);
    EXPECT_TRUE(cell->shownImage().isNull());
    EXPECT_EQ(fetched.size(), 1);
    // After that the stored address has changed, so the earlier address is fetched again.
    cell->setValue(QStringLiteral("20"), {}, url, 0);
    EXPECT_EQ(fetched.size(), 2);
}

TEST_F(ValueCellsTest, ImageCellIsASquareOfTheRowWidthUpToItsLimit)
{
    auto *narrow = first<TkavroImageCell>({{"albumcover", "", "20", "", ""}}, {300, 800});
    ASSERT_NE(narrow, nullptr);
    // The row is 20 wider than its square view and 20 taller: 20 less than the cell width, plus
    // 20.
    narrow->doLayout(nullptr);
    EXPECT_EQ(narrow->height(), narrow->width() - 20 + 20);
    EXPECT_EQ(narrow->imageView()->width(), narrow->width() - 20);
    EXPECT_EQ(narrow->imageView()->height(), narrow->imageView()->width());
    auto *wide = first<TkavroImageCell>({{"albumcover", "", "20", "", ""}}, {900, 800});
    ASSERT_NE(wide, nullptr);
    wide->doLayout(nullptr);
    // On a wide row the height stops at kMaxHeight, and a 380 square view is centred horizontally
    // 10 from the top.
    EXPECT_EQ(wide->height(), TkavroImageCell::kMaxHeight);
    EXPECT_EQ(wide->imageView()->geometry(), QRect((wide->width() - 380) / 2, 10, 380, 380));
}

} // namespace
