/*
 * Keeps one shared statistics object per id, created by the controller the first time a view asks
 * and given a parent of the controller. A view's request goes through updateIfRequired, which asks
 * the controller's request function to fetch the id, with the statistics object as the sender. The
 * answer comes back to parseXMLString, which stores the header, points and value range and then
 * tells each listener. A failure comes back to failedCon, which arms a single-shot retry. All
 * timing is measured with the controller's now clock, and resetLoad clears it so the next due
 * check starts fresh.
 */
#include "chart_statistics_controller.h"

#include "text_util.h"

#include <QDateTime>

using namespace kavro::chart;

TChartStatistics::TChartStatistics(TChartStatisticsController *owner, int id)
    : QObject(owner), sid(id), m_owner(owner)
{
    // Single-shot, so each failure arms one retry. The handler sets the last request time back to
    // none before checking again, so the pending pause is not counted twice.
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        lastRequestDone = 0;
        updateIfRequired();
    });
}

void TChartStatistics::parseXMLString(const QString &xml)
{
    // A success ends the failure streak and cancels any pending retry, so a later failure starts
    // again from retryDelayMs(1).
    lastSuccessRequest = m_owner->now();
    m_failures = 0;
    m_retry.stop();
    // The parse starts from the header already held, so parseStatisticsDocument receives the
    // current field values.
    const TStatisticsHeader start{.statid = statid,
                                  .valueid = valueid,
                                  .stattype = stattype,
                                  .valuetype = valuetype,
                                  .timedif = timedif};
    TStatisticsDocument doc = parseStatisticsDocument(xml, start);
    statid = doc.header.statid;
    valueid = doc.header.valueid;
    stattype = doc.header.stattype;
    valuetype = doc.header.valuetype;
    timedif = doc.header.timedif;
    data = std::move(doc.data);
    const TValueRange r = statisticsRange(data);
    max = r.max;
    min = r.min;
    // Listeners are called from a copy, and each is checked again first, because a newData call
    // may remove listeners from senders; a listener removed that way is skipped.
    const QList<IChartStatisticsListener *> listeners = senders;
    for (IChartStatisticsListener *s : listeners)
        if (senders.contains(s))
            s->newData();
}

void TChartStatistics::failedCon()
{
    ++m_failures;
    // Nobody watching: the next view that asks sends at once.
    if (senders.isEmpty()) {
        lastRequestDone = 0;
        return;
    }
    m_retry.start(retryDelayMs(m_failures));
}

void TChartStatistics::addSender(IChartStatisticsListener *s)
{
    // Null and duplicate listeners are ignored, so each listener hears a document once.
    if (s && !senders.contains(s))
        senders.append(s);
}

void TChartStatistics::removeSender(IChartStatisticsListener *s)
{
    senders.removeAll(s);
}

void TChartStatistics::updateIfRequired()
{
    if (m_retry.isActive())
        return; // a failed request waits for its pause
    // The request time is stored before sending, so calls made while this request is open are
    // judged against it.
    const double t = m_owner->now();
    if (!requestDue(t, lastRequestDone, lastSuccessRequest))
        return;
    lastRequestDone = t;
    m_owner->sendRequest(this);
}

void TChartStatistics::resetLoad()
{
    lastRequestDone = 0;
    m_retry.stop();
    m_failures = 0;
}

TStatisticsView TChartStatistics::view() const
{
    return {.header = {.statid = statid,
                       .valueid = valueid,
                       .stattype = stattype,
                       .valuetype = valuetype,
                       .timedif = timedif},
            .data = &data,
            .range = {.min = min, .max = max}};
}

TChartStatisticsController::TChartStatisticsController(RequestFunc request, QObject *parent)
    : QObject(parent), m_request(std::move(request))
{
    // The default clock is the local current time as a fractional day count.
    now = [] { return kavro::dayCountSince1899(QDateTime::currentDateTime()); };
}

TChartStatisticsController::~TChartStatisticsController() = default;

TChartStatistics *TChartStatisticsController::getStatisticsData(int sid,
                                                                IChartStatisticsListener *Sender)
{
    // Objects are only created here, and only when no object has the sid, so each sid has at most
    // one object.
    TChartStatistics *found = nullptr;
    for (TChartStatistics *s : statList)
        if (s->sid == sid)
            found = s;
    if (!found) {
        found = new TChartStatistics(this, sid);
        statList.append(found);
    }
    found->addSender(Sender);
    found->updateIfRequired();
    return found;
}

void TChartStatisticsController::removeSender(int sid, IChartStatisticsListener *sender)
{
    for (TChartStatistics *s : statList)
        if (s->sid == sid)
            s->removeSender(sender);
}

void TChartStatisticsController::resetLoad()
{
    for (TChartStatistics *s : statList)
        s->resetLoad();
}

void TChartStatisticsController::sendRequest(TChartStatistics *s)
{
    // Without a request function nothing is sent, but lastRequestDone keeps the time the caller
    // stored.
    if (m_request)
        m_request(QString::number(s->sid), s);
}
