// The calendar view of day and week schedulers: action colours, where the
// switching times sit, the hours an action stays in force, and clicks.
#include "cal_view.h"

#include "languages.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QScrollBar>
#include <QTest>

#include <memory>
#include <ostream>

// gtest uses these overloads to print cells and places when a comparison of lists fails.
void PrintTo(const TCalCell &c, std::ostream *os)
{
    *os << "{col " << c.column << ", h " << c.hour << ", " << c.color.name().toStdString() << '}';
}

void PrintTo(const TCalItemPlace &p, std::ostream *os)
{
    *os << "{col " << p.column << ", " << p.samenr << '/' << p.samecount << ", (" << p.rect.x()
        << ',' << p.rect.y() << ' ' << p.rect.width() << 'x' << p.rect.height() << ")}";
}

namespace {

constexpr int kWeek = TCalView::kWeekView;
constexpr int kDay = TCalView::kDayView;

// These equal the second ("continues") colours of red, blue and green in the table below. The
// continuing cells are expected in them.
const QColor kRed1(0xFC, 0x0D, 0x1B), kRed2(0xF9, 0x61, 0x6A);
const QColor kBlue2(0x7B, 0xC7, 0xF5), kGreen2(0x9D, 0xE4, 0x88);

// Every time made here has action 1. sdid lets the clicked times be told apart.
SchedulerTime makeTime(int sdid, int wday, int hour, int min = 0)
{
    SchedulerTime t;
    t.sdid = sdid;
    t.action = 1;
    t.wday = wday;
    t.hour = hour;
    t.min = min;
    return t;
}

// Cells [from, to) of one column in one colour.
QList<TCalCell> run(int column, int from, int to, const QColor &c)
{
    QList<TCalCell> cells;
    for (int h = from; h < to; ++h)
        cells.append({column, h, c});
    return cells;
}

// Cells of a week view given as linear hours 0..167 (Monday 0:00 = 0).
QList<TCalCell> weekRun(int from, int to, const QColor &c)
{
    QList<TCalCell> cells;
    for (int i = from; i < to; ++i)
        cells.append({i / 24, i % 24, c});
    return cells;
}

// Variant 1 is the item colour and variant 2 the lighter colour of hours the action stays in
// force. "pink" and "" are not in the table and fall back to red. Both are compared with full
// alpha.
TEST(CalViewColors, TableAndFallback)
{
    struct Case
    {
        const char *name;
        QRgb item;
        QRgb continues;
    };
    const Case cases[] = {
        {"red", 0xFC0D1B, 0xF9616A},    {"blue", 0x36ADF5, 0x7BC7F5},
        {"yellow", 0xFCCA43, 0xF9DA83}, {"green", 0x6CDA4B, 0x9DE488},
        {"orange", 0xFA9339, 0xF8B67D}, {"purple", 0xC676DC, 0xD6A6E4},
        {"pink", 0xFC0D1B, 0xF9616A},   {"", 0xFC0D1B, 0xF9616A},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QColor v1 = kavro::getActionColor(QString::fromLatin1(c.name), 1);
        const QColor v2 = kavro::getActionColor(QString::fromLatin1(c.name), 2);
        EXPECT_EQ(v1.rgba(), 0xFF000000u | c.item);
        EXPECT_EQ(v2.rgba(), 0xFF000000u | c.continues);
    }
}

// Rows are 15 pixels high, so hour 8 sits at y 120. A lone item is 107 wide in a day and 32 in a
// week. Items in the same column and hour split the row: 71 each for two in a day, 21 for two and
// 16 for three in a week. They are numbered in input order, which is the third field, while the
// second field is the count.
TEST(CalViewGeometry, ItemPlaces)
{
    struct Case
    {
        const char *what;
        int stype;
        QList<QPair<int, int>> wdayHours;
        QList<TCalItemPlace> places;
    };
    const Case cases[] = {
        {"day, alone in its hour", kDay, {{0, 8}}, {{0, 1, 0, QRect(0, 120, 107, 15)}}},
        {"day, two in one hour side by side and one elsewhere",
         kDay,
         {{0, 8}, {0, 9}, {0, 8}},
         {{0, 2, 0, QRect(0, 120, 71, 15)},
          {0, 1, 0, QRect(0, 135, 107, 15)},
          {0, 2, 1, QRect(71, 120, 71, 15)}}},
        {"day ignores the weekday",
         kDay,
         {{3, 0}, {5, 23}},
         {{0, 1, 0, QRect(0, 0, 107, 15)}, {0, 1, 0, QRect(0, 345, 107, 15)}}},
        {"week, Monday and Wednesday",
         kWeek,
         {{1, 6}, {3, 6}},
         {{0, 1, 0, QRect(0, 90, 32, 15)}, {2, 1, 0, QRect(0, 90, 32, 15)}}},
        {"week, 0 and 7 share the Sunday column",
         kWeek,
         {{0, 23}, {7, 23}, {7, 22}},
         {{6, 2, 0, QRect(0, 345, 21, 15)},
          {6, 2, 1, QRect(21, 345, 21, 15)},
          {6, 1, 0, QRect(0, 330, 32, 15)}}},
        {"week, three in one hour",
         kWeek,
         {{2, 12}, {2, 12}, {2, 12}},
         {{1, 3, 0, QRect(0, 180, 16, 15)},
          {1, 3, 1, QRect(16, 180, 16, 15)},
          {1, 3, 2, QRect(32, 180, 16, 15)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TCalView::itemPlaces(c.stype, c.wdayHours), c.places);
    }
}

// Week columns are 65 wide and 24 * 15 + 1 high. Items are moved into their column widgets. The
// 7:00 and 7:45 Monday items share hour 7 (y 105) and split it, while the minute stays on the item
// and does not move it inside the row.
TEST(CalViewGeometry, ViewPlacesItemsInTheirColumns)
{
    TCalView week(nullptr, kWeek);
    ASSERT_EQ(week.columnCount(), 7);
    EXPECT_EQ(week.column(0)->width(), 65);
    EXPECT_EQ(week.column(6)->x() - week.column(0)->x(), 6 * 65);
    EXPECT_EQ(week.column(0)->height(), 24 * 15 + 1);
    // Room for all columns beside the hour labels and the scroll bar.
    EXPECT_GT(week.sizeHint().width(), week.column(6)->geometry().right());
    TCalItem *sunday = week.addItem(makeTime(1, 0, 21, 30), 1, QStringLiteral("Off"),
                                    QStringLiteral("blue"), false);
    TCalItem *monday =
        week.addItem(makeTime(2, 1, 7), 2, QStringLiteral("On"), QStringLiteral("green"), false);
    TCalItem *monday2 = week.addItem(makeTime(3, 1, 7, 45), 2, QStringLiteral("On"),
                                     QStringLiteral("green"), false);
    week.updateLayout();
    EXPECT_EQ(sunday->parentWidget(), week.column(6));
    EXPECT_EQ(sunday->geometry(), QRect(0, 21 * 15, 32, 15));
    EXPECT_EQ(monday->parentWidget(), week.column(0));
    EXPECT_EQ(monday->geometry(), QRect(0, 105, 21, 15));
    EXPECT_EQ(monday2->geometry(), QRect(21, 105, 21, 15));
    EXPECT_EQ(monday2->samecount, 2);
    EXPECT_EQ(monday2->samenr, 1);
    EXPECT_EQ(sunday->color, kavro::getActionColor(QStringLiteral("blue"), 1));
    EXPECT_EQ(sunday->nameLabel()->text(), QStringLiteral("Off"));
    EXPECT_EQ(sunday->minute, 30);

    // The single day column is 215 wide, and an item at 13:00 lands at y 195.
    TCalView day(nullptr, kDay);
    ASSERT_EQ(day.columnCount(), 1);
    EXPECT_EQ(day.column(0)->width(), 215);
    TCalItem *item =
        day.addItem(makeTime(1, 0, 13), 1, QStringLiteral("On"), QStringLiteral("red"), false);
    day.updateLayout();
    EXPECT_EQ(item->parentWidget(), day.column(0));
    EXPECT_EQ(item->geometry(), QRect(0, 195, 107, 15));

    // Rebuilding starts from nothing.
    day.removeAllItems();
    EXPECT_TRUE(day.items().isEmpty());
    EXPECT_TRUE(day.filledCells().isEmpty());
}

TEST(CalViewGeometry, ItemsWithoutActionAndSunTimes)
{
    TCalView day(nullptr, kDay);
    day.sunrisetime = 645;
    day.sunsettime = 1930;
    // The caller passes no name and colour for a time without a valid action.
    TCalItem *none = day.addItem(makeTime(1, 0, 5), 0, QString(), QString(), true);
    SchedulerTime rise = makeTime(2, 0, 0);
    rise.sunrise = true;
    rise.diffmin = 0;
    TCalItem *sun = day.addItem(rise, 1, QStringLiteral("Up"), QStringLiteral("yellow"), false);
    // Traced: sunrisetime 645 places a sunrise item with diffmin 0 at 6:45, so hour 6 (y 90) and
    // minute 45, even though the time was made for 0:00.
    day.updateLayout();

    EXPECT_EQ(none->color, QColor(Qt::black));
    EXPECT_TRUE(none->actionname.isEmpty());
    EXPECT_TRUE(none->nameLabel()->text().isEmpty());
    EXPECT_FALSE(none->continues.isValid());
    EXPECT_TRUE(none->sunRect().isEmpty());
    EXPECT_TRUE(day.filledCells().isEmpty());

    EXPECT_TRUE(sun->sunrise);
    EXPECT_EQ(sun->hour, 6);
    EXPECT_EQ(sun->minute, 45);
    EXPECT_EQ(sun->geometry().y(), 6 * 15);
    EXPECT_FALSE(sun->sunRect().isEmpty());
    EXPECT_GE(sun->nameLabel()->x(), sun->sunRect().right());
    // The click hands back the time as it was given.
    EXPECT_EQ(sun->stime, rise);
}

TEST(CalViewGeometry, WeekHeaderNamesRunMondayToSunday)
{
    // Names are checked without a loaded language. Column 0 matches weekday 2 and column 6 weekday
    // 1, so weekdayName counts from Sunday as 1 while the columns start at Monday.
    kavro::unloadLanguage();
    const QStringList expected = {
        QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"), QStringLiteral("Thu"),
        QStringLiteral("Fri"), QStringLiteral("Sat"), QStringLiteral("Sun")};
    QStringList titles;
    for (int c = 0; c < 7; ++c)
        titles << TCalView::columnTitle(c);
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(TCalView::columnTitle(0), kavro::weekdayName(2));
    EXPECT_EQ(TCalView::columnTitle(6), kavro::weekdayName(1));

    TCalView week(nullptr, kWeek);
    TCalView day(nullptr, kDay);
    // Only the week view has a header of weekday names.
    EXPECT_NE(week.header(), nullptr);
    EXPECT_EQ(day.header(), nullptr);
}

// Spots are {wday, hour, minute, colour}, and an invalid colour means the action does not
// continue. A continuing action fills from its hour up to the next item. The last one wraps to the
// start of the period, up to the first continuing item, and passes items that do not continue.
// There is no wrap when the last item does not continue. Within one hour the later minute wins.
TEST(CalViewContinues, FillingRules)
{
    struct Case
    {
        const char *what;
        int stype;
        QList<TCalTimeSpot> spots;
        QList<TCalCell> cells;
    };
    const QColor none;
    const Case cases[] = {
        {"day, nothing", kDay, {}, {}},
        {"day, one continuing action fills the whole day",
         kDay,
         {{0, 9, 0, kRed2}},
         run(0, 0, 24, kRed2)},
        {"day, up to the next item; the last one does not continue",
         kDay,
         {{0, 8, 0, kRed2}, {0, 20, 0, none}},
         run(0, 8, 20, kRed2)},
        {"day, wrap round up to the first continuing item",
         kDay,
         {{0, 8, 0, kRed2}, {0, 12, 0, none}, {0, 18, 0, kBlue2}},
         run(0, 0, 8, kBlue2) + run(0, 8, 12, kRed2) + run(0, 18, 24, kBlue2)},
        {"day, the wrap passes items that do not continue",
         kDay,
         {{0, 22, 0, kBlue2}, {0, 3, 0, none}, {0, 7, 0, kRed2}},
         run(0, 0, 7, kBlue2) + run(0, 7, 22, kRed2) + run(0, 22, 24, kBlue2)},
        {"day, order within an hour by minute",
         kDay,
         {{0, 8, 30, kRed2}, {0, 8, 10, kBlue2}, {0, 15, 0, none}},
         run(0, 8, 15, kRed2)},
        {"week, across days, the last one without continuing",
         kWeek,
         {{1, 6, 0, kRed2}, {3, 22, 0, kBlue2}, {0, 10, 0, none}},
         weekRun(6, 70, kRed2) + weekRun(70, 154, kBlue2)},
        {"week, wrap round to Monday over an item that does not continue",
         kWeek,
         {{1, 2, 0, none}, {1, 6, 0, kRed2}, {3, 22, 0, kBlue2}, {0, 10, 0, kGreen2}},
         weekRun(0, 6, kGreen2) + weekRun(6, 70, kRed2) + weekRun(70, 154, kBlue2) +
             weekRun(154, 168, kGreen2)},
        {"week, wday 7 and 0 are both Sunday",
         kWeek,
         {{7, 5, 0, kRed2}, {0, 9, 0, none}},
         weekRun(149, 153, kRed2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TCalView::continuesCells(c.stype, c.spots), c.cells);
    }
}

TEST(CalViewContinues, ViewFillsFromItsItems)
{
    TCalView week(nullptr, kWeek);
    TCalItem *on =
        week.addItem(makeTime(1, 5, 18), 1, QStringLiteral("On"), QStringLiteral("green"), true);
    week.addItem(makeTime(2, 6, 1), 2, QStringLiteral("Off"), QStringLiteral("red"), true);
    week.addItem(makeTime(3, 2, 12), 3, QStringLiteral("Bell"), QStringLiteral("blue"), false);
    week.updateLayout();
    EXPECT_EQ(on->continues, kGreen2);
    // Friday 18:00 green up to Saturday 1:00, then red to the end of the week
    // and round from Monday up to Friday 18:00 (over Tuesday's bell).
    EXPECT_EQ(week.filledCells(), weekRun(0, 4 * 24 + 18, kRed2) +
                                      weekRun(4 * 24 + 18, 5 * 24 + 1, kGreen2) +
                                      weekRun(5 * 24 + 1, 168, kRed2));
}

// Widgets shown off screen so that clicks reach them as they would a user's.
class CalViewClicks : public ::testing::Test
{
protected:
    std::unique_ptr<TCalView> make(int stype)
    {
        auto view = std::make_unique<TCalView>(nullptr, stype);
        view->resize(stype == kDay ? 280 : 540, 600);
        view->onTimeClick = [this](int slot) { clickedSlots << slot; };
        view->onTimeItemClick = [this](const SchedulerTime &t) { clickedTimes << t; };
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    QList<int> clickedSlots;
    QList<SchedulerTime> clickedTimes;
};

// In a week the slot is (column + 1) * 100 + hour, and in a day just the hour. Traced: column 2 at
// y 123 is hour 8, giving 308. Hour borders fall on multiples of 15, so y 14 gives 500 and y 15
// gives 501. slotFor must agree with the real click.
TEST_F(CalViewClicks, EmptySlotsGiveWeekdayAndHour)
{
    struct Case
    {
        int stype;
        int column;
        int y;
        int slot;
    };
    const Case cases[] = {
        {kWeek, 0, 0, 100},       {kWeek, 2, 8 * 15 + 3, 308}, {kWeek, 6, 23 * 15 + 14, 723},
        {kWeek, 4, 14, 500},      {kWeek, 4, 15, 501},         {kDay, 0, 0, 0},
        {kDay, 0, 7 * 15 + 7, 7}, {kDay, 0, 23 * 15 + 1, 23},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "stype " << c.stype << " column " << c.column << " y " << c.y);
        clickedSlots.clear();
        auto view = make(c.stype);
        QTest::mouseClick(view->column(c.column), Qt::LeftButton, {}, QPoint(10, c.y));
        EXPECT_EQ(clickedSlots, QList<int>{c.slot});
        EXPECT_TRUE(clickedTimes.isEmpty());
        EXPECT_EQ(TCalView::slotFor(c.stype, c.column, c.y), c.slot);
    }
}

TEST_F(CalViewClicks, ItemGivesItsTimeAndFreeShareGivesTheSlot)
{
    for (int stype : {kWeek, kDay}) {
        SCOPED_TRACE(stype);
        clickedSlots.clear();
        clickedTimes.clear();
        auto view = make(stype);
        SchedulerTime t = makeTime(42, 3, 9, 15);
        t.sunset = true;
        t.diffmin = -30;
        // With sunsettime 0, the sunset item keeps its own 9:15, so it sits in hour 9 of Wednesday
        // (column 2), which gives slot 309 in a week.
        view->sunsettime = 0; // not known: the time stays where it is
        TCalItem *item =
            view->addItem(t, 1, QStringLiteral("Lamp"), QStringLiteral("orange"), false);
        view->updateLayout();
        ASSERT_TRUE(item->isVisible());

        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(3, 7));
        ASSERT_EQ(clickedTimes.size(), 1);
        EXPECT_EQ(clickedTimes[0], t);
        EXPECT_TRUE(clickedSlots.isEmpty());

        // The share right of the item in the same hour belongs to the column.
        QWidget *column = item->parentWidget();
        // The click lands right of the item in the same row, in free space belonging to the
        // column.
        QTest::mouseClick(column, Qt::LeftButton, {},
                          QPoint(item->geometry().right() + 5, item->geometry().y() + 7));
        EXPECT_EQ(clickedSlots, QList<int>{stype == kWeek ? 309 : 9});
        EXPECT_EQ(clickedTimes.size(), 1);
    }
}

TEST_F(CalViewClicks, ItemPressedAndReleasedElsewhereDoesNothing)
{
    auto view = make(kDay);
    TCalItem *item =
        view->addItem(makeTime(1, 0, 3), 1, QStringLiteral("A"), QStringLiteral("red"), false);
    view->updateLayout();
    // Released 40 pixels down, outside the 15-pixel-high item, so neither callback may fire.
    QTest::mousePress(item, Qt::LeftButton, {}, QPoint(3, 7));
    QTest::mouseRelease(item, Qt::LeftButton, {}, QPoint(3, 40));
    EXPECT_TRUE(clickedTimes.isEmpty());
    EXPECT_TRUE(clickedSlots.isEmpty());
}

TEST_F(CalViewClicks, SetTo8hScrollsToEight)
{
    for (int stype : {kWeek, kDay}) {
        SCOPED_TRACE(stype);
        auto view = make(stype);
        // The height of 200 leaves a scroll range of at least 120 pixels, so 8 * 15 can be
        // reached.
        view->resize(view->width(), 200);
        QCoreApplication::processEvents();
        ASSERT_GE(view->verticalScrollBar()->maximum(), 120);
        EXPECT_EQ(view->verticalScrollBar()->value(), 0);
        view->setTo8h();
        EXPECT_EQ(view->verticalScrollBar()->value(), 8 * 15);
        // The top row of the viewport is 8:00.
        const QPoint top = view->content()->mapFrom(view->viewport(), QPoint(0, 0));
        EXPECT_EQ(top.y() / TCalView::kRowHeight, 8);
    }
}

// Calling setTo8h before the view is shown must not be lost: the scroll takes effect once the
// window is exposed.
TEST_F(CalViewClicks, SetTo8hBeforeShowingTakesEffectWhenShown)
{
    TCalView view(nullptr, kWeek);
    view.resize(540, 200);
    view.setTo8h();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.verticalScrollBar()->value(), 8 * 15);
}

} // namespace
