// The chart cell against the fake device: the statistics request it sends
// and the chart drawn from the answer; period buttons switch statistics.
#include "cell_device_fixture.h"
#include "chart_view.h"
#include "graph_cell.h"

#include <QAbstractButton>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QLineSeries>

namespace {

// Builds a statistics answer for the statgroup id with the given number of points, 900 s apart
// from a fixed start; point i has mean 20 + 0.1 i between min 19 + 0.1 i and max 21 + 0.1 i, so
// the min/max band always has width.
QString statisticsDocument(int id, int points)
{
    QString s = QStringLiteral("<?xml version=\"1.0\"?><statgroup><id>%1</id><vid>566</vid>"
                               "<vtype>2</vtype><type>10</type><timedif>0</timedif><data>")
                    .arg(id);
    for (int i = 0; i < points; ++i)
        s += QStringLiteral("<dpoint><time>%1</time><mean>%2</mean><min>%3</min><max>%4</max>"
                            "<total>0</total></dpoint>")
                 .arg(1368131400 + i * 900)
                 .arg(20 + i * 0.1)
                 .arg(19 + i * 0.1)
                 .arg(21 + i * 0.1);
    return s + QStringLiteral("</data></statgroup>");
}

class GraphCellDevice : public CellDeviceFixture
{
protected:
    // Keeps only the statistics requests, in the order the fake device received them, so other
    // requests do not change the counts.
    QList<FakeRequest> statisticsRequests() const
    {
        QList<FakeRequest> out;
        for (const FakeRequest &r : device.requests())
            if (r.path == QLatin1String("/iphone/gstatistic"))
                out << r;
        return out;
    }
    // A shown stack with one chart row of that statistics id.
    TkavroGraphCell *buildChart(const QString &name, const QString &sid, const QString &extra)
    {
        page = makeCellPage({{QStringLiteral("graph"), name, {}, {}, extra}});
        page->getSection(0)->getCell(0)->setValueText(sid);
        stack = std::make_unique<TkavroPages>(nullptr, page.get());
        stack->resize(420, 600);
        // Statuses are routed through the fixture's host so the stack behaves as on a running
        // device.
        stack->setStatusRouter(&host.router, {0});
        stack->show();
        const QList<TkavroBaseCell *> cells = stack->top()->listpage()->cells();
        return cells.size() == 1 ? dynamic_cast<TkavroGraphCell *>(cells.first()) : nullptr;
    }
    // Counts drawn points: a line series counts its own points and an area series only the points
    // of its upper line.
    static int pointsShown(const TChartView *v)
    {
        int n = 0;
        for (QAbstractSeries *s : v->chart()->series()) {
            if (auto *line = qobject_cast<QLineSeries *>(s))
                n += int(line->count());
            else if (auto *area = qobject_cast<QAreaSeries *>(s))
                n += int(area->upperSeries()->count());
        }
        return n;
    }
};

TEST_F(GraphCellDevice, AskedStatisticsAreDrawn)
{
    device.setAnswer(QStringLiteral("/iphone/gstatistic"),
                     FakeAnswer::text(statisticsDocument(91, 40)));
    TkavroGraphCell *cell = buildChart(QStringLiteral("Living room"), QStringLiteral("91"),
                                       QStringLiteral("showMinMax=yes,EID=91,EIW=92"));
    ASSERT_NE(cell, nullptr);
    TChartView *view = cell->chartv;
    // Before the answer: a flat line of two zero points.
    EXPECT_EQ(pointsShown(view), 2);
    // The answer is parsed asynchronously; waiting for the 40 points makes the series checks see
    // the drawn data. Forty points spread over several series give more than 40 × 3.
    ASSERT_TRUE(FakeThread::waitUntil([&] { return view->stats->data.size() == 40; }, 5000));
    EXPECT_GT(pointsShown(view), 40 * 3);
    const QList<FakeRequest> asked = statisticsRequests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().optionLines().filter(QStringLiteral("sid=")),
              QStringList{QStringLiteral("sid=91")});
    // Min/max lines: band (base and fill) and three lines, four of them drawn.
    EXPECT_EQ(view->plan().series.size(), 5);
    EXPECT_EQ(view->chart()->series().size(), 4);
    EXPECT_EQ(view->stats->data.size(), 40);
    EXPECT_EQ(view->chart()->title(), QStringLiteral("Living room"));

    // Day and week buttons; day pressed. The week button asks for 92.
    QAbstractButton *day = view->periodButton(kavro::chart::Period::Day);
    QAbstractButton *week = view->periodButton(kavro::chart::Period::Week);
    EXPECT_TRUE(day->isVisible());
    EXPECT_TRUE(day->isChecked());
    EXPECT_FALSE(view->periodButton(kavro::chart::Period::Year)->isVisible());
    EXPECT_GT(week->x(), day->x());
    // The new answer is set before the click, so the week request gets two points under id 92.
    device.setAnswer(QStringLiteral("/iphone/gstatistic"),
                     FakeAnswer::text(statisticsDocument(92, 2)));
    week->click();
    ASSERT_TRUE(FakeThread::waitUntil([&] { return statisticsRequests().size() == 2; }, 5000));
    EXPECT_EQ(statisticsRequests().last().optionLines().filter(QStringLiteral("sid=")),
              QStringList{QStringLiteral("sid=92")});
    ASSERT_TRUE(FakeThread::waitUntil([&] { return view->stats->data.size() == 2; }, 5000));
    // After the answer the view's statistics id follows the week button's EIW=92.
    EXPECT_EQ(view->sid, 92);
    EXPECT_TRUE(week->isChecked());
    // Two points only: one flat series.
    ASSERT_TRUE(FakeThread::waitUntil([&] { return view->chart()->series().size() == 1; }, 5000));
}

TEST_F(GraphCellDevice, HeightAndFullScreen)
{
    TkavroGraphCell *cell = buildChart(QStringLiteral("Gas"), QStringLiteral("95"), {});
    ASSERT_NE(cell, nullptr);
    // For a width of 400 the chart row asks for a height of 300.
    EXPECT_EQ(cell->rowHeightFor(400), 300);
    TChartView *view = cell->chartv;
    // A double click on the view toggles full screen: the chart widget moves into another window
    // and, on the second double click, back under the view.
    view->ChartDblClick(view);
    EXPECT_TRUE(view->fulls);
    EXPECT_NE(view->chartWidget()->window(), view->window());
    view->ChartDblClick(view);
    EXPECT_FALSE(view->fulls);
    EXPECT_EQ(view->chartWidget()->parentWidget(), view);
}

} // namespace
