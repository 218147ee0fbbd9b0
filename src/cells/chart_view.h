#pragma once

#include "chart_statistics.h"
#include "chart_statistics_controller.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QAbstractButton;
class QChart;
class QChartView;
class QDateTimeAxis;
class QValueAxis;
class QTimer;
class TChartFullScreen;

// A chart of the device's statistics: a line, a min/max band or bars over
// time, an optional second series on its own axis, and a row of period
// buttons (hour … year) that switch to statistics of another resolution.
// A double click shows it full screen. Drawn with Qt Charts; long series
// are thinned to what the plot's pixel columns can show.
class TChartView : public QWidget, public IChartStatisticsListener
{
    Q_OBJECT
public:
    TChartView(QWidget *AOwner, int ssid);
    ~TChartView() override;

    // The statistics cache the views draw from: the installed one, else the
    // controller's. Tests and benchmarks install their own (not owned).
    static void setStatisticsSource(TChartStatisticsController *source);

    int stattype = 0; // 3 means, 4 and 5 totals, 0 other
    int nrOfSg1 = 1;
    int timetype = 1;
    double xd = 0; // X label step in days
    bool fulls = false;
    int sid = 0;
    QPointer<TChartStatistics> stats;
    QPointer<TChartStatistics> stats2;
    QString title;
    quint32 fgColor = 0xFF000000;

    const kavro::chart::TChartSettings &settings() const { return m_settings; }
    // The plan of the series shown now (tests).
    const kavro::chart::TChartPlan &plan() const { return m_plan; }
    QChart *chart() const { return m_chart; }
    QChartView *chartWidget() const { return m_chartView; }
    QWidget *toprow() const { return m_toprow; }
    // Period buttons: hour, day, week, month, year (null when absent).
    QAbstractButton *periodButton(kavro::chart::Period p) const { return m_buttons[int(p)]; }
    bool showTopRowInCell = true;

    void styleChart();
    void newData() override;
    void updateData();
    void refreshData();
    void doLayout(QObject *Sender);
    void doLayoutD();
    void endFullScreen();
    void ChartDblClick(QObject *Sender);
    void HideFS(QObject *Sender);
    void onButtonClick(QObject *Sender);
    void setExtra(const QString &e);

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool designOne() const;
    double scale() const;
    void buildSeries();
    void applyAxes();
    void applyXStep();
    int plotColumns() const;
    void leaveStatistics();
    void fetchStatistics();
    QWidget *host() const; // the view, or the full-screen window

    kavro::chart::TChartSettings m_settings;
    kavro::chart::TChartPlan m_plan;
    QPointer<TChartStatisticsController> m_source;
    QChartView *m_chartView = nullptr;
    QChart *m_chart = nullptr;
    QDateTimeAxis *m_axisX = nullptr;
    QValueAxis *m_axisY = nullptr;
    QValueAxis *m_axisY2 = nullptr;
    QWidget *m_toprow = nullptr;
    std::array<QAbstractButton *, kavro::chart::kPeriodCount> m_buttons{};
    QTimer *m_layoutTimer = nullptr;
    TChartFullScreen *m_fs = nullptr;
    int m_builtColumns = -1; // plot columns the series were thinned for
    QList<kavro::chart::TSeriesPlan> m_pendingSeries; // held while the layout runs
};
