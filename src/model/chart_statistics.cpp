/*
 * Reads a statistics XML document into a header and points, and turns one or two statistics plus
 * chart settings into a chart plan. The plan holds series with roles, shapes, colours, stacked
 * bands and axes, along with axis ranges and steps. Nearby helpers give time steps, label formats,
 * period buttons, request timing, retry delays and the thinning of points to pixel columns.
 * readChartSettings builds the settings from a key=value list, and planChart reads them with
 * TStatisticsView's header, points and range. Times are day counts, so seconds are divided by
 * kSecsPerDay.
 */
#include "chart_statistics.h"

#include "profile_parser.h"
#include "text_util.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>

namespace kavro::chart {

namespace {

constexpr double kSecond = 1.0 / kSecsPerDay;

void setPointField(Tfdat &p, int valuetype, QStringView name, const QString &text)
{
    // valuetype 1 reads whole numbers, any other type floats; text that is no number gives 0, and
    // unknown element names change nothing.
    const auto number = [&] {
        return valuetype == 1 ? double(strToIntDef(text, 0)) : strToFloatDef(text, 0);
    };
    if (name == u"mean")
        p.mean = number();
    else if (name == u"min")
        p.min = number();
    else if (name == u"max")
        p.max = number();
    else if (name == u"total")
        p.total = number();
}

} // namespace

// Walks the XML with a stack of open element names and their gathered text. Header elements are
// recognised by name at any depth. A "dpoint" opens a point only when the vtype read so far is 1
// or 2, so points that come before the vtype element are ignored.
TStatisticsDocument parseStatisticsDocument(const QString &xml, const TStatisticsHeader &start)
{
    TStatisticsDocument doc;
    doc.header = start;
    TStatisticsHeader &h = doc.header;
    QXmlStreamReader r(xml);
    // Open elements: their names and the text gathered so far.
    QList<QString> names;
    QList<QString> texts;
    // Depth of the "dpoint" element whose point is being filled (-1 none),
    // the point's Unix seconds and the type it was read as.
    int pointDepth = -1;
    qint64 pointSecs = 0;
    int pointType = 0;
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement:
            names.append(r.name().toString());
            texts.append(QString());
            // pointDepth is the dpoint's own depth counted from 1, since names already holds it; a
            // dpoint nested in an open point starts nothing.
            if (names.last() == u"dpoint" && pointDepth < 0 &&
                (h.valuetype == 1 || h.valuetype == 2)) {
                pointDepth = int(names.size());
                pointSecs = 0;
                pointType = h.valuetype;
                doc.data.append(Tfdat());
            }
            break;
        case QXmlStreamReader::Characters:
            if (!texts.isEmpty())
                texts.last() += r.text();
            break;
        case QXmlStreamReader::EndElement: {
            const QString name = names.takeLast();
            const QString text = texts.takeLast().trimmed();
            const int depth = int(names.size()) + 1;
            // The closed element's depth is names' size plus one. pointSecs 0 with timedif 3600
            // gives kUnixEpochDays + 1/24 day, and a point without a time element lands at the
            // epoch plus timedif.
            if (pointDepth > 0 && depth == pointDepth) {
                // The time is taken when the point ends: timedif as it stands then.
                doc.data.last().time = kUnixEpochDays + double(pointSecs + h.timedif) * kSecond;
                pointDepth = -1;
            } else if (pointDepth > 0 && depth == pointDepth + 1) {
                if (name == u"time")
                    pointSecs = strToInt64Def(text, 0);
                else
                    setPointField(doc.data.last(), pointType, name, text);
            } else if (name == u"id") {
                h.statid = strToIntDef(text, 0);
            } else if (name == u"vid") {
                h.valueid = strToIntDef(text, 0);
            } else if (name == u"vtype") {
                h.valuetype = strToIntDef(text, 0);
            } else if (name == u"type") {
                h.stattype = strToIntDef(text, 0);
            } else if (name == u"timedif") {
                h.timedif = strToInt64Def(text, 0);
            }
            break;
        }
        default:
            break;
        }
    }
    // Points completed before the error and header fields read so far are kept.
    if (r.hasError()) {
        doc.wellFormed = false;
        // A point cut off in the middle is dropped.
        if (pointDepth > 0 && !doc.data.isEmpty())
            doc.data.removeLast();
    }
    return doc;
}

TValueRange statisticsRange(const QList<Tfdat> &data)
{
    if (data.isEmpty())
        return {};
    // The first mean seeds both ends, then every point's mean, min and max widen them.
    TValueRange r{.min = data.first().mean, .max = data.first().mean};
    for (const Tfdat &p : data) {
        r.max = std::max({r.max, p.mean, p.max, p.min});
        r.min = std::min({r.min, p.mean, p.max, p.min});
    }
    return r;
}

bool requestDue(double now, double lastRequestDone, double lastSuccessRequest)
{
    // Never requested: due at once. After a success, the next request waits over 54000 s since
    // that success and over 30 s since the last try; before any success only the 30 s apply.
    if (lastRequestDone == 0)
        return true;
    const double sinceRequest = (now - lastRequestDone) * kSecsPerDay;
    if (lastSuccessRequest != 0)
        return (now - lastSuccessRequest) * kSecsPerDay > 54000 && sinceRequest > 30;
    return sinceRequest > 30;
}

int retryDelayMs(int failures)
{
    if (failures <= 1)
        return kRetryFirstMs;
    // The shift is capped at 16 and done in 64 bits, so it cannot overflow before the cap; 3
    // failures give kRetryFirstMs × 4, at most kRetryCapMs.
    const int shift = std::min(failures - 1, 16);
    return int(std::min<qint64>(qint64(kRetryFirstMs) << shift, kRetryCapMs));
}

TChartSettings readChartSettings(const QString &extra, TChartSettings s)
{
    // Anything but exactly "no" counts as yes, an empty value included.
    const auto yes = [](const QString &v) { return v != u"no"; };
    static const char *const kEI[kPeriodCount] = {"EIH", "EID", "EIW", "EIM", "EIY"};
    static const char *const kEJ[kPeriodCount] = {"EJH", "EJD", "EJW", "EJM", "EJY"};
    // Each comma-separated entry is split at its first '=', so the value may hold more '='.
    // Entries without '=' are skipped, keys match case-sensitively, and a repeated key keeps its
    // last value.
    for (const QString &entry : extra.split(u',')) {
        const qsizetype eq = entry.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = entry.left(eq);
        const QString v = entry.mid(eq + 1);
        if (key == u"factor")
            s.factor = strToFloatDef(v, 0);
        else if (key == u"shift")
            s.shift = strToFloatDef(v, 0);
        else if (key == u"theme")
            s.themeDark = v == u"dark";
        else if (key == u"yname")
            s.yName = decodeHexUrl(v);
        else if (key == u"xasType")
            s.xasType = strToIntDef(v, 1);
        else if (key == u"forceYas")
            s.forceYas = yes(v);
        else if (key == u"bar")
            s.bar = yes(v);
        else if (key == u"showMinMax")
            s.showMinMax = yes(v);
        else if (key == u"use2ndYAxes")
            s.use2ndYAxes = yes(v);
        else if (key == u"Y2showMinMax")
            s.Y2showMinMax = yes(v);
        else if (key == u"Y2forceYas")
            s.Y2forceYas = yes(v);
        else if (key == u"bgstyle")
            s.bgStyle = strToIntDef(v, 0);
        else if (key == u"ymax")
            s.y1max = strToFloatDef(v, -1);
        else if (key == u"ymin")
            s.y1min = strToFloatDef(v, 0);
        else if (key == u"2ndSID")
            s.Y2sid = strToIntDef(v, -1);
        else if (key == u"Y2yname")
            s.Y2yName = decodeHexUrl(v);
        else if (key == u"Y2ymax")
            s.Y2ymax = strToFloatDef(v, -1);
        else if (key == u"Y2ymin")
            s.Y2ymin = strToFloatDef(v, 0);
        else if (key == u"Y2factor")
            s.Y2factor = strToFloatDef(v, 1);
        else if (key == u"Y2shift")
            s.Y2shift = strToFloatDef(v, 0);
        else {
            // EI keys fill trID1 and EJ keys trID2 for the period at the same index; any such key,
            // even with -1, turns hastoprow on.
            for (int p = 0; p < kPeriodCount; ++p) {
                if (key == QLatin1String(kEI[p])) {
                    s.trID1[p] = strToIntDef(v, -1);
                    s.hastoprow = true;
                } else if (key == QLatin1String(kEJ[p])) {
                    s.trID2[p] = strToIntDef(v, -1);
                    s.hastoprow = true;
                }
            }
        }
    }
    return s;
}

int timeType(int stattype, int xasType)
{
    // A stattype of 0 takes the axis type from the settings; otherwise the tens digit is the time
    // type, so 31 gives 3.
    return stattype == 0 ? xasType : (stattype / 10) % 10;
}

int viewKind(int stattype)
{
    // The last digit, made non-negative so -1 gives 9: 0 gives 3, 1 gives 4, 2 gives 5, anything
    // else 0. Kinds 4 and 5 plot totals instead of means.
    switch (((stattype % 10) + 10) % 10) {
    case 0:
        return 3;
    case 1:
        return 4;
    case 2:
        return 5;
    default:
        return 0;
    }
}

double xStepDays(int timetype, double chartWidth)
{
    // n is how many 50-pixel labels fit: a 700-pixel chart of time type 1 has n = 14, hence a step
    // of 0.25 day. Type 2 steps one minute unless the width is not positive.
    const double n = chartWidth / 50;
    switch (timetype) {
    case 1:
        return n > 24 ? 0.125 : n > 12 ? 0.25 : n > 6 ? 0.5 : 1;
    case 2:
        return chartWidth <= 0 ? 0.25 : 1.0 / 60;
    case 3:
        return n > 14 ? 1 : n > 7 ? 2 : 3;
    case 5:
        return n > 60 ? 1 : n > 30 ? 2 : n > 15 ? 4 : n > 7 ? 8 : 15;
    case 8:
        // n > 9 gives 60 again, as the device's own apps do.
        return n > 36 ? 30 : n > 18 ? 60 : n > 12 ? 90 : n > 9 ? 60 : n > 6 ? 182 : 365;
    default:
        return 0.5;
    }
}

QString xLabelFormat(int timetype)
{
    switch (timetype) {
    case 1:
        return QStringLiteral("ddd h:mm");
    case 2:
        return QStringLiteral("h:mm");
    case 3:
    case 5:
        return QStringLiteral("d MMM");
    case 8:
        return QStringLiteral("MM yyyy");
    default:
        return QStringLiteral("d MMM h:mm");
    }
}

std::optional<double> yStep(double range)
{
    if (range <= 0)
        return std::nullopt;
    static constexpr double kSteps[] = {0.01, 0.05, 0.1, 0.5, 1, 5, 10, 50, 100, 500, 1000, 5000};
    // The first step above an eighth of the range: a range of 30 gives 3.75, so 5; an eighth of
    // 5000 or more gives 10000.
    const double d = range / 8;
    for (double s : kSteps)
        if (d < s)
            return s;
    return 10000;
}

TValueRange axisRange(TValueRange data, bool forced, double cfgMin, double cfgMax)
{
    // Forced limits are used exactly as given. Otherwise configured limits only widen the data
    // range, and only when max is above min.
    if (forced)
        return {.min = cfgMin, .max = cfgMax};
    TValueRange r = data;
    if (cfgMax > cfgMin) {
        r.min = std::min(r.min, cfgMin);
        r.max = std::max(r.max, cfgMax);
    }
    if (r.max == r.min) {
        r.min -= 1;
        r.max += 1;
    }
    // A flat range is opened by 1 each way, then a twentieth of the span pads both ends: data
    // 10..30 becomes 9..31.
    const double pad = (r.max - r.min) / 20;
    return {.min = r.min - pad, .max = r.max + pad};
}

namespace {

struct TSide
{
    const TStatisticsView *stats = nullptr;
    double factor = 1;
    double shift = 0;
    bool minMax = false; // the min/max roles apply
};

double v(const TSide &s, double x)
{
    return s.shift + s.factor * x;
}

// The role's values of every point, and its shape and colours.
void fillRole(TSeriesPlan &sp, const TSide &side, bool bar, int kind, quint32 seriesColor)
{
    // With min/max on for means, bars stack an invisible base at the min, mean minus min in blue,
    // then max minus mean in red. For min 2, mean 5 and max 9 they end at 2, 5 and 9. Lines get an
    // invisible base, a grey band of max minus min, then min, max and mean lines. Differences are
    // scaled but not shifted, since the base below them already carries the shift.
    const QList<Tfdat> &data = *side.stats->data;
    const bool totals = kind == 4 || kind == 5;
    sp.values.reserve(data.size());
    const auto each = [&](auto value) {
        for (const Tfdat &p : data)
            sp.values.append(QPointF(p.time, value(p)));
    };
    if (side.minMax && !totals) {
        if (bar) {
            sp.shape = SeriesShape::Bar;
            switch (sp.role) {
            case 0:
                sp.visible = false;
                each([&](const Tfdat &p) { return v(side, p.min); });
                break;
            case 1:
                sp.fillColor = sp.lineColor = 0xFF0000FF;
                each([&](const Tfdat &p) { return side.factor * (p.mean - p.min); });
                break;
            default:
                sp.fillColor = sp.lineColor = 0xFFFF0000;
                each([&](const Tfdat &p) { return side.factor * (p.max - p.mean); });
                break;
            }
            return;
        }
        switch (sp.role) {
        case 0:
            sp.shape = SeriesShape::Area;
            sp.visible = false;
            each([&](const Tfdat &p) { return v(side, p.min); });
            break;
        case 1:
            sp.shape = SeriesShape::Area;
            sp.fillColor = 0x55888888;
            each([&](const Tfdat &p) { return side.factor * (p.max - p.min); });
            break;
        case 2:
            sp.lineColor = 0xFF0000FF;
            each([&](const Tfdat &p) { return v(side, p.min); });
            break;
        case 3:
            sp.lineColor = 0xFFFF0000;
            each([&](const Tfdat &p) { return v(side, p.max); });
            break;
        default:
            sp.lineColor = seriesColor;
            each([&](const Tfdat &p) { return v(side, p.mean); });
            break;
        }
        return;
    }
    // Otherwise one line or bar in the series colour: totals for kinds 4 and 5, means for the
    // rest.
    sp.shape = bar ? SeriesShape::Bar : SeriesShape::Line;
    sp.lineColor = seriesColor;
    if (bar)
        sp.fillColor = seriesColor;
    each([&](const Tfdat &p) { return v(side, totals ? p.total : p.mean); });
}

// The range of the values a side plots: mean or total, with min and max
// when the min/max option is on; the first point sets both ends.
TValueRange plottedRange(const TSide &side, int kind, bool withMinMax)
{
    const QList<Tfdat> &data = *side.stats->data;
    const bool totals = kind == 4 || kind == 5;
    TValueRange r;
    bool first = true;
    const auto take = [&](double x) {
        if (first) {
            r.min = r.max = x;
            first = false;
        }
        r.min = std::min(r.min, x);
        r.max = std::max(r.max, x);
    };
    for (const Tfdat &p : data) {
        take(v(side, totals ? p.total : p.mean));
        if (withMinMax) {
            take(v(side, p.min));
            take(v(side, p.max));
        }
    }
    return r;
}

} // namespace

TChartPlan planChart(const TStatisticsView &s1, const TStatisticsView *s2,
                     const TChartSettings &st, double now, quint32 seriesColor)
{
    // Read when s1 has no data, so d1 is always a list.
    static const QList<Tfdat> kNone;
    TChartPlan plan;
    plan.timetype = timeType(s1.header.stattype, st.xasType);
    plan.kind = viewKind(s1.header.stattype);
    const QList<Tfdat> &d1 = s1.data ? *s1.data : kNone;
    const QList<Tfdat> *d2 = s2 && s2->data ? s2->data : nullptr;
    const bool many1 = d1.size() > 2;
    const bool many2 = d2 && d2->size() > 2;
    // Min/max series need more than two points of kind 3 with showMinMax: 3 series as bars, 5 as
    // lines, otherwise 1. The second side has none without a second statistic id, else 3 or 1.
    plan.nrOfSg1 = many1 && plan.kind == 3 && st.showMinMax ? (st.bar ? 3 : 5) : 1;
    const int nr2 = st.Y2sid >= 0 ? (many2 && plan.kind == 3 && st.Y2showMinMax ? 3 : 1) : 0;

    // Flat zero line over the last day for statistics without enough points.
    QList<Tfdat> flat{Tfdat{.time = now - 1}, Tfdat{.time = now}};
    TStatisticsView flat1{.header = s1.header, .data = &flat};
    TSide side1{.stats = many1 ? &s1 : &flat1,
                .factor = st.factor,
                .shift = st.shift,
                .minMax = plan.nrOfSg1 > 1};
    TStatisticsView flat2v{.data = &flat};
    TStatisticsView view2 = s2 ? *s2 : TStatisticsView();
    TSide side2{.stats = many2 ? &view2 : &flat2v,
                .factor = st.Y2factor,
                .shift = st.Y2shift,
                .minMax = nr2 > 1};
    // Flat points are drawn unscaled, so they stay at zero whatever the factor and shift.
    if (!many1)
        side1.shift = 0, side1.factor = 1;
    if (!many2)
        side2.shift = 0, side2.factor = 1;

    for (int i = 0; i < plan.nrOfSg1 + nr2; ++i) {
        TSeriesPlan sp;
        sp.index = i;
        sp.second = i >= plan.nrOfSg1;
        const TSide &side = sp.second ? side2 : side1;
        // Second-side roles start at 0 for bars and at 2 for lines, so its three line series are
        // the min, max and mean lines, without a band.
        sp.role = sp.second ? i - plan.nrOfSg1 + (st.bar ? 0 : 2) : i;
        // All bars share group 1. Among lines, the base and band (roles 0 and 1) share group 1 and
        // each line has its own, so five series give groups 1, 1, 2, 3, 4; the second side adds
        // 10.
        if (st.bar)
            sp.group = 1;
        else if (!sp.second)
            sp.group = sp.role > 1 ? i : 1;
        else
            sp.group = sp.role > 1 ? i + 10 : 11;
        fillRole(sp, side, st.bar, plan.kind, seriesColor);
        if (!sp.second) {
            // The axes go with the only series, the bars' mean part or the mean line; on the
            // second side only role 2 carries them, and only with its own right axis.
            sp.carriesAxes = plan.nrOfSg1 == 1 || (st.bar && sp.role == 1) ||
                             (!st.bar && sp.role == 4);
        } else {
            sp.rightAxis = st.use2ndYAxes;
            sp.carriesAxes = st.use2ndYAxes && sp.role == 2;
        }
        plan.series.append(std::move(sp));
    }

    // Stacking within a group of one statistics: each series starts where the
    // one before it in the group ended.
    for (int i = 0; i < plan.series.size(); ++i) {
        TSeriesPlan &sp = plan.series[i];
        // Non-line series start at the upper edge of the nearest earlier series with the same
        // side, group and shape. For min 2, mean 5 and max 9, bar roles 0, 1 and 2 span 0..2, 2..5
        // and 5..9; all other series keep a lower edge of 0.
        const bool stacked = sp.shape != SeriesShape::Line;
        const TSeriesPlan *below = nullptr;
        for (int j = i - 1; j >= 0 && stacked; --j) {
            const TSeriesPlan &o = plan.series[j];
            if (o.second == sp.second && o.group == sp.group && o.shape == sp.shape) {
                below = &o;
                break;
            }
        }
        sp.lower.reserve(sp.values.size());
        sp.upper.reserve(sp.values.size());
        for (qsizetype k = 0; k < sp.values.size(); ++k) {
            const QPointF &p = sp.values[k];
            double base = 0;
            if (below && k < below->upper.size())
                base = below->upper[k].y();
            sp.lower.append(QPointF(p.x(), base));
            sp.upper.append(QPointF(p.x(), base + p.y()));
        }
    }

    // Ranges and steps.
    const TValueRange r1 = plottedRange(side1, plan.kind, st.showMinMax && plan.nrOfSg1 > 1);
    const TValueRange r2 = plottedRange(side2, plan.kind, st.Y2showMinMax && nr2 > 1);
    const bool separate2 = nr2 > 0 && st.use2ndYAxes;
    TValueRange common = r1;
    // Without its own right axis the second side shares the left one, so its range widens the
    // common range.
    if (nr2 > 0 && !separate2) {
        common.min = std::min(common.min, r2.min);
        common.max = std::max(common.max, r2.max);
    }
    plan.y1 = axisRange(common, st.forceYas, st.y1min, st.y1max);
    // The step comes from the forced span or the statistics' stored range, not from the padded
    // axis range.
    plan.y1Step = yStep(st.forceYas ? st.y1max - st.y1min : s1.range.max - s1.range.min);
    if (separate2) {
        plan.y2 = axisRange(r2, st.Y2forceYas, st.Y2ymin, st.Y2ymax);
        const TValueRange sr = s2 ? s2->range : TValueRange();
        plan.y2Step = yStep(st.Y2forceYas ? st.Y2ymax - st.Y2ymin : sr.max - sr.min);
    }
    // shown always has two or more points, the flat last day when s1 has few; the second side
    // widens the span only when it has many points.
    const QList<Tfdat> &shown = *side1.stats->data;
    plan.xFirst = shown.first().time;
    plan.xLast = shown.last().time;
    if (many2) {
        plan.xFirst = std::min(plan.xFirst, d2->first().time);
        plan.xLast = std::max(plan.xLast, d2->last().time);
    }
    return plan;
}

QList<TPeriodButton> periodButtons(const TChartSettings &st, int sid, double step)
{
    QList<TPeriodButton> out;
    // Walking back from the last period and prepending keeps the buttons in period order and
    // right-aligned, leaving no gap for unset periods. With only periods 1 and 4 set, 4 sits at 5
    // × step and 1 at 4 × step.
    int place = 5;
    for (int p = kPeriodCount - 1; p >= 0; --p) {
        if (st.trID1[p] < 0)
            continue;
        out.prepend(TPeriodButton{
            .period = Period(p), .x = place * step, .pressed = st.trID1[p] == sid});
        --place;
    }
    return out;
}

double periodRowX(bool fullScreen, bool designOne, double windowWidth, double viewWidth,
                  double step)
{
    // The row starts six steps left of the right edge, 100 further in for full screen and 25
    // further when not designOne.
    if (fullScreen)
        return windowWidth - 6 * step - 100;
    return designOne ? viewWidth - 6 * step : viewWidth - 6 * step - 25;
}

QPair<int, int> periodIds(const TChartSettings &st, Period period)
{
    const int p = int(period);
    return {st.trID1[p], st.trID2[p]};
}

QList<QPointF> thinForColumns(const QList<QPointF> &points, double x0, double x1, int columns,
                              ThinEdge edge)
{
    // Nothing is thinned without columns or span, or with at most two points per column on
    // average.
    if (columns <= 0 || x1 <= x0 || points.size() <= 2 * qsizetype(columns))
        return points;
    QList<QPointF> out;
    out.reserve(2 * columns + 8);
    const double perColumn = columns / (x1 - x0);
    qsizetype i = 0;
    const qsizetype n = points.size();
    while (i < n) {
        // Runs of consecutive points in the same pixel column are grouped; a column reached again
        // after others starts a new run, and points left of x0 get negative columns.
        const qint64 col = qint64(std::floor((points[i].x() - x0) * perColumn));
        const qsizetype first = i;
        qsizetype lo = i, hi = i;
        while (i < n && qint64(std::floor((points[i].x() - x0) * perColumn)) == col) {
            if (points[i].y() < points[lo].y())
                lo = i;
            if (points[i].y() > points[hi].y())
                hi = i;
            ++i;
        }
        const qsizetype last = i - 1;
        // The series' own ends stay; inside, a column is its lowest and
        // highest point in x order (what the pixel column shows). A band's
        // edge needs only its outer point: the band between the two edges
        // covers the same pixels, without an outline that zigzags.
        if (edge == ThinEdge::Upper)
            lo = hi;
        else if (edge == ThinEdge::Lower)
            hi = lo;
        // A run keeps its lowest and highest point in x order, plus its first or last point when
        // that is the series' start or end, each index once. A run inside the series with y 3, 7,
        // 1, 5 keeps 7 then 1.
        qsizetype keep[4] = {first == 0 ? first : std::min(lo, hi), std::min(lo, hi),
                             std::max(lo, hi), last == n - 1 ? last : std::max(lo, hi)};
        qsizetype prev = -1;
        for (qsizetype k : keep) {
            if (k != prev)
                out.append(points[k]);
            prev = k;
        }
    }
    return out;
}

} // namespace kavro::chart
