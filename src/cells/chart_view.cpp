/*
 * Draws one statistics source as a Qt Charts chart inside a widget, with an optional second source
 * on a right axis and a row of period buttons. updateData asks planChart for a series plan and
 * runs a layout with the series held aside, so the plot area is sized first. buildSeries then
 * turns each planned series into line or area series thinned to the plot's pixel columns. doLayout
 * places the chart and buttons in the host, which is the view or the full-screen window, and
 * rebuilds the series only when the column count changed. A period button switches sid and Y2sid
 * through periodIds and refetches; a double click moves the chart and button row into a
 * TChartFullScreen window and back.
 */
#include "chart_view.h"

#include "base_cell.h"
#include "cell_actions.h"
#include "design.h"
#include "local_images.h"
#include "quib.h"

#include <QAbstractButton>
#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QHash>
#include <QKeyEvent>
#include <QLineSeries>
#include <QPainter>
#include <QTimer>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

using namespace kavro::chart;

namespace {

// Set by setStatisticsSource; while null, each new view takes the controller's cache.
TChartStatisticsController *g_source = nullptr;

// The installed source wins; otherwise the controller singleton is cast to TQuib, and a controller
// of any other type gives no source.
TChartStatisticsController *statisticsSource()
{
    if (g_source)
        return g_source;
    auto *q = dynamic_cast<TQuib *>(IkavroController::instance());
    return q ? q->chartStatistics() : nullptr;
}

// Picture names for the period buttons, indexed by period from hour to year, one table for design
// one and one for the classic design.
constexpr const char *kDesignImages[kPeriodCount] = {"design01chartp1", "design01chartp2",
                                                     "design01chartp3", "design01chartp4",
                                                     "design01chartp5"};
constexpr const char *kClassicImages[kPeriodCount] = {"cal-hour", "cal-day", "cal-week",
                                                      "cal-month", "cal-year"};
// Shown when the picture of a period is missing.
constexpr const char *kPeriodLetters[kPeriodCount] = {"H", "D", "W", "M", "Y"};

// Colors in this file are 0xAARRGGBB words; fromRgba keeps their alpha byte.
QColor argb(quint32 c)
{
    return QColor::fromRgba(c);
}

// Day counts as the date-time axis reads them: the stored wall-clock time
// shown as it is, whatever the time zone. The local midnight of each day is
// worked out once.
class TAxisClock
{
public:
    // Splits a day count into its whole day and fraction. The whole day becomes a date counted
    // from the code's base date, and its local midnight is looked up or cached; the fraction adds
    // 86400000 ms per day. Example: 45000.5 gives day 45000's local midnight plus 43200000 ms,
    // twelve hours later.
    qreal ms(double day)
    {
        const double d = std::floor(day);
        const qint64 key = qint64(d);
        auto it = m_midnights.constFind(key);
        if (it == m_midnights.constEnd()) {
            const QDate date = QDate(1899, 12, 30).addDays(key);
            it = m_midnights.insert(key, QDateTime(date, QTime(0, 0)).toMSecsSinceEpoch());
        }
        // The fraction is added as fixed milliseconds onto that midnight; it is not passed through
        // the time zone again.
        return qreal(*it) + (day - d) * 86400000.0;
    }

private:
    // Local midnights in ms since the epoch, keyed by whole day count; each build makes its own
    // clock, so the cache lasts only that long.
    QHash<qint64, qint64> m_midnights;
};

// Only x is converted to axis milliseconds; y passes through unchanged, and the order and length
// are kept.
QList<QPointF> toAxis(const QList<QPointF> &points, TAxisClock &clock)
{
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.append(QPointF(clock.ms(p.x()), p.y()));
    return out;
}

// Bars as the outline of a step area: up at the left edge of each bar, along
// its top, down at its right edge, so nothing is filled between bars.
QList<QPointF> barOutline(const QList<QPointF> &lower, const QList<QPointF> &upper, qreal half,
                          bool top)
{
    // Each input point gives four output points, so n bars give 4n points. The loop runs over
    // lower and indexes upper at the same positions, so upper must be at least as long.
    QList<QPointF> out;
    out.reserve(lower.size() * 4);
    for (qsizetype k = 0; k < lower.size(); ++k) {
        const qreal x = upper[k].x();
        const qreal lo = lower[k].y();
        // With top false, the bar's top equals its bottom, which gives the flat lower edge of the
        // area. With top true it gives the upper outline. Example: x 10, half 2, lo 0, hi 5 gives
        // (8,0), (8,5), (12,5), (12,0).
        const qreal hi = top ? upper[k].y() : lo;
        out << QPointF(x - half, lo) << QPointF(x - half, hi) << QPointF(x + half, hi)
            << QPointF(x + half, lo);
    }
    return out;
}

} // namespace

// A period button: a square, filled when pressed, holding the period's picture.
class TChartPeriodButton : public QAbstractButton
{
public:
    TChartPeriodButton(QWidget *parent, int period) : QAbstractButton(parent), m_period(period)
    {
        // Object names count periods from one: period 0 is chartp1. The accessible name is the
        // period's letter.
        setObjectName(QStringLiteral("chartp%1").arg(period + 1));
        setAccessibleName(QString::fromLatin1(kPeriodLetters[period]));
        setCursor(Qt::PointingHandCursor);
        setCheckable(true);
    }
    int period() const { return m_period; }
    QColor fill;
    QColor tint; // invalid: the picture as it is
    double radius = 3;
    bool border = false;
    QImage picture;

protected:
    // Paints a rounded rectangle inset by half a pixel so a 1-pixel border lands on whole pixels.
    // Then it paints the picture, scaled into a 2-pixel margin. Without a picture it paints the
    // period's letter, bold, at half the button's height and no smaller than 8 px.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(border ? QPen(Qt::black, 1) : Qt::NoPen);
        p.setBrush(fill.isValid() ? fill : QColor(Qt::transparent));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        const QRect inner = rect().adjusted(2, 2, -2, -2);
        if (!picture.isNull()) {
            QImage img = picture.scaled(inner.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            if (tint.isValid()) {
                QPainter ip(&img);
                // SourceIn keeps the picture's alpha and replaces its colors by the tint, so the
                // icon becomes a one-color shape.
                ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
                ip.fillRect(img.rect(), tint);
            }
            // Centers the scaled picture in the inner rectangle whatever its aspect ratio.
            p.drawImage(inner.center() - img.rect().center(), img);
            return;
        }
        p.setPen(tint.isValid() ? tint : QColor(Qt::black));
        QFont f = font();
        f.setPixelSize(std::max(8, height() / 2));
        f.setBold(true);
        p.setFont(f);
        p.drawText(rect(), Qt::AlignCenter, QString::fromLatin1(kPeriodLetters[m_period]));
    }

private:
    int m_period;
};

// The window a chart shows in full screen; Escape or closing it ends that.
class TChartFullScreen : public QWidget
{
public:
    // A top-level frameless window with no parent; the view deletes it in HideFS or its
    // destructor.
    explicit TChartFullScreen(TChartView *view)
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), m_view(view)
    {
        setObjectName(QStringLiteral("chartFullScreen"));
        setAutoFillBackground(true);
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Escape && m_view)
            m_view->endFullScreen();
        else
            QWidget::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent *e) override
    {
        // While full screen, a close request is turned into endFullScreen, so the window is only
        // hidden and the chart moves back into the view.
        if (m_view && m_view->fulls) {
            e->ignore();
            m_view->endFullScreen();
            return;
        }
        QWidget::closeEvent(e);
    }

private:
    // A QPointer, so Escape and close fall back to plain QWidget handling once the view is gone.
    QPointer<TChartView> m_view;
};

// Only views built afterwards see it, since each view reads the source once in its constructor.
void TChartView::setStatisticsSource(TChartStatisticsController *source)
{
    g_source = source;
}

TChartView::TChartView(QWidget *AOwner, int ssid) : QWidget(AOwner), sid(ssid)
{
    setObjectName(QStringLiteral("panelstylenb"));
    m_source = statisticsSource();
    m_chart = new QChart();
    m_chart->legend()->hide();
    m_chart->setBackgroundRoundness(0);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_chartView = new QChartView(m_chart, this);
    // A picture: the period buttons take the keys.
    m_chartView->setFocusPolicy(Qt::NoFocus);
    m_chartView->viewport()->setFocusPolicy(Qt::NoFocus);
    m_chartView->setObjectName(QStringLiteral("chart"));
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setFrameShape(QFrame::NoFrame);
    m_chartView->setStyleSheet(QStringLiteral("background: transparent"));
    // The filter catches double clicks on the plot to toggle full screen.
    m_chartView->viewport()->installEventFilter(this);

    const double sc = scale();
    m_toprow = new QWidget(this);
    m_toprow->setObjectName(QStringLiteral("toprow"));
    m_toprow->setAttribute(Qt::WA_TranslucentBackground);
    m_toprow->resize(int(300 * sc), int(50 * sc));
    m_toprow->hide();
    // All five buttons exist from the start, hidden; doLayout shows only those that periodButtons
    // lists.
    for (int p = 0; p < kPeriodCount; ++p) {
        auto *b = new TChartPeriodButton(m_toprow, p);
        const bool d1 = designOne();
        const int side = int((d1 ? 46 : 40) * sc);
        b->resize(side, side);
        // Only design one scales the corner radius; the classic buttons keep 3 px and get a black
        // border.
        b->radius = d1 ? 5 * sc : 3;
        b->border = !d1;
        b->fill = Qt::black;
        // Without an image service the buttons keep a null picture and draw their letters instead.
        if (TLocalImages *images = kavro::cellImages())
            b->picture = images->getResourceImage(
                QString::fromLatin1(d1 ? kDesignImages[p] : kClassicImages[p]));
        b->hide();
        connect(b, &QAbstractButton::clicked, this, [this, b] {
            b->setChecked(!b->isChecked()); // the layout sets the pressed state
            // onButtonClick then refetches and lays out, and doLayout sets each button's checked
            // state from periodButtons.
            onButtonClick(b);
        });
        m_buttons[p] = b;
    }
    // A single-shot 100 ms timer: each doLayoutD restarts it, so several calls close together give
    // one extra layout.
    m_layoutTimer = new QTimer(this);
    m_layoutTimer->setSingleShot(true);
    m_layoutTimer->setInterval(100);
    connect(m_layoutTimer, &QTimer::timeout, this, [this] { doLayout(nullptr); });

    // The first source is fetched before styleChart, which reads its stattype.
    if (m_source)
        stats = m_source->getStatisticsData(sid, this);
    styleChart();
}

TChartView::~TChartView()
{
    // Both sids are dropped from the source first, so it stops notifying this view.
    leaveStatistics();
    if (m_fs) {
        // The chart goes down with this view, not with the window.
        m_chartView->setParent(this);
        m_toprow->setParent(this);
        m_fs->deleteLater();
        m_fs = nullptr;
    }
}

bool TChartView::designOne() const
{
    return kavro::TkavroDesign::instance().designType() == kavro::kDesignOne;
}

double TChartView::scale() const
{
    return kavro::cellPageScale();
}

QWidget *TChartView::host() const
{
    // The full-screen window is the host only while fulls is set and the window exists.
    return fulls && m_fs ? static_cast<QWidget *>(m_fs) : const_cast<TChartView *>(this);
}

void TChartView::leaveStatistics()
{
    if (!m_source)
        return;
    // Y2sid below zero means no second series, so there is nothing to remove for it.
    m_source->removeSender(sid, this);
    if (m_settings.Y2sid >= 0)
        m_source->removeSender(m_settings.Y2sid, this);
}

void TChartView::fetchStatistics()
{
    // Without a source both pointers become null, and updateData then returns early.
    stats = m_source ? m_source->getStatisticsData(sid, this) : nullptr;
    stats2 = m_source && m_settings.Y2sid >= 0
                 ? m_source->getStatisticsData(m_settings.Y2sid, this)
                 : nullptr;
}

void TChartView::setExtra(const QString &e)
{
    // updateData fetches the second sid of the new settings if it differs from the one stats2
    // holds.
    m_settings = readChartSettings(e);
    styleChart();
    updateData();
}

void TChartView::styleChart()
{
    // Stattype 0 is used while no statistics are attached.
    timetype = timeType(stats ? stats->stattype : 0, m_settings.xasType);
    const double sc = scale();
    auto &design = kavro::TkavroDesign::instance();
    if (designOne()) {
        m_chart->setTitleFont(kavro::designFont(kavro::FontRole::Title, sc));
        m_chart->setTitleBrush(argb(design.color(kavro::PaletteRole::Text)));
        // In design one the title shows only in full screen; ChartDblClick and endFullScreen set
        // and clear it.
        m_chart->setTitle(fulls ? title : QString());
        m_chart->setBackgroundBrush(argb(design.color(kavro::PaletteRole::Card)));
        m_chart->setBackgroundPen(Qt::NoPen);
    } else {
        // bgStyle / 2 picks the background opacity: 0 none, 1 half, 2 or more full. An odd bgStyle
        // also turns the classic grid on in applyAxes. Example: bgStyle 3 gives half opacity with
        // a grid.
        const int div = m_settings.bgStyle / 2;
        const double opacity = div == 0 ? 0 : div == 1 ? 0.5 : 1;
        QColor fill = argb(m_settings.themeDark ? 0xFF111111 : 0xFFFFFFFF);
        fill.setAlphaF(float(opacity));
        m_chart->setBackgroundBrush(fill);
        m_chart->setBackgroundPen(Qt::NoPen);
        QFont f = m_chart->titleFont();
        f.setPixelSize(std::max(1, int(18 * sc)));
        m_chart->setTitleFont(f);
        m_chart->setTitleBrush(argb(fgColor));
        m_chart->setTitle(title);
    }
}

void TChartView::newData()
{
    // The old series go first, so nothing stays drawn from data that has changed.
    m_chart->removeAllSeries();
    updateData();
}

void TChartView::refreshData()
{
    if (stats)
        stats->updateIfRequired();
    if (stats2)
        stats2->updateIfRequired();
}

void TChartView::updateData()
{
    if (!stats)
        return;
    // stats2 is refetched when the second sid changed since the last fetch, as after new settings.
    if (m_settings.Y2sid >= 0 && m_source && (!stats2 || stats2->sid != m_settings.Y2sid))
        stats2 = m_source->getStatisticsData(m_settings.Y2sid, this);
    timetype = timeType(stats->stattype, m_settings.xasType);
    stattype = viewKind(stats->stattype);
    auto &design = kavro::TkavroDesign::instance();
    const quint32 seriesColor = designOne() ? design.color(kavro::PaletteRole::ChartSeries)
                                : m_settings.themeDark ? 0xFFFFFFFF
                                                       : 0xFF000000;
    const TStatisticsView v2 = stats2 ? stats2->view() : TStatisticsView();
    // The second view is passed whenever a second sid is set, even if stats2 is still null; it is
    // then a default-built view.
    m_plan = planChart(stats->view(), m_settings.Y2sid >= 0 ? &v2 : nullptr, m_settings,
                       kavro::dayCountSince1899(QDateTime::currentDateTime()), seriesColor);
    nrOfSg1 = m_plan.nrOfSg1;
    // Geometry first: the series are thinned for the plot's width.
    m_builtColumns = -1;
    // The plan's series are moved aside during this layout, so doLayout sees an empty list and
    // returns before building. Once the chart view is sized, they are swapped back and built once
    // with the real plot width. m_builtColumns at -1 keeps an earlier build from counting as
    // current.
    m_plan.series.swap(m_pendingSeries);
    doLayout(nullptr);
    m_plan.series.swap(m_pendingSeries);
    m_pendingSeries.clear();
    buildSeries();
}

int TChartView::plotColumns() const
{
    // The plot area is empty before the chart has been laid out; then the view's width is used, at
    // least 1.
    const int w = int(m_chart->plotArea().width());
    return w > 0 ? w : std::max(1, m_chartView->width());
}

void TChartView::buildSeries()
{
    // Axes stay; only series are removed, and applyAxes restyles them from the plan.
    m_chart->removeAllSeries();
    applyAxes();
    const int columns = plotColumns();
    m_builtColumns = columns;
    TAxisClock clock;
    const double x0 = m_plan.xFirst, x1 = m_plan.xLast;
    // Bar width: the view's width per point, at least 2 pixels.
    qreal barHalfMs = 0;
    {
        // n is the point count of the first planned series, or 1. Each bar gets width()/n pixels,
        // at least 2, turned into ms by the span per plot column. Example: width 400, 100 points,
        // a one-day span and 400 columns give 4 px and barHalfMs 4 × 86400000 / 400 / 2 = 432000.
        const qsizetype n = m_plan.series.isEmpty() ? 1 : std::max<qsizetype>(1, m_plan.series.first().values.size());
        const double px = std::max(2.0, double(width()) / double(n));
        const double spanMs = std::max(1.0, (x1 - x0) * 86400000.0);
        barHalfMs = px * spanMs / std::max(1, columns) / 2;
    }
    const qreal ax0 = clock.ms(x0), ax1 = clock.ms(x1);
    for (const TSeriesPlan &sp : m_plan.series) {
        if (!sp.visible)
            continue;
        // A series meant for the right axis uses the left one when no right axis exists.
        QValueAxis *y = sp.rightAxis && m_axisY2 ? m_axisY2 : m_axisY;
        // A series must be in the chart before axes can be attached to it.
        const auto attach = [&](QAbstractSeries *s) {
            m_chart->addSeries(s);
            s->attachAxis(m_axisX);
            s->attachAxis(y);
        };
        if (sp.shape == SeriesShape::Line) {
            auto *s = new QLineSeries();
            s->setName(QStringLiteral("series%1").arg(sp.index));
            s->replace(thinForColumns(toAxis(sp.values, clock), ax0, ax1, columns));
            QPen pen(argb(sp.lineColor));
            // The last series of the first group, or the only one, is 2 px wide; the others are
            // 1.5 px.
            pen.setWidthF(sp.index == m_plan.nrOfSg1 - 1 || m_plan.nrOfSg1 == 1 ? 2 : 1.5);
            // Bevelled joins: a dense series turns sharply at every column,
            // and mitred corners cost far more to stroke for no visible gain.
            pen.setJoinStyle(Qt::BevelJoin);
            s->setPen(pen);
            attach(s);
            continue;
        }
        const bool bar = sp.shape == SeriesShape::Bar;
        // Bands and bars are area series between a lower and an upper edge.
        QList<QPointF> lower = toAxis(sp.lower, clock);
        QList<QPointF> upper = toAxis(sp.upper, clock);
        if (bar) {
            const QList<QPointF> l = barOutline(lower, upper, barHalfMs, false);
            upper = barOutline(lower, upper, barHalfMs, true);
            lower = l;
        }
        auto *up = new QLineSeries();
        up->replace(
            thinForColumns(upper, ax0 - barHalfMs, ax1 + barHalfMs, columns, ThinEdge::Upper));
        auto *low = new QLineSeries();
        low->replace(
            thinForColumns(lower, ax0 - barHalfMs, ax1 + barHalfMs, columns, ThinEdge::Lower));
        // The area series takes the two line series as its upper and lower edges.
        auto *s = new QAreaSeries(up, low);
        s->setName(QStringLiteral("series%1").arg(sp.index));
        // A fill or line color of zero means none; bands never get an outline.
        s->setBrush(sp.fillColor ? QBrush(argb(sp.fillColor)) : QBrush(Qt::NoBrush));
        s->setPen(bar && sp.lineColor ? QPen(argb(sp.lineColor), 0.5) : QPen(Qt::NoPen));
        attach(s);
    }
    // The X range and ticks are set once the series are in place.
    applyXStep();
}

void TChartView::applyAxes()
{
    const bool d1 = designOne();
    auto &design = kavro::TkavroDesign::instance();
    const QColor text = d1 ? argb(design.color(kavro::PaletteRole::Text))
                           : (m_settings.themeDark ? QColor(Qt::white) : QColor(Qt::black));
    // The X and left Y axes are made once and kept across rebuilds; only the right axis comes and
    // goes with the plan's y2.
    if (!m_axisX) {
        m_axisX = new QDateTimeAxis();
        m_chart->addAxis(m_axisX, Qt::AlignBottom);
        m_axisY = new QValueAxis();
        m_chart->addAxis(m_axisY, Qt::AlignLeft);
    }
    const bool wantY2 = m_plan.y2.has_value();
    if (wantY2 && !m_axisY2) {
        m_axisY2 = new QValueAxis();
        m_chart->addAxis(m_axisY2, Qt::AlignRight);
    } else if (!wantY2 && m_axisY2) {
        m_chart->removeAxis(m_axisY2);
        // exchange clears the member before the removed axis is deleted later.
        std::exchange(m_axisY2, nullptr)->deleteLater();
    }
    QFont labels = font();
    labels.setPixelSize(12);
    QFont titles = font();
    titles.setPixelSize(16);
    m_axisX->setFormat(xLabelFormat(m_plan.timetype));
    m_axisX->setLabelsAngle(d1 ? 0 : -45);
    m_axisX->setLabelsFont(labels);
    m_axisX->setLabelsColor(text);
    // Design one always has horizontal grid lines; the classic design has X and Y grid lines only
    // for an odd bgStyle.
    const bool classicGrid = !d1 && m_settings.bgStyle % 2 != 0;
    m_axisX->setGridLineVisible(classicGrid);
    m_axisX->setLineVisible(!d1);
    m_axisX->setLinePenColor(text);

    const auto styleY = [&](QValueAxis *y, TValueRange r, std::optional<double> step,
                            const QString &name, bool grid) {
        y->setRange(r.min, r.max);
        y->setLabelFormat(QStringLiteral("%.1f"));
        y->setLabelsFont(labels);
        y->setLabelsColor(text);
        y->setTitleText(name);
        y->setTitleFont(titles);
        y->setTitleBrush(text);
        y->setMinorTickCount(0);
        y->setLineVisible(!d1);
        y->setLinePenColor(text);
        y->setGridLineVisible(grid);
        if (d1)
            y->setGridLineColor(argb(0x80919191));
        // With a step, ticks start at the largest multiple of the step not above the minimum: min
        // 13 and step 5 give anchor 10.
        if (step) {
            y->setTickType(QValueAxis::TicksDynamic);
            y->setTickAnchor(std::floor(r.min / *step) * *step);
            y->setTickInterval(*step);
        } else {
            y->setTickType(QValueAxis::TicksFixed);
        }
    };
    styleY(m_axisY, m_plan.y1, m_plan.y1Step, m_settings.yName, d1 || classicGrid);
    if (m_axisY2)
        styleY(m_axisY2, *m_plan.y2, m_plan.y2Step, m_settings.Y2yName, false);
}

// Rounds the X range out to whole label steps and sets the tick count so labels fall on them.
// Example: a view 400 wide allows 10 ticks at 40 px each. A 30-day range with xd 1 tries step 1
// (32 > 10), then 2 (17 > 10), then 4 (9.5 ≤ 10), so the step is 4.
void TChartView::applyXStep()
{
    if (!m_axisX)
        return;
    const double width = m_chartView->width();
    xd = xStepDays(m_plan.timetype, width);
    double x0 = m_plan.xFirst, x1 = m_plan.xLast;
    // An empty or reversed range is widened to one step.
    if (x1 <= x0)
        x1 = x0 + xd;
    // Labels fall on whole steps: the range is widened to the steps around it,
    // and the step doubled until the labels fit the width.
    double step = xd;
    const int maxTicks = std::max(2, int(width / 40));
    while ((x1 - x0) / step + 2 > maxTicks)
        step *= 2;
    // The 1e-9 keeps a bound that already lies on a step from being pushed one step out by
    // rounding.
    const double a = std::floor(x0 / step + 1e-9) * step;
    const double b = std::ceil(x1 / step - 1e-9) * step;
    TAxisClock clock;
    m_axisX->setRange(QDateTime::fromMSecsSinceEpoch(qint64(clock.ms(a))),
                      QDateTime::fromMSecsSinceEpoch(qint64(clock.ms(b))));
    // The tick count is the number of steps in the rounded range plus one, at least 2.
    m_axisX->setTickCount(std::max(2, int(std::lround((b - a) / step)) + 1));
}

void TChartView::doLayout(QObject *)
{
    QWidget *h = host();
    const double sc = scale();
    const bool d1 = designOne();
    // The button row shows when the settings ask for it and either the cell allows it or the chart
    // is full screen.
    const bool showRow = m_settings.hastoprow && (showTopRowInCell || fulls);
    const int top = d1 ? int((showRow ? 70 : 20) * sc) : 20;
    const int bottom = d1 ? 10 : 20;
    // 20 px margins on each side; the top margin leaves room for the button row in design one.
    m_chartView->setGeometry(20, top, std::max(0, h->width() - 40),
                             std::max(0, h->height() - top - bottom));
    if (showRow) {
        const double s = (d1 ? 60 : 50) * sc;
        const double x = periodRowX(fulls, d1, h->width(), width(), s);
        m_toprow->setGeometry(int(x), 20, int(6 * s), int(50 * sc));
        // Every button is hidden first, so only those in the current list show.
        for (QAbstractButton *b : m_buttons)
            b->hide();
        auto &design = kavro::TkavroDesign::instance();
        for (const TPeriodButton &pb : periodButtons(m_settings, sid, s)) {
            auto *b = static_cast<TChartPeriodButton *>(m_buttons[int(pb.period)]);
            b->move(int(pb.x), d1 ? 0 : int(5 * sc));
            if (d1) {
                b->fill = argb(design.color(pb.pressed ? kavro::PaletteRole::RoundButtonPressed
                                                        : kavro::PaletteRole::RoundButton));
                b->tint = argb(design.color(pb.pressed ? kavro::PaletteRole::RoundButtonIconPressed
                                                        : kavro::PaletteRole::RoundButtonIcon));
            } else {
                b->fill = pb.pressed ? argb(0xFF00AFED) : QColor(Qt::transparent);
                b->tint = m_settings.themeDark ? QColor(Qt::white) : QColor();
            }
            b->setChecked(pb.pressed);
            b->show();
            b->update();
        }
        m_toprow->show();
        // The row overlaps the chart view, so it is raised above it.
        m_toprow->raise();
    } else {
        m_toprow->hide();
    }
    // The series are thinned for the plot's width; a new width thins again.
    if (m_plan.series.isEmpty())
        return;
    // A changed column count rebuilds the series; otherwise only the X range and ticks follow the
    // new width.
    if (plotColumns() != m_builtColumns)
        buildSeries();
    else
        applyXStep();
}

void TChartView::doLayoutD()
{
    // Restarts the timer, so the extra layout runs 100 ms after the last call.
    m_layoutTimer->start();
}

void TChartView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // In full screen the window's resize, caught in eventFilter, drives the layout instead.
    if (!fulls)
        doLayout(this);
}

bool TChartView::eventFilter(QObject *watched, QEvent *event)
{
    // The double click is consumed so the chart view never sees it.
    if (watched == m_chartView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        ChartDblClick(this);
        return true;
    }
    if (watched == m_fs && event->type() == QEvent::Resize && fulls)
        doLayout(m_fs);
    return QWidget::eventFilter(watched, event);
}

void TChartView::onButtonClick(QObject *Sender)
{
    auto *b = dynamic_cast<TChartPeriodButton *>(Sender);
    if (!b)
        return;
    // Both current sids are left before they change, as removeSender must name the old ones.
    leaveStatistics();
    // periodIds gives the new first and second sids for the period chosen.
    const auto [id1, id2] = periodIds(m_settings, Period(b->period()));
    sid = id1;
    m_settings.Y2sid = id2;
    fetchStatistics();
    // doLayout runs before and after newData, so both the button row and the rebuilt series see
    // the new sid.
    doLayout(Sender);
    newData();
    doLayout(Sender);
}

void TChartView::ChartDblClick(QObject *)
{
    if (fulls) {
        endFullScreen();
        return;
    }
    // The window is made once and watched for its resizes.
    if (!m_fs) {
        m_fs = new TChartFullScreen(this);
        m_fs->installEventFilter(this);
    }
    fulls = true;
    auto &design = kavro::TkavroDesign::instance();
    QPalette pal = m_fs->palette();
    pal.setColor(QPalette::Window, designOne() ? argb(design.color(kavro::PaletteRole::Card))
                                   : m_settings.themeDark ? QColor(0x11, 0x11, 0x11)
                                                          : QColor(Qt::white));
    m_fs->setPalette(pal);
    if (designOne())
        m_chart->setTitle(title);
    // The chart and button row move into the window; the view itself stays where it is.
    m_chartView->setParent(m_fs);
    m_toprow->setParent(m_fs);
    m_chartView->show();
    m_fs->showFullScreen();
    m_fs->raise();
    m_fs->activateWindow();
    // An immediate layout, plus one 100 ms later once the window has its full-screen size.
    doLayout(this);
    doLayoutD();
}

void TChartView::endFullScreen()
{
    if (!fulls)
        return;
    fulls = false;
    if (designOne())
        m_chart->setTitle(QString());
    m_chartView->setParent(this);
    m_toprow->setParent(this);
    m_chartView->show();
    // The window is only hidden here, so a later double click reuses it.
    if (m_fs)
        m_fs->hide();
    doLayout(this);
    update();
    doLayoutD();
}

// Unlike endFullScreen, this also deletes the window, and the next double click makes a new one.
void TChartView::HideFS(QObject *)
{
    endFullScreen();
    if (m_fs) {
        m_fs->deleteLater();
        m_fs = nullptr;
    }
}
