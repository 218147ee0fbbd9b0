/*
 * Runs one device socket on a worker thread and carries every outcome back to the main thread. The
 * caller fills the public connection fields, then starts either a single request (doPost) or a
 * persistent connection (startPersistant). A request becomes a TRequestJob, a by-value copy under
 * a job number, while the main-thread map m_jobs keeps the real request until a report takes it
 * out. The worker connects, sends, reads and, when persistent, polls. Each report goes through
 * queueReport to m_reports, so the listener sees them on the main thread in order. Every path of
 * run ends in endOfThread, which disconnects, fails leftover jobs and releases the handoff the
 * destructor acquires.
 */
#include "con_thread.h"

#include "log.h"
#include "request.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>

namespace {
// Shared by all threads: it holds the protocol default until a persistent connection stores the
// firmware version its socket reported.
std::atomic<qint32> s_deviceFirmware{kavro::proto::kDefaultFirmwareVersion};

// Accepts 1 to 65535 only: for example 70000 is refused here rather than wrapping to 4464 as a
// quint16.
bool validPort(int port)
{
    return port >= 1 && port <= 65535;
}
} // namespace

// Once close() has run, nothing more is accepted, so a job can never sit in a queue the worker has
// already drained.
bool TRequestQueue::append(TRequestJob job)
{
    QMutexLocker lock(&m_mutex);
    if (m_closed)
        return false;
    m_items.push_back(std::move(job));
    return true;
}

void TRequestQueue::close()
{
    QMutexLocker lock(&m_mutex);
    m_closed = true;
}

// Returns jobs in the order they were appended; on an empty queue it gives nullopt at once and
// never waits.
std::optional<TRequestJob> TRequestQueue::takeFirst()
{
    QMutexLocker lock(&m_mutex);
    if (m_items.empty())
        return std::nullopt;
    TRequestJob job = std::move(m_items.front());
    m_items.pop_front();
    return job;
}

bool TRequestQueue::isEmpty() const
{
    QMutexLocker lock(&m_mutex);
    return m_items.empty();
}

// Empties the queue under one lock by swapping; the worker calls close() first, so nothing can
// arrive after this.
std::deque<TRequestJob> TRequestQueue::takeAll()
{
    QMutexLocker lock(&m_mutex);
    std::deque<TRequestJob> all;
    all.swap(m_items);
    return all;
}

TkavroConThread::TkavroConThread() = default;

TkavroConThread::~TkavroConThread()
{
    // CloseCon makes the worker stop at its next step, and wait() joins it before acquire pairs
    // with the release at the end of endOfThread.
    CloseCon();
    wait();
    kavro::handoff::acquire(this); // everything the worker did
}

qint32 TkavroConThread::deviceFirmwareVersion()
{
    return s_deviceFirmware;
}

// Main thread only: job numbers start at 1 and only grow, so 0 never names a job; the request
// stays in m_jobs until reportResult takes it out.
TRequestJob TkavroConThread::jobFor(TkavroRequest *request)
{
    TRequestJob job;
    job.id = ++m_lastJob;
    job.postcom = request->postcom;
    job.postver = request->postver;
    job.postsubver = request->postsubver;
    job.postbody = request->postbody;
    m_jobs.insert(job.id, request);
    return job;
}

// With a null request no job is made, and runSingle then ends with error 108 without connecting.
void TkavroConThread::doPost(TkavroRequest *request)
{
    persist = false;
    singlerequest = request;
    if (request)
        m_singleJob = jobFor(request);
    Helper = request ? request->postcom : QString();
    finished = false;
    start();
}

void TkavroConThread::startPersistant()
{
    persist = true;
    finished = false;
    start();
}

// If the queue is already closed, the job number is taken out of m_jobs again, so no later report
// finds it and the caller fails the request. The wake happens under m_conMutex because endOfThread
// resets the socket under the same lock.
bool TkavroConThread::addPost(TkavroRequest *request)
{
    if (!request)
        return false;
    TRequestJob job = jobFor(request);
    const quint64 id = job.id;
    if (!m_sendList.append(std::move(job))) {
        m_jobs.remove(id);
        return false;
    }
    QMutexLocker lock(&m_conMutex);
    if (m_con)
        m_con->wake();
    return true;
}

// Leaves stopping false, so the loop ends with its final reports; m_cancel also cuts short a relay
// ticket fetch.
void TkavroConThread::Terminate()
{
    requestInterruption();
    m_cancel = true;
}

// Setting stopping makes every end path call endOfThread(false), so no final connection state is
// reported; the socket is closed under the lock that guards its reset.
void TkavroConThread::CloseCon()
{
    stopping = true;
    m_cancel = true;
    QMutexLocker lock(&m_conMutex);
    if (m_con)
        m_con->CloseCon();
}

// Hands over the collected status text and clears it; a second call returns an empty string until
// more text arrives.
QString TkavroConThread::takeStatusString()
{
    QMutexLocker lock(&m_statusMutex);
    QString s;
    s.swap(m_statusString);
    return s;
}

void TkavroConThread::queueReport(std::function<void(TkavroConListener *)> report,
                                  bool aboutRequest)
{
    // Runs on the main thread, in the order queued; the listener is looked up
    // there, so a detached thread reports nothing, and a released one only
    // what became of its requests.
    m_reports.post([this, aboutRequest, report = std::move(report)] {
        if (m_listener && (aboutRequest || !m_released))
            report(m_listener);
    });
}

// The state is read on the worker when the report is made, not later on the main thread. A thread
// that never connected, or one that is down with an error from 101 to 119, reports a failed
// connect; one that is up reports connected; otherwise disconnected, e.g. a dropped link with
// ErrorNr 0.
void TkavroConThread::reportConnectionState()
{
    const bool up = connected;
    const bool everUp = m_everConnected;
    const int error = ErrorNr;
    queueReport([this, up, everUp, error](TkavroConListener *l) {
        if (!everUp || (error >= 101 && error <= 119 && !up))
            l->onConnectFailed(this);
        else if (up)
            l->onConnected(this);
        else
            l->onDisconnected(this);
    });
}

// Only when log reports are on; the text is marked with a leading "*".
void TkavroConThread::reportLog(const QString &text)
{
    if (m_logReports)
        queueReport(
            [this, text](TkavroConListener *l) { l->onLog(this, QStringLiteral("*") + text); });
}

// On the main thread the request is taken out of m_jobs, so a second report for the same job finds
// nothing and does nothing. Answered jobs get status, content type and either the text or the raw
// bytes; unanswered ones get only the error number. It is sent as about a request, so a released
// thread still delivers it.
void TkavroConThread::reportResult(quint64 job, const TRequestResult &result, bool answered)
{
    queueReport(
        [this, job, result, answered](TkavroConListener *l) {
            TkavroRequest *req = m_jobs.take(job);
            if (!req)
                return;
            req->ErrorNr = result.ErrorNr;
            if (answered) {
                req->statusCode = result.statusCode;
                req->contentType = result.contentType;
                req->simuPlayback = result.simuPlayback;
                if (result.hasText)
                    req->requestResultString = result.text;
                else
                    req->requestData = result.data;
                l->onRequestResponse(this, req);
            } else {
                l->onRequestFailed(this, req);
            }
        },
        true);
}

// A result that carries only the error number, reported as unanswered.
void TkavroConThread::failRequest(quint64 job, int error)
{
    TRequestResult result;
    result.ErrorNr = error;
    reportResult(job, result, false);
}

namespace {
// Counts workers whose run has started and not yet returned, across all threads.
std::atomic<int> g_runningConWorkers{0};
} // namespace

int TkavroConThread::runningWorkers()
{
    return g_runningConWorkers.load();
}

// Checks every 2 ms; with ms set to 0 and a worker still running, it returns false on the first
// check.
bool TkavroConThread::waitForWorkers(int ms)
{
    QDeadlineTimer deadline(ms);
    while (g_runningConWorkers.load() > 0) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

void TkavroConThread::run()
{
    // The Counted destructor lowers the count on every return path of run, early returns included.
    ++g_runningConWorkers;
    struct Counted
    {
        ~Counted() { --g_runningConWorkers; }
    } counted;
    finished = false;
    connected = false;
    {
        // The socket is made even when stopping is already set, so endOfThread always has one to
        // disconnect.
        QMutexLocker lock(&m_conMutex);
        m_con = std::make_unique<TkavroConnectorSocket>();
    }
    if (stopping) {
        if (!persist)
            ErrorNr = 101; // stopped before it connected: the request still hears of it
        endOfThread(false);
        return;
    }
    TkavroConnectorSocket &con = *m_con;
    con.Host = Host;
    con.Port = quint16(std::clamp(Port, 0, 65535)); // checked in connectSocket
    con.Username = Username;
    con.Password = Password;
    con.SharedKey = SharedKey;
    con.AppToken = AppToken;
    con.CertStr = CertStr;
    con.manMVC = manMVC;
    con.connectTimeoutMs = connectTimeoutMs;
    con.readTimeoutMs = readTimeoutMs;
    // Sent as about a request, so a released thread still passes account changes on.
    con.onAccountUpdate = [this](const TAccountUpdate &u) {
        queueReport([this, u](TkavroConListener *l) { l->onAccountUpdate(this, u); }, true);
    };
    if (persist)
        runPersistent();
    else
        runSingle();
}

bool TkavroConThread::failPort(const QString &what, int port)
{
    // A number outside 1 to 65535 is no port: a connect failure, never a
    // truncated number that reaches some other port.
    kavro::Log(QStringLiteral("%1 out of range: %2").arg(what).arg(port));
    // Error 101 lies in the range that reportConnectionState treats as a failed connect.
    ErrorNr = 101;
    StatusCode = 0;
    return false;
}

// For a relay, EC starts at -1, so without a ticket provider the hash counts as failed (error 111,
// the status code set to EC). The ticket's host, port and ids replace the caller's values. A
// direct connection checks Port, then connects persistently or once over SSL. On failure the
// socket's error is copied; an SSL failure not caused by stopping is reported with the single
// request, or with null when persistent.
bool TkavroConThread::connectSocket()
{
    TkavroConnectorSocket &con = *m_con;
    bool ok = false;
    if (useRLX) {
        TRelayTicket ticket;
        ticket.EC = -1;
        if (relayTicket)
            ticket = relayTicket(m_cancel);
        if (ticket.EC != 0) {
            kavro::Log(QStringLiteral("Hash failed: %1").arg(ticket.EC));
            ErrorNr = 111;
            StatusCode = ticket.EC;
            return false;
        }
        // The hash opens the relay for this connection: only its start is logged.
        kavro::Log(QStringLiteral("New hash: ") + ticket.hash.left(8) + QStringLiteral("…"));
        if (!validPort(ticket.port))
            return failPort(QStringLiteral("Relay port"), ticket.port);
        con.Host = ticket.host;
        con.Port = quint16(ticket.port);
        con.RLXdevID = ticket.devId;
        con.cliID = ticket.cliId;
        ok = con.ConnectRLX(ticket.hash, persist);
    } else if (!validPort(Port)) {
        return failPort(QStringLiteral("Port"), Port);
    } else {
        ok = persist ? con.ConnectPersistant() : con.ConnectSSL();
    }
    if (!ok) {
        ErrorNr = con.ErrorNr;
        StatusCode = con.StatusCode;
        if (con.sslfail && !stopping) {
            queueReport([this](TkavroConListener *l) {
                l->onSSLCertFailed(this, persist ? nullptr : singlerequest);
            });
        }
    }
    return ok;
}

// The order is: connect, report connected, POST, then read the reply as text when the content type
// contains "text" and as raw bytes otherwise. Any failure leaves ErrorNr set, so endOfThread fails
// the job; only a complete read reaches reportResult.
void TkavroConThread::runSingle()
{
    if (!m_singleJob) {
        ErrorNr = 108;
        StatusCode = -1;
        endOfThread(true);
        return;
    }
    if (!connectSocket()) {
        if (m_con->sslfail)
            StatusCode = 88;
        endOfThread(!stopping);
        return;
    }
    connected = true;
    m_everConnected = true;
    reportConnectionState();
    TkavroConnectorSocket &con = *m_con;
    const TRequestJob &job = *m_singleJob;
    if (!con.POST(job.postcom, job.postver, job.postsubver, job.postbody) || stopping) {
        // A stop during the POST counts as 104, whatever the socket reported.
        ErrorNr = stopping ? 104 : int(con.ErrorNr);
        StatusCode = con.StatusCode;
        endOfThread(!stopping);
        return;
    }
    StatusCode = con.StatusCode;
    TRequestResult result;
    result.statusCode = con.StatusCode;
    result.hasText = con.ContentType.contains(QLatin1String("text"));
    if (result.hasText)
        result.text = con.readCompleteBufferUTF8();
    else
        result.data = con.readBuffer();
    // A read that ended with 104, or a stop during it, drops the result; endOfThread then fails
    // the job.
    if (con.ErrorNr == 104 || stopping) {
        ErrorNr = 104;
        endOfThread(!stopping);
        return;
    }
    // Must be cleared before endOfThread, or it would fail the job that was just reported.
    ErrorNr = 0;
    reportResult(job.id, result, true);
    endOfThread(true);
}

// Connects, stores the firmware version and reports connected, then loops. Each pass reads and
// splits incoming bytes, sends one queued job when the device is ready, polls with "*" after idle
// time, and closes on a timeout, an overflow or a closed socket. Jobs in flight are matched to
// answers in the order they were sent.
void TkavroConThread::runPersistent()
{
    if (!connectSocket()) {
        endOfThread(!stopping);
        return;
    }
    TkavroConnectorSocket &con = *m_con;
    Helper = QStringLiteral("persistant connection");
    s_deviceFirmware = con.firmwareversion;
    connected = true;
    m_everConnected = true;
    reportConnectionState();

    // The connection is ready for a request or a poll after the device said
    // "NEXTCOMMAND" or ended a status block. A poll does not wait for its
    // reply: a device may stay silent when nothing changed, so only the
    // beginning of a status block ("#") holds the next send back.
    kavro::proto::TPersistentStreamSplitter splitter;
    // The job number and the loop clock's value when it was written, for the answer timeout.
    struct TSent
    {
        quint64 job;
        qint64 sentAt;
    };
    std::deque<TSent> awaiting;
    bool ready = false;
    // clock dates the sends; sinceActivity measures idle time before the next poll; sinceHeard
    // counts from the last bytes received or the last send.
    QElapsedTimer clock, sinceActivity, sinceHeard;
    clock.start();
    sinceActivity.start();
    sinceHeard.start();

    // The queued report takes all the text collected so far, so several blocks that arrive between
    // main-thread turns come as one update, and the later reports find an empty string and report
    // nothing.
    auto addStatus = [this](const QString &text) {
        {
            QMutexLocker lock(&m_statusMutex);
            if (!m_statusString.isEmpty() && !m_statusString.endsWith(QLatin1Char('\n')))
                m_statusString += QLatin1Char('\n');
            m_statusString += text;
        }
        queueReport([this](TkavroConListener *l) {
            const QString s = takeStatusString();
            if (!s.isEmpty())
                l->onStatusUpdate(this, s);
        });
    };
    // Only called while awaiting is not empty: each answer belongs to the oldest job still in
    // flight.
    auto takeAnswer = [&](const QString &block) {
        const quint64 job = awaiting.front().job;
        awaiting.pop_front();
        const auto answer = kavro::proto::parsePersistentAnswer(block);
        if (answer.hasStatus && answer.hasBody) {
            TRequestResult result;
            result.statusCode = answer.statusCode;
            result.contentType = 1;
            result.hasText = true;
            result.text = answer.body;
            result.simuPlayback = answer.simuPlayback;
            reportResult(job, result, true);
        } else {
            // An answer without a usable status line still ends its request.
            failRequest(job, 104);
        }
    };

    while (!stopping && !isInterruptionRequested() && connected) {
        const QByteArray bytes = con.readAvailable();
        if (!bytes.isEmpty()) {
            sinceHeard.restart();
            sinceActivity.restart();
            if (m_logReports)
                reportLog(QString::fromUtf8(bytes));
            splitter.feed(bytes);
            using K = kavro::proto::TStreamEvent::Kind;
            // The splitter is told whether an answer is owed; events are drained until none is
            // left.
            while (auto e = splitter.next(!awaiting.empty())) {
                if (e->kind == K::Ready) {
                    // A status block made the connection ready already.
                    if (!e->afterStatus)
                        ready = true;
                } else if (e->kind == K::Status) {
                    if (!e->text.isEmpty())
                        addStatus(e->text);
                    // A late status block never stands for an answer.
                    if (awaiting.empty())
                        ready = true;
                } else if (!awaiting.empty()) {
                    // Any other event is an answer, and it is dropped when no job waits for one.
                    takeAnswer(e->text);
                }
            }
            if (splitter.overflowed()) {
                kavro::Log(QStringLiteral("Persistent stream without end marker, closing"));
                connected = false;
                break;
            }
        }
        if (!con.isOpen()) {
            connected = false;
            break;
        }
        // Never inside a status block, even when ready.
        const bool canSend = ready && !splitter.inStatusBlock();
        if (canSend) {
            // One job per readiness: ready is cleared until the device signals again, and continue
            // skips the wait so reading resumes at once.
            if (const std::optional<TRequestJob> job = m_sendList.takeFirst()) {
                if (!con.POST(job->postcom, job->postver, job->postsubver, job->postbody)) {
                    failRequest(job->id, 102);
                    connected = false;
                    break;
                }
                awaiting.push_back({job->id, clock.elapsed()});
                ready = false;
                sinceActivity.restart();
                sinceHeard.restart();
                continue;
            }
            // Polls only when nothing is queued and idle time exceeds idleMs (100 ms, or 500 ms in
            // the background); a poll leaves ready set.
            if (sinceActivity.elapsed() > idleMs()) {
                if (!con.writeln(QStringLiteral("*"))) {
                    connected = false;
                    break;
                }
                ++m_polls;
                sinceActivity.restart();
                continue;
            }
        } else if (sinceHeard.elapsed() > answerTimeoutMs) {
            // The device owes an answer, the end of a block or its readiness.
            kavro::Log(
                QStringLiteral("Device did not answer for %1 ms, closing").arg(answerTimeoutMs));
            connected = false;
            break;
        }
        // Checked whether or not the device is ready: with the default 30000 ms, a job sent 30001
        // ms ago closes the connection.
        if (!awaiting.empty() && clock.elapsed() - awaiting.front().sentAt > answerTimeoutMs) {
            kavro::Log(
                QStringLiteral("Request not answered within %1 ms, closing").arg(answerTimeoutMs));
            connected = false;
            break;
        }
        // When sending is possible, the wait lasts only until the next poll is due and at least 1
        // ms: idle 100 ms with 70 ms elapsed gives 30 ms. The predicate is true when a job is
        // queued and could be sent now.
        const int waitMs =
            canSend ? int(std::max<qint64>(1, idleMs() - sinceActivity.elapsed())) : idleMs();
        con.waitForData(waitMs, [&] { return canSend && !m_sendList.isEmpty(); });
    }
    connected = false;
    // Nothing is lost in silence: what was queued or sent gets a failure.
    for (const TSent &sent : awaiting)
        failRequest(sent.job, 103);
    // Closed before the queue is drained: a concurrent addPost either lands before takeAll and is
    // failed here, or is refused and failed by its caller.
    m_sendList.close();
    for (const TRequestJob &job : m_sendList.takeAll())
        failRequest(job.id, 102);
    endOfThread(!stopping);
}

// Disconnects, fails the single job if it ended with an error, reports the final state only for a
// persistent thread not stopped by CloseCon, fails queued jobs with 102, frees the socket and
// marks the thread finished.
void TkavroConThread::endOfThread(bool reportEnd)
{
    {
        QMutexLocker lock(&m_conMutex);
        if (m_con) {
            m_con->xDisconnect();
        }
    }
    // A single run that succeeded has cleared ErrorNr, so its job is never failed twice.
    if (!persist && ErrorNr != 0 && m_singleJob)
        failRequest(m_singleJob->id, ErrorNr);
    connected = false;
    if (persist && reportEnd)
        reportConnectionState();
    m_sendList.close();
    for (const TRequestJob &job : m_sendList.takeAll())
        failRequest(job.id, 102);
    {
        QMutexLocker lock(&m_conMutex);
        m_con.reset();
    }
    finished = true;
    kavro::handoff::release(this); // for whoever frees the thread after its end
}
