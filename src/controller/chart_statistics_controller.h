#pragma once

#include "chart_statistics.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

// What a chart view hears from the statistics it shows.
class IChartStatisticsListener
{
public:
    virtual ~IChartStatisticsListener() = default;
    // A new document was read.
    virtual void newData() = 0;
};

class TChartStatisticsController;

// The statistics of one id as the device last sent them, shared by every
// chart view that shows them. It asks the device itself (the controller's
// statistics request, with this object as the sender) when it is due.
class TChartStatistics : public QObject
{
    Q_OBJECT
public:
    TChartStatistics(TChartStatisticsController *owner, int sid);

    int statid = 0;
    int valueid = 0;
    int stattype = 0;
    int valuetype = 0;
    qint64 timedif = 0;
    double max = 0;
    double min = 0;
    QList<kavro::chart::Tfdat> data;
    QList<IChartStatisticsListener *> senders; // not owned
    int sid = 0;
    double lastRequestDone = 0;    // day count; 0 = none
    double lastSuccessRequest = 0; // day count; 0 = none
    bool lightstyle = false, showMinMax = false, showDots = false, bar = false;

    void parseXMLString(const QString &xml);
    // The request failed: it is sent again after a pause that grows with
    // each failure in a row (kavro::chart::retryDelayMs).
    void failedCon();
    void addSender(IChartStatisticsListener *s);
    void removeSender(IChartStatisticsListener *s);
    void updateIfRequired();
    void resetLoad();

    int failuresInRow() const { return m_failures; }
    bool retryPending() const { return m_retry.isActive(); }
    int retryInMs() const { return m_retry.interval(); }
    kavro::chart::TStatisticsView view() const;

private:
    TChartStatisticsController *m_owner;
    QTimer m_retry;
    int m_failures = 0;
};

// Every statistics object of the run, by statistics id. Owned by the
// controller; objects live as long as it does.
class TChartStatisticsController : public QObject
{
    Q_OBJECT
public:
    using RequestFunc = std::function<void(const QString &sid, QObject *sender)>;
    explicit TChartStatisticsController(RequestFunc request, QObject *parent = nullptr);
    ~TChartStatisticsController() override;

    QList<TChartStatistics *> statList; // owned (children)
    int timediftz = 0;

    TChartStatistics *getStatisticsData(int sid, IChartStatisticsListener *Sender);
    void removeSender(int sid, IChartStatisticsListener *sender);
    void resetLoad();

    // The clock (day count from 30 December 1899); tests fix it.
    std::function<double()> now;
    void sendRequest(TChartStatistics *s);

private:
    RequestFunc m_request;
};
