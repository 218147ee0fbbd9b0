// First frame of a year chart: 35,000 points (every 15 minutes) with the
// min/max band and lines, built, laid out and painted into an offscreen
// image, against the floor: the same 35,000 means drawn as one polyline
// into an image of the same size with QPainter alone.
#include "chart_statistics_controller.h"
#include "chart_view.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <cmath>

namespace {

// There are 35,000 samples, 900 s apart, which is about 364 days. kSid must match the <id> in the
// document and the EIY value passed to the view.
constexpr int kPoints = 35000;
constexpr int kSid = 77;
const QSize kSize(800, 600);

QString yearDocument()
{
    QString s = QStringLiteral("<statgroup><id>77</id><vid>1</vid><vtype>2</vtype>"
                               "<type>80</type><timedif>0</timedif><data>");
    // About 120 characters per point are reserved up front, so the long run of appends does not
    // keep reallocating.
    s.reserve(kPoints * 120);
    const qint64 start = 1672531200; // 1 January 2023
    for (int i = 0; i < kPoints; ++i) {
        // The daily term completes one cycle every 96 points (96 × 15 min is a day), and the
        // seasonal term one cycle over all points. The mean swings about 12 ± 11, and min and max
        // sit 1.5 below and above it.
        const double day = std::sin(i / 96.0 * 6.283) * 3;
        const double season = std::cos(i / 35000.0 * 6.283) * 8;
        const double mean = 12 - season + day;
        s += QStringLiteral("<dpoint><time>%1</time><mean>%2</mean><min>%3</min><max>%4</max>"
                            "<total>0</total></dpoint>")
                 .arg(start + qint64(i) * 900)
                 .arg(mean, 0, 'f', 2)
                 .arg(mean - 1.5, 0, 'f', 2)
                 .arg(mean + 1.5, 0, 'f', 2);
    }
    return s + QStringLiteral("</data></statgroup>");
}

TChartStatisticsController &yearStatistics()
{
    // The controller is built once and shared by both benchmarks. The document is parsed on the
    // first call, so that cost stays outside every timed loop.
    static TChartStatisticsController ctl({}); // nothing is asked
    static bool loaded = false;
    if (!loaded) {
        TChartStatistics *s = ctl.getStatisticsData(kSid, nullptr);
        s->parseXMLString(yearDocument());
        loaded = true;
    }
    return ctl;
}

void BM_ChartYear(benchmark::State &state)
{
    TChartView::setStatisticsSource(&yearStatistics());
    QImage img(kSize, QImage::Format_ARGB32_Premultiplied);
    // A new view is built in each iteration, so construction, layout and the first paint are all
    // timed together.
    for (auto _ : state) {
        TChartView view(nullptr, kSid);
        view.resize(kSize);
        view.setExtra(QStringLiteral("showMinMax=yes,EIM=76,EIY=77"));
        img.fill(Qt::white);
        view.render(&img);
        benchmark::DoNotOptimize(img.bits());
    }
    // The source is reset after the loop, so the view class no longer points at this benchmark's
    // controller.
    TChartView::setStatisticsSource(nullptr);
    state.counters["points"] = kPoints;
}
BENCHMARK(BM_ChartYear)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ChartYearFloor(benchmark::State &state)
{
    const TChartStatistics *s = yearStatistics().statList.first();
    QImage img(kSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPolygonF line;
        line.reserve(s->data.size());
        // Time maps linearly onto 0..800 px. For y, a mean of −10 sits at the bottom and each unit
        // rises 20 px, so a mean of 12 lands at 600 − 22 × 20 = 160.
        const double x0 = s->data.first().time, x1 = s->data.last().time;
        for (const kavro::chart::Tfdat &p : s->data)
            line << QPointF((p.time - x0) / (x1 - x0) * kSize.width(),
                            kSize.height() - (p.mean + 10) * 20);
        img.fill(Qt::white);
        QPainter painter(&img);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawPolyline(line);
        painter.end();
        benchmark::DoNotOptimize(img.bits());
    }
}
BENCHMARK(BM_ChartYearFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
