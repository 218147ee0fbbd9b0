// Statistics documents from the device: read whole, then through the range,
// the series of a chart in every mode and the thinning for drawing. The same
// bytes also serve as a chart's settings text.
#include "chart_statistics.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace kavro::chart;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const TStatisticsDocument doc = parseStatisticsDocument(text);
    const TStatisticsDocument again = parseStatisticsDocument(text, {.valuetype = 1});
    const TStatisticsView view{.header = doc.header, .data = &doc.data,
                               .range = statisticsRange(doc.data)};
    const TStatisticsView view2{.header = again.header, .data = &again.data,
                                .range = statisticsRange(again.data)};
    for (const char *extra : {"", "showMinMax=yes", "showMinMax=yes,bar=yes",
                              "2ndSID=3,use2ndYAxes=yes,Y2showMinMax=yes,factor=2,shift=-1"}) {
        const TChartSettings s = readChartSettings(QString::fromLatin1(extra));
        const TChartPlan plan = planChart(view, &view2, s, 45000, 0xFF000000);
        for (const TSeriesPlan &sp : plan.series)
            thinForColumns(sp.upper, plan.xFirst, plan.xLast, 50);
        xStepDays(plan.timetype, 600);
    }
    const TChartSettings fromText = readChartSettings(text);
    periodButtons(fromText, doc.header.statid, 60);
    planChart(view, nullptr, fromText, 45000, 0xFF000000);
    return 0;
}
