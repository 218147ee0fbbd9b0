// Statistics documents, the rules of the charts, and the statistics cache:
// when it asks the device and how it backs off after failures.
#include "chart_statistics.h"
#include "chart_statistics_controller.h"
#include "demo_controller.h"
#include "text_util.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cmath>

using namespace kavro::chart;

namespace {

// 10 May 2013 20:30 UTC.
constexpr qint64 kT0 = 1368217800;

// Converts Unix seconds to the chart's day count, where day kUnixEpochDays is Unix time zero; for
// example kT0 + 86400 is one day more than days(kT0).
double days(qint64 unixSecs)
{
    return kUnixEpochDays + double(unixSecs) / kSecsPerDay;
}

// Builds one dpoint element from raw strings, so a test can feed decimal commas or text that is
// not a number.
QString point(qint64 t, const char *mean, const char *min, const char *max, const char *total)
{
    return QStringLiteral("<dpoint><time>%1</time><mean>%2</mean><min>%3</min><max>%4</max>"
                          "<total>%5</total></dpoint>")
        .arg(t)
        .arg(QLatin1String(mean), QLatin1String(min), QLatin1String(max), QLatin1String(total));
}

// One parse case: the input, the header and point count it must give, the first point's time, mean
// and total, and whether the document must count as well formed.
struct DocCase
{
    const char *name;
    QString xml;
    TStatisticsHeader header;
    int points;
    double firstTime; // day count of the first point (when there is one)
    double firstMean;
    double firstTotal;
    bool wellFormed;
};

TEST(StatisticsDocument, ReadsEveryFormTheDeviceSends)
{
    const QString head = QStringLiteral("<?xml version=\"1.0\"?><statgroup><id>7</id><vid>566</vid>");
    // In the first case timedif 3600 moves each time on by an hour, "19,5" reads as 19.5, and a
    // mean of "x" still keeps its point. A point read before any vtype is dropped, an unknown
    // vtype keeps none, missing fields read as 0 (time 0 gives kUnixEpochDays), and a cut-off
    // point is dropped while the document counts as not well formed.
    const DocCase cases[] = {
        {"decimal points",
         head + QStringLiteral("<vtype>2</vtype><type>10</type><timedif>3600</timedif><data>") +
             point(kT0, "19,5", "18.25", "20", "0") + point(kT0 + 900, "x", "1", "2", "3") +
             QStringLiteral("</data></statgroup>"),
         {.statid = 7, .valueid = 566, .stattype = 10, .valuetype = 2, .timedif = 3600},
         2, days(kT0 + 3600), 19.5, 0, true},
        {"integer points read as integers",
         head + QStringLiteral("<vtype>1</vtype><type>31</type><timedif>0</timedif><data>") +
             point(kT0, "12", "10", "14", "144") + point(kT0, "1.5", "0", "0", "7") +
             QStringLiteral("</data></statgroup>"),
         {.statid = 7, .valueid = 566, .stattype = 31, .valuetype = 1}, 2, days(kT0), 12, 144,
         true},
        {"vtype after the points: none kept",
         QStringLiteral("<statgroup><id>3</id><data>") + point(kT0, "1", "1", "1", "1") +
             QStringLiteral("</data><vtype>2</vtype></statgroup>"),
         {.statid = 3, .valuetype = 2}, 0, 0, 0, 0, true},
        {"unknown vtype keeps no points",
         QStringLiteral("<statgroup><vtype>3</vtype><data>") + point(kT0, "1", "1", "1", "1") +
             QStringLiteral("</data></statgroup>"),
         {.valuetype = 3}, 0, 0, 0, 0, true},
        {"missing children leave 0",
         QStringLiteral("<statgroup><vtype>2</vtype><data><dpoint><mean>4</mean></dpoint>"
                        "</data></statgroup>"),
         {.valuetype = 2}, 1, kUnixEpochDays, 4, 0, true},
        {"cut off inside a point: the point is dropped",
         QStringLiteral("<statgroup><vtype>2</vtype><data>") + point(kT0, "1", "1", "1", "1") +
             QStringLiteral("<dpoint><time>5</time><mean>3"),
         {.valuetype = 2}, 1, days(kT0), 1, 1, false},
        {"empty answer", QString(), {}, 0, 0, 0, 0, false},
    };
    for (const DocCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TStatisticsDocument d = parseStatisticsDocument(c.xml);
        // The whole header is compared, so fields the case leaves out must stay at their defaults.
        EXPECT_EQ(d.header, c.header);
        ASSERT_EQ(d.data.size(), c.points);
        EXPECT_EQ(d.wellFormed, c.wellFormed);
        if (c.points > 0) {
            EXPECT_NEAR(d.data.first().time, c.firstTime, 1e-9);
            EXPECT_DOUBLE_EQ(d.data.first().mean, c.firstMean);
            EXPECT_DOUBLE_EQ(d.data.first().total, c.firstTotal);
        }
    }
}

TEST(StatisticsDocument, AVtypeKnownFromAnEarlierDocumentKeepsEarlyPoints)
{
    const QString xml = QStringLiteral("<statgroup><data>") + point(kT0, "1", "1", "1", "1") +
                        QStringLiteral("</data><vtype>2</vtype></statgroup>");
    // A header passed in from an earlier document supplies the vtype, so points read before the
    // document's own vtype are kept.
    EXPECT_EQ(parseStatisticsDocument(xml, {.valuetype = 2}).data.size(), 1);
}

TEST(StatisticsDocument, ReadsTheDemoStatistics)
{
    struct Demo
    {
        int sid;
        int points;
        int stattype;
        double firstMean;
    };
    // Each entry holds a statistics id, the points its stored demo data must give, the type to put
    // in the header, and the first mean.
    const Demo demos[] = {{91, 97, 10, 19.11}, {89, 169, 30, 0.241}, {93, 97, 10, 0},
                          {94, 169, 30, 0}, {95, 169, 30, 0.056}};
    for (const Demo &c : demos) {
        SCOPED_TRACE(c.sid);
        // Maps ids 91, 89, 93, 94, 95 to demo resources 1 to 5.
        const int n = c.sid == 95 ? 5 : c.sid == 94 ? 4 : c.sid == 93 ? 3 : c.sid == 89 ? 2 : 1;
        const QString stored = kavro::demoResourceText(QStringLiteral("demostats%1").arg(n));
        ASSERT_FALSE(stored.isEmpty());
        // The stored points alone carry no vtype: nothing to show.
        EXPECT_TRUE(parseStatisticsDocument(stored).data.isEmpty());
        // Wrapping the stored points in a header with vtype 2 is what makes them readable.
        const TStatisticsDocument d = parseStatisticsDocument(
            QStringLiteral("<statgroup><id>%1</id><vtype>2</vtype><type>%2</type>")
                .arg(c.sid)
                .arg(c.stattype) +
            stored + QStringLiteral("</statgroup>"));
        EXPECT_TRUE(d.wellFormed);
        EXPECT_EQ(d.header.statid, c.sid);
        ASSERT_EQ(d.data.size(), c.points);
        EXPECT_DOUBLE_EQ(d.data.first().mean, c.firstMean);
        // Demo times must rise strictly from point to point.
        for (qsizetype i = 1; i < d.data.size(); ++i)
            ASSERT_GT(d.data[i].time, d.data[i - 1].time);
    }
}

TEST(StatisticsRules, RangeStartsFromTheFirstPoint)
{
    struct Case
    {
        const char *name;
        QList<Tfdat> data;
        TValueRange expected;
    };
    // The range spans every point's min and max. Starting from the first point rather than from
    // zero is what lets the all-negative case end at -1 and the case above 999 begin at 1100; with
    // no points it is 0 to 0.
    const Case cases[] = {
        {"none", {}, {.min = 0, .max = 0}},
        {"all above 999",
         {{.mean = 1500, .max = 1600, .min = 1400}, {.mean = 1200, .max = 1300, .min = 1100}},
         {.min = 1100, .max = 1600}},
        {"all below 0", {{.mean = -5, .max = -2, .min = -8}, {.mean = -3, .max = -1, .min = -4}},
         {.min = -8, .max = -1}},
        {"ordinary", {{.mean = 20, .max = 21, .min = 19}, {.mean = 18, .max = 18.5, .min = 17}},
         {.min = 17, .max = 21}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(statisticsRange(c.data), c.expected);
    }
}

TEST(StatisticsRules, YStepIsTheFirstStepAboveAnEighth)
{
    // The step is the first listed step strictly above range / 8: 80 / 8 = 10 gives 50, 40000 / 8
    // = 5000 gives 10000, and 7.9 / 8 = 0.9875 gives 1. A zero or negative range gives no step.
    const std::pair<double, std::optional<double>> cases[] = {
        {3.2, 0.5}, {60, 10},    {80, 50},    {0.04, 0.01},  {0.4, 0.1},      {8, 5},
        {7.9, 1},   {4000, 1000}, {39000, 5000}, {40000, 10000}, {0, std::nullopt}, {-3, std::nullopt},
    };
    for (const auto &[range, step] : cases) {
        SCOPED_TRACE(range);
        EXPECT_EQ(yStep(range), step);
    }
}

TEST(StatisticsRules, XStepFollowsTheChartWidth)
{
    struct Case
    {
        int timetype;
        double width;
        double step;
    };
    // Steps in days for each time type and chart width: for type 5 a narrower chart gets a coarser
    // step (3100 gives 1, 600 gives 8, 300 gives 15), and 0.125 days is three hours. For type 8
    // the step is not monotone in width: 650 gives 90, but 500 gives 60.
    const Case cases[] = {
        {5, 600, 8},     {5, 1300, 4},    {5, 1600, 2},   {5, 3100, 1},   {5, 300, 15},
        {1, 1250, 0.125}, {1, 650, 0.25}, {1, 350, 0.5},  {1, 300, 1},    {2, 800, 1.0 / 60},
        {2, 0, 0.25},    {3, 750, 1},     {3, 400, 2},    {3, 350, 3},    {8, 1850, 30},
        {8, 950, 60},    {8, 650, 90},    {8, 500, 60},   {8, 350, 182},  {8, 300, 365},
        {4, 800, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.timetype << " " << c.width);
        EXPECT_DOUBLE_EQ(xStepDays(c.timetype, c.width), c.step);
    }
}

TEST(StatisticsRules, TimeTypeAndKindFromTheStatisticsType)
{
    // Type 31 sets time type 3 whatever the second argument is, while type 0 passes the second
    // argument through.
    EXPECT_EQ(timeType(31, 1), 3);
    EXPECT_EQ(viewKind(31), 4);
    EXPECT_EQ(timeType(0, 5), 5);
    EXPECT_EQ(viewKind(0), 3);
    EXPECT_EQ(viewKind(82), 5);
    EXPECT_EQ(viewKind(17), 0);
}

TEST(StatisticsRules, AxisRange)
{
    struct Case
    {
        const char *name;
        TValueRange data;
        bool forced;
        double cfgMin, cfgMax;
        TValueRange expected;
    };
    // The axis pads by a twentieth of its span: 0 to 20 becomes -1 to 21. An empty span is first
    // opened to 4 to 6, then padded by 0.1. A configured maximum widens 10 to 20 to 0 to 40 before
    // padding by 2, and a configured max below the min (-1 here) counts as none. A forced axis
    // takes the configured ends as they are.
    const Case cases[] = {
        {"padded by a twentieth", {.min = 0, .max = 20}, false, 0, -1, {.min = -1, .max = 21}},
        {"empty opened by one", {.min = 5, .max = 5}, false, 0, -1, {.min = 3.9, .max = 6.1}},
        {"widened to the configured ends", {.min = 10, .max = 20}, false, 0, 40,
         {.min = -2, .max = 42}},
        {"forced", {.min = 10, .max = 20}, true, -5, 5, {.min = -5, .max = 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TValueRange r = axisRange(c.data, c.forced, c.cfgMin, c.cfgMax);
        EXPECT_NEAR(r.min, c.expected.min, 1e-9);
        EXPECT_NEAR(r.max, c.expected.max, 1e-9);
    }
}

TEST(ChartSettings, ReadsEveryKey)
{
    // "°C" as hexadecimal UTF-8.
    const TChartSettings s = readChartSettings(QStringLiteral(
        "factor=2,shift=1,theme=dark,yname=C2B043,xasType=5,forceYas=yes,bar=no,"
        "showMinMax,showMinMax=1,use2ndYAxes=,bgstyle=3,ymax=30,ymin=-5,2ndSID=12,"
        "Y2yname=6B57,Y2ymax=4,Y2ymin=1,Y2factor=x,Y2shift=0.5,EIY=90,EJY=91,EID=93,factor2=9"));
    EXPECT_DOUBLE_EQ(s.factor, 2);
    EXPECT_DOUBLE_EQ(s.shift, 1);
    EXPECT_TRUE(s.themeDark);
    EXPECT_EQ(s.yName, QStringLiteral("°C"));
    EXPECT_EQ(s.xasType, 5);
    EXPECT_TRUE(s.forceYas);
    EXPECT_FALSE(s.bar);
    EXPECT_TRUE(s.showMinMax);
    EXPECT_TRUE(s.use2ndYAxes);
    EXPECT_EQ(s.bgStyle, 3);
    EXPECT_DOUBLE_EQ(s.y1max, 30);
    EXPECT_DOUBLE_EQ(s.y1min, -5);
    EXPECT_EQ(s.Y2sid, 12);
    EXPECT_EQ(s.Y2yName, QStringLiteral("kW"));
    EXPECT_DOUBLE_EQ(s.Y2ymax, 4);
    EXPECT_DOUBLE_EQ(s.Y2ymin, 1);
    EXPECT_DOUBLE_EQ(s.Y2factor, 1); // unreadable: the default
    EXPECT_DOUBLE_EQ(s.Y2shift, 0.5);
    EXPECT_TRUE(s.hastoprow);
    EXPECT_EQ(s.trID1[int(Period::Year)], 90);
    EXPECT_EQ(s.trID2[int(Period::Year)], 91);
    EXPECT_EQ(s.trID1[int(Period::Day)], 93);
    EXPECT_EQ(s.trID1[int(Period::Hour)], -1);
    // An unreadable factor reads as 0, while an unreadable Y2factor keeps its default of 1.
    EXPECT_FALSE(readChartSettings(QStringLiteral("factor=abc")).factor != 0);
    EXPECT_FALSE(readChartSettings(QStringLiteral("bar")).bar); // no "=": skipped
}

TEST(PeriodButtons, PlacedFromTheRightAndPressedForTheCurrentId)
{
    TChartSettings yearOnly = readChartSettings(QStringLiteral("EIY=5"));
    // A button's x is its period's slot times the button width: Year is slot 5, so 300 at width
    // 60; with width 50, Hour is at 100, Day at 150 and Year at 250.
    QList<TPeriodButton> b = periodButtons(yearOnly, 5, 60);
    ASSERT_EQ(b.size(), 1);
    EXPECT_EQ(b[0].period, Period::Year);
    EXPECT_DOUBLE_EQ(b[0].x, 300);
    EXPECT_TRUE(b[0].pressed);

    const TChartSettings s = readChartSettings(QStringLiteral("EIH=1,EID=2,EIM=4,EIY=5,EJD=12"));
    // Only the Day button is pressed, because its id 2 equals the current id passed in.
    b = periodButtons(s, 2, 50);
    ASSERT_EQ(b.size(), 4);
    EXPECT_EQ(b[0].period, Period::Hour);
    EXPECT_DOUBLE_EQ(b[0].x, 100);
    EXPECT_EQ(b[1].period, Period::Day);
    EXPECT_DOUBLE_EQ(b[1].x, 150);
    EXPECT_TRUE(b[1].pressed);
    EXPECT_FALSE(b[0].pressed);
    EXPECT_DOUBLE_EQ(b[3].x, 250);
    // periodIds returns the period's first and second ids, both -1 when unset.
    EXPECT_EQ(periodIds(s, Period::Day), qMakePair(2, 12));
    EXPECT_EQ(periodIds(s, Period::Week), qMakePair(-1, -1));

    // The expected values are written as sums of button widths, 360 being six widths of 60 and 300
    // six widths of 50; the last case also subtracts half a width (25).
    EXPECT_DOUBLE_EQ(periodRowX(true, true, 1920, 400, 60), 1920 - 360 - 100);
    EXPECT_DOUBLE_EQ(periodRowX(false, true, 1920, 400, 60), 40);
    EXPECT_DOUBLE_EQ(periodRowX(false, false, 1920, 400, 50), 400 - 300 - 25);
}

// Three points half a day apart, each with a distinct min, mean, max and total.
QList<Tfdat> threePoints()
{
    return {{.time = 100, .mean = 10, .max = 12, .min = 9, .total = 1},
            {.time = 100.5, .mean = 20, .max = 25, .min = 15, .total = 2},
            {.time = 101, .mean = 30, .max = 31, .min = 29, .total = 3}};
}

TEST(ChartPlan, SeriesPerModeAndKind)
{
    const QList<Tfdat> three = threePoints();
    const QList<Tfdat> two = three.mid(0, 2);
    struct Case
    {
        const char *name;
        const QList<Tfdat> *data;
        int stattype;
        const char *extra;
        QList<SeriesShape> shapes;
        QList<bool> carriers;
    };
    using S = SeriesShape;
    // With min/max lines there are five series: two areas, then three lines, of which only the
    // last carries the axes; with bars there are three, and the middle one carries them. Two
    // points, or the totals type 31, give a single line; a second statistics id with a second axis
    // gives two lines that both carry axes.
    const Case cases[] = {
        {"min/max lines", &three, 10, "showMinMax=yes",
         {S::Area, S::Area, S::Line, S::Line, S::Line}, {false, false, false, false, true}},
        {"min/max bars", &three, 10, "showMinMax=yes,bar=yes", {S::Bar, S::Bar, S::Bar},
         {false, true, false}},
        {"two points: one series", &two, 10, "showMinMax=yes", {S::Line}, {true}},
        {"totals ignore min/max", &three, 31, "showMinMax=yes", {S::Line}, {true}},
        {"plain bars", &three, 10, "bar=yes", {S::Bar}, {true}},
        {"second statistics on the right", &three, 10, "2ndSID=4,use2ndYAxes=yes",
         {S::Line, S::Line}, {true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TChartSettings st = readChartSettings(QString::fromLatin1(c.extra));
        const TStatisticsView v{.header = {.stattype = c.stattype, .valuetype = 2},
                                .data = c.data,
                                .range = statisticsRange(*c.data)};
        // The second view is passed only when the settings name a second statistics id; 200 is the
        // right end of the time span.
        const TChartPlan plan = planChart(v, st.Y2sid >= 0 ? &v : nullptr, st, 200, 0xFF123456);
        ASSERT_EQ(plan.series.size(), c.shapes.size());
        for (int i = 0; i < plan.series.size(); ++i) {
            EXPECT_EQ(plan.series[i].shape, c.shapes[i]) << i;
            EXPECT_EQ(plan.series[i].carriesAxes, c.carriers[i]) << i;
        }
        if (c.data == &two) {
            // A flat zero line over the last day.
            const TSeriesPlan &s = plan.series.first();
            ASSERT_EQ(s.values.size(), 2);
            // With only two points the single series is a zero line over the last day, from 199 to
            // 200, and not the data at 100 and 100.5.
            EXPECT_EQ(s.values[0], QPointF(199, 0));
            EXPECT_EQ(s.values[1], QPointF(200, 0));
        }
    }
}

TEST(ChartPlan, FactorShiftStackingAndSteps)
{
    const QList<Tfdat> data = threePoints();
    const TStatisticsView v{.header = {.stattype = 10, .valuetype = 2},
                            .data = &data,
                            .range = statisticsRange(data)};
    TChartPlan plan = planChart(v, nullptr, readChartSettings(QStringLiteral("factor=2,shift=1")),
                                200, 0xFF000000);
    ASSERT_EQ(plan.series.size(), 1);
    // Each mean is scaled then shifted: 10 × 2 + 1 = 21, 20 × 2 + 1 = 41, 30 × 2 + 1 = 61.
    EXPECT_EQ(plan.series[0].values,
              (QList<QPointF>{{100, 21}, {100.5, 41}, {101, 61}}));
    // The padding is a twentieth of 61 - 21 = 40, which is 2.
    EXPECT_NEAR(plan.y1.min, 21 - 2, 1e-9);
    EXPECT_NEAR(plan.y1.max, 61 + 2, 1e-9);
    EXPECT_EQ(plan.y1Step, 5.0); // the statistics' range 9 … 31 is 22: 22 / 8 = 2.75

    plan = planChart(v, nullptr, readChartSettings(QStringLiteral("showMinMax=yes,bar=yes")), 200,
                     0xFF000000);
    ASSERT_EQ(plan.series.size(), 3);
    EXPECT_FALSE(plan.series[0].visible);
    EXPECT_EQ(plan.series[1].fillColor, 0xFF0000FFu);
    EXPECT_EQ(plan.series[2].fillColor, 0xFFFF0000u);
    // Blue from min to mean, red from mean to max.
    EXPECT_EQ(plan.series[1].lower[1], QPointF(100.5, 15));
    EXPECT_EQ(plan.series[1].upper[1], QPointF(100.5, 20));
    EXPECT_EQ(plan.series[2].upper[1], QPointF(100.5, 25));

    // With lines, the band from min to max is filled with translucent gray, and the last line
    // takes the color passed in (1 here).
    plan = planChart(v, nullptr, readChartSettings(QStringLiteral("showMinMax=yes")), 200, 1);
    ASSERT_EQ(plan.series.size(), 5);
    EXPECT_EQ(plan.series[1].fillColor, 0x55888888u);
    EXPECT_EQ(plan.series[1].lower[1], QPointF(100.5, 15));
    EXPECT_EQ(plan.series[1].upper[1], QPointF(100.5, 25));
    EXPECT_EQ(plan.series[4].lineColor, 1u);
    EXPECT_EQ(plan.series[2].group, 2);
    EXPECT_EQ(plan.series[0].group, 1);
}

TEST(ChartThinning, KeepsTheShapeOfEveryPixelColumn)
{
    QList<QPointF> pts;
    // 35000 points of a sine, with a spike of +50 at every 97th point, so that dropping a column's
    // extreme would show.
    for (int i = 0; i < 35000; ++i)
        pts.append(QPointF(i, std::sin(i / 300.0) * 100 + (i % 97 == 0 ? 50 : 0)));
    // Maps x from 0 to 34999 onto 800 columns.
    const QList<QPointF> thin = thinForColumns(pts, 0, 34999, 800);
    // At most a lowest and a highest point in each of the 801 columns (x = 34999 lands in column
    // 800), plus the two ends.
    EXPECT_LE(thin.size(), 2 * 801 + 2);
    EXPECT_EQ(thin.first(), pts.first());
    EXPECT_EQ(thin.last(), pts.last());
    // Every column keeps its lowest and highest value.
    const double perColumn = 800 / 34999.0;
    QHash<int, std::pair<double, double>> full, kept;
    const auto gather = [&](const QList<QPointF> &from, QHash<int, std::pair<double, double>> &to) {
        for (const QPointF &p : from) {
            const int c = int(std::floor(p.x() * perColumn));
            auto it = to.find(c);
            if (it == to.end())
                to.insert(c, {p.y(), p.y()});
            else
                *it = {std::min(it->first, p.y()), std::max(it->second, p.y())};
        }
    };
    gather(pts, full);
    gather(thin, kept);
    EXPECT_EQ(full, kept);
    // Thinning keeps the points in strictly rising x order.
    for (qsizetype i = 1; i < thin.size(); ++i)
        ASSERT_LT(thin[i - 1].x(), thin[i].x());
    // With fewer points than columns, all 100 are kept.
    EXPECT_EQ(thinForColumns(pts.mid(0, 100), 0, 99, 800).size(), 100);

    // A band's edges keep only their outer point per column: the upper edge
    // its highest, the lower edge its lowest, one point a column.
    const QList<QPointF> upper = thinForColumns(pts, 0, 34999, 800, ThinEdge::Upper);
    const QList<QPointF> lower = thinForColumns(pts, 0, 34999, 800, ThinEdge::Lower);
    EXPECT_LE(upper.size(), 801 + 2);
    EXPECT_LE(lower.size(), 801 + 2);
    QHash<int, std::pair<double, double>> up, low;
    gather(upper, up);
    gather(lower, low);
    for (auto it = full.cbegin(); it != full.cend(); ++it) {
        EXPECT_EQ(up.value(it.key()).second, it->second) << it.key();
        EXPECT_EQ(low.value(it.key()).first, it->first) << it.key();
    }
}

TEST(StatisticsRequests, WhenDueAndTheBackOff)
{
    // One second as a fraction of a day, since the request times are day counts.
    const double s = 1 / kSecsPerDay;
    // The first call is due at once; a request 20 s back is not due yet, one 31 s back is. A third
    // time 50000 s back still holds the request off, one 54001 s back no longer does.
    EXPECT_TRUE(requestDue(100, 0, 0));
    EXPECT_FALSE(requestDue(100, 100 - 20 * s, 0));
    EXPECT_TRUE(requestDue(100, 100 - 31 * s, 0));
    EXPECT_FALSE(requestDue(100, 100 - 31 * s, 100 - 50000 * s));
    EXPECT_TRUE(requestDue(100, 100 - 31 * s, 100 - 54001 * s));
    // The delay doubles from 2 s and stops at 120 s, because 64 s doubled would be 128 s.
    const int delays[] = {2000, 4000, 8000, 16000, 32000, 64000, 120000, 120000};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(retryDelayMs(i + 1), delays[i]) << i;
    // Any large failure count gives the cap.
    EXPECT_EQ(retryDelayMs(1000), kRetryCapMs);
}

struct Listener : IChartStatisticsListener
{
    // Counts newData notifications.
    int calls = 0;
    void newData() override { ++calls; }
};

TEST(StatisticsCache, SharedPerIdAskedOnceAndRetriedWithAPause)
{
    QStringList asked;
    // The controller calls this function for each request; the test records the ids asked for.
    TChartStatisticsController ctl([&](const QString &sid, QObject *) { asked << sid; });
    double clock = 45000;
    // The clock is a day count that the test moves by hand.
    ctl.now = [&] { return clock; };
    Listener a, b;
    TChartStatistics *s = ctl.getStatisticsData(7, &a);
    // Every listener of id 7 gets the same object; registering listener a twice still leaves two
    // senders, and only one request is sent.
    EXPECT_EQ(ctl.getStatisticsData(7, &b), s);
    EXPECT_EQ(ctl.getStatisticsData(7, &a), s);
    EXPECT_EQ(s->senders.size(), 2);
    EXPECT_EQ(asked, QStringList{QStringLiteral("7")});

    // Parsing notifies each sender once and sets min and max from the points' min and max fields:
    // 1200 and 1600.
    s->parseXMLString(QStringLiteral("<statgroup><vtype>2</vtype><type>10</type><data>") +
                      point(kT0, "1500", "1200", "1600", "0") + QStringLiteral("</data></statgroup>"));
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 1);
    EXPECT_DOUBLE_EQ(s->min, 1200);
    EXPECT_DOUBLE_EQ(s->max, 1600);
    ctl.removeSender(7, &b);
    EXPECT_EQ(s->senders.size(), 1);

    // Failures: no request at once, a growing pause instead.
    clock += 1;
    s->resetLoad();
    s->updateIfRequired();
    EXPECT_EQ(asked.size(), 2);
    s->failedCon();
    EXPECT_TRUE(s->retryPending());
    EXPECT_EQ(s->retryInMs(), 2000);
    // While a retry is pending, updateIfRequired sends nothing.
    s->updateIfRequired();
    EXPECT_EQ(asked.size(), 2);
    QElapsedTimer t;
    t.start();
    // Lets the 2 s retry fire through the event loop, for at most five seconds.
    while (asked.size() < 3 && t.elapsed() < 5000) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
    EXPECT_EQ(asked.size(), 3);
    s->failedCon();
    EXPECT_EQ(s->failuresInRow(), 2);
    // A second failure in a row doubles the pause to 4 s.
    EXPECT_EQ(s->retryInMs(), 4000);
    ctl.resetLoad(); // a reconnect asks at once again
    EXPECT_FALSE(s->retryPending());
    s->updateIfRequired();
    EXPECT_EQ(asked.size(), 4);
}

} // namespace
