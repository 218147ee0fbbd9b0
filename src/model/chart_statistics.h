#pragma once

#include <QList>
#include <QPointF>
#include <QString>

#include <array>
#include <optional>

// Statistics documents of the device and the rules of the charts that show
// them, as pure functions: reading a document and a chart's settings, value
// ranges, axis steps, the series a chart is built from, the period buttons
// and the thinning of long series for drawing. No widget here.
namespace kavro::chart {

// 1 January 1970 as a day count from 30 December 1899.
inline constexpr double kUnixEpochDays = 25569;
inline constexpr double kSecsPerDay = 86400;

// One point of integer statistics (vtype 1) and of decimal statistics
// (vtype 2). time is a day count from 30 December 1899.
struct Tidat
{
    double time = 0;
    int mean = 0, max = 0, min = 0, total = 0;
};
struct Tfdat
{
    double time = 0;
    double mean = 0, max = 0, min = 0, total = 0;
};

// The header values of a statistics document.
struct TStatisticsHeader
{
    int statid = 0;
    int valueid = 0;
    int stattype = 0;  // tens digit: time type, units digit: kind
    int valuetype = 0; // 1 integer points, 2 decimal points, 0 none yet
    qint64 timedif = 0;
    bool operator==(const TStatisticsHeader &) const = default;
};

// A document read: its header and points (integer points held as decimals,
// which carry them exactly). wellFormed is false when the XML broke off;
// what came before the break is kept.
struct TStatisticsDocument
{
    TStatisticsHeader header;
    QList<Tfdat> data;
    bool wellFormed = true;
};

// Reads a statistics document, every element in document order, starting
// from the header values the statistics already have ("dpoint" elements count
// only once "vtype" is 1 or 2).
TStatisticsDocument parseStatisticsDocument(const QString &xml,
                                            const TStatisticsHeader &start = {});

struct TValueRange
{
    double min = 0;
    double max = 0;
    bool operator==(const TValueRange &) const = default;
};
// Smallest and largest mean, min and max of all points, starting from the
// first point (no points: 0 … 0).
TValueRange statisticsRange(const QList<Tfdat> &data);

// ---- when to ask the device

// Times are day counts (0 = never). True when a new request is due.
bool requestDue(double now, double lastRequestDone, double lastSuccessRequest);
// Pause before the next try after failures in a row (1, 2, …): 2 s, 4 s, 8 s
// … up to kRetryCapMs.
inline constexpr int kRetryFirstMs = 2000;
inline constexpr int kRetryCapMs = 120000;
int retryDelayMs(int failures);

// ---- a chart's settings (the component's extra text)

enum class Period
{
    Hour,
    Day,
    Week,
    Month,
    Year,
};
inline constexpr int kPeriodCount = 5;

struct TChartSettings
{
    double factor = 1;
    double shift = 0;
    bool themeDark = false;
    QString yName;
    int xasType = 1;
    bool forceYas = false;
    bool bar = false;
    bool showMinMax = false;
    bool use2ndYAxes = false;
    bool Y2showMinMax = false;
    bool Y2forceYas = false;
    int bgStyle = 0;
    double y1max = -1;
    double y1min = 0;
    int Y2sid = -1;
    QString Y2yName;
    double Y2ymax = -1;
    double Y2ymin = 0;
    double Y2factor = 1;
    double Y2shift = 0;
    bool hastoprow = false;
    // Statistics ids of the first and second series per period (-1 none).
    std::array<int, kPeriodCount> trID1{-1, -1, -1, -1, -1};
    std::array<int, kPeriodCount> trID2{-1, -1, -1, -1, -1};
};
TChartSettings readChartSettings(const QString &extra, TChartSettings start = {});

// ---- time and value axes

// Time type: the tens digit of stattype, or xasType when stattype is 0.
int timeType(int stattype, int xasType);
// Kind of view from the units digit: 3 means, 4 and 5 totals, 0 other.
int viewKind(int stattype);
// X label step in days for a chart that wide (zoom follows the width).
double xStepDays(int timetype, double chartWidth);
// X label format (Qt date-time format) of a time type.
QString xLabelFormat(int timetype);
// Y label step for a value range; nullopt keeps automatic units (range 0).
std::optional<double> yStep(double range);
// The shown Y range: forced, or the data range widened to the configured
// ends (when max > min), an empty range opened by 1, then 1/20 added on
// both sides.
TValueRange axisRange(TValueRange data, bool forced, double cfgMin, double cfgMax);

// ---- the series of a chart

enum class SeriesShape
{
    Line,
    Area,
    Bar,
};

struct TSeriesPlan
{
    int index = 0;
    bool second = false; // belongs to the second statistics
    int role = 0;
    SeriesShape shape = SeriesShape::Line;
    int group = 0;
    quint32 lineColor = 0; // 0: no line
    quint32 fillColor = 0; // 0: no fill
    bool visible = true;
    bool carriesAxes = false; // X and Y labels, the Y title and the grid
    bool rightAxis = false;   // on the second Y axis (right)
    // The value of each point (the stacked height for stacked shapes), and
    // the drawn bounds after stacking within the group: x a day count.
    QList<QPointF> values;
    QList<QPointF> lower;
    QList<QPointF> upper;
};

struct TChartPlan
{
    int timetype = 1;
    int kind = 0;
    int nrOfSg1 = 1;
    QList<TSeriesPlan> series;
    TValueRange y1;                // shown range of the first axis
    std::optional<TValueRange> y2; // of the second, when it has one
    std::optional<double> y1Step;
    std::optional<double> y2Step;
    double xFirst = 0; // day counts of the first and last point shown
    double xLast = 0;
};

// What a chart is built from: its statistics (s2 may be null), settings,
// the time now (day count) and the series colour.
struct TStatisticsView
{
    TStatisticsHeader header;
    const QList<Tfdat> *data = nullptr;
    TValueRange range;
};
TChartPlan planChart(const TStatisticsView &s1, const TStatisticsView *s2,
                     const TChartSettings &settings, double now, quint32 seriesColor);

// ---- the period buttons

struct TPeriodButton
{
    Period period = Period::Year;
    double x = 0; // from the row's left edge
    bool pressed = false;
};
// The buttons shown (those with a first-series id), placed from the right:
// the year at 5 steps, each further one a step left; pressed when its id is
// the current statistics id.
QList<TPeriodButton> periodButtons(const TChartSettings &settings, int sid, double step);
// Left edge of the period row.
double periodRowX(bool fullScreen, bool designOne, double windowWidth, double viewWidth,
                  double step);
// The statistics ids a period button switches to (first, second).
QPair<int, int> periodIds(const TChartSettings &settings, Period period);

// ---- drawing long series

// Thins points sorted by x for a plot that many pixel columns wide between
// x0 and x1: per column its lowest and highest point, in x order (and the
// series' first and last point), so that the drawn line covers the same
// pixels. Short series come back as they are.
// Which points of a column stay: its lowest and highest (a line), or only
// its highest (the upper edge of a band) or lowest (the lower edge).
enum class ThinEdge
{
    Both,
    Upper,
    Lower,
};
QList<QPointF> thinForColumns(const QList<QPointF> &points, double x0, double x1, int columns,
                              ThinEdge edge = ThinEdge::Both);

} // namespace kavro::chart
