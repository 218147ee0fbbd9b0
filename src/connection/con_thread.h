#pragma once

#include "connector_socket.h"
#include "thread_handoff.h"

#include <QHash>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class TkavroRequest;
class TkavroSettings;
class TkavroConThread;

// Receives a worker thread's reports, always on the main thread.
class TkavroConListener
{
public:
    virtual ~TkavroConListener() = default;
    virtual void onConnected(TkavroConThread *conthread) = 0;
    virtual void onConnectFailed(TkavroConThread *conthread) = 0;
    virtual void onDisconnected(TkavroConThread *conthread) = 0;
    virtual void onStatusUpdate(TkavroConThread *conthread, const QString &s) = 0;
    virtual void onRequestResponse(TkavroConThread *conthread, TkavroRequest *req) = 0;
    virtual void onRequestFailed(TkavroConThread *conthread, TkavroRequest *req) = 0;
    virtual void onLog(TkavroConThread *conthread, const QString &s) = 0;
    virtual void onSSLCertFailed(TkavroConThread *conthread, TkavroRequest *req) = 0;
    // The connection learned something about its account (app token, pin).
    virtual void onAccountUpdate(TkavroConThread *conthread, const TAccountUpdate &update) = 0;
};

// What a relay connection needs from the web API: a fresh hash of the
// account's relay token and where the relay is. EC is 0 on success.
struct TRelayTicket
{
    int EC = 0;
    QString hash;
    QString host;
    int port = 0;
    qint32 devId = 0;
    qint64 cliId = 0;
};
// Runs on the worker; gives up early when cancel is set.
using TRelayTicketProvider = std::function<TRelayTicket(const std::atomic<bool> &cancel)>;

// A request as its worker sees it: the words to write, by value, and the
// number under which the answer goes back to the main thread. A worker never
// holds the request itself, which the controller may free.
struct TRequestJob
{
    quint64 id = 0;
    QString postcom;
    qint32 postver = 0;
    qint32 postsubver = -1;
    std::optional<QStringList> postbody;
};

// What became of a job, applied to its request on the main thread.
struct TRequestResult
{
    qint32 ErrorNr = 0;
    qint32 statusCode = 0;
    qint32 contentType = 0;
    bool hasText = false;
    QString text;
    QByteArray data;
    bool simuPlayback = false;
};

// Thread-safe list of jobs.
class TRequestQueue
{
public:
    // False once the queue is closed: the caller must fail the request.
    bool append(TRequestJob job);
    void close();
    std::optional<TRequestJob> takeFirst();
    bool isEmpty() const;
    std::deque<TRequestJob> takeAll();

private:
    mutable QMutex m_mutex;
    std::deque<TRequestJob> m_items;
    bool m_closed = false;
};

// A background thread with one device socket: a single request, or a
// persistent connection that sends queued requests, polls for status and
// delivers what the device pushes. Every report reaches the listener on the
// main thread, in the order it was made.
class TkavroConThread : public QThread
{
    Q_OBJECT
public:
    TkavroConThread();
    ~TkavroConThread() override;

    bool persist = false;
    std::atomic<bool> connected{false};
    std::atomic<bool> stopping{false};
    QString CertStr;
    QString Username;
    QString Password;
    QString SharedKey;
    QString AppToken;
    std::atomic<bool> finished{true};
    QString Host;
    int Port = 2199;
    std::atomic<bool> inBackground{false};
    // Written by the worker before it reports; read on the main thread.
    std::atomic<qint32> ErrorNr{0};
    std::atomic<qint32> StatusCode{0};
    TkavroRequest *singlerequest = nullptr; // main thread only
    bool useRLX = false;
    TkavroSettings *settings = nullptr; // the account this connection belongs to
    qint32 manMVC = -1;
    TRelayTicketProvider relayTicket;
    QString Helper;
    // Connection timing; tests shorten them.
    int connectTimeoutMs = 2500;
    int readTimeoutMs = 20000;
    // A persistent connection whose device leaves a request unanswered (or
    // owes its readiness) for this long is lost. Silence between polls is not.
    int answerTimeoutMs = 30000;
    static constexpr int kPollIdleMs = 100;
    static constexpr int kBackgroundIdleMs = 500;
    // Idle time before a poll, and the longest sleep of an idle pass.
    int idleMs() const { return inBackground ? kBackgroundIdleMs : kPollIdleMs; }

    // Main thread only.
    void setListener(TkavroConListener *listener) { m_listener = listener; }
    TkavroConListener *listener() const { return m_listener; }
    void setLogReports(bool on) { m_logReports = on; }
    // A released thread reports only what happens to its requests.
    void setReleased(bool on) { m_released = on; }
    bool released() const { return m_released; }

    void doPost(TkavroRequest *request);
    void startPersistant();
    // False when the connection has ended and the request was not taken.
    bool addPost(TkavroRequest *request);
    bool isConnected() const { return connected; }
    // Thread-safe: stops the thread at its next step, without final reports.
    void CloseCon();
    // Tells the thread to end: it leaves its loop, or gives up a relay token
    // fetch, at its next step and makes its final reports.
    void Terminate();
    // Firmware version reported by the last persistent set-up of any thread.
    static qint32 deviceFirmwareVersion();
    // Workers whose run has not returned yet, those let go included; the
    // program waits for them (bounded) before it ends.
    static int runningWorkers();
    static bool waitForWorkers(int ms);

    QString takeStatusString();
    int pollCount() const { return m_polls; }

protected:
    void run() override;

private:
    void runSingle();
    void runPersistent();
    bool connectSocket();
    bool failPort(const QString &what, int port);
    void endOfThread(bool reportEnd);
    void queueReport(std::function<void(TkavroConListener *)> report, bool aboutRequest = false);
    void reportConnectionState();
    void reportLog(const QString &text);
    // Hands a job's end to the main thread, where it reaches its request.
    void reportResult(quint64 job, const TRequestResult &result, bool answered);
    void failRequest(quint64 job, int error);
    TRequestJob jobFor(TkavroRequest *request); // main thread

    kavro::handoff::TCallTarget m_reports;   // lives on the main thread
    TkavroConListener *m_listener = nullptr; // main thread only
    bool m_released = false;                 // main thread only
    bool m_logReports = false;
    QMutex m_conMutex;
    std::unique_ptr<TkavroConnectorSocket> m_con;
    QMutex m_statusMutex;
    QString m_statusString;
    TRequestQueue m_sendList;
    std::optional<TRequestJob> m_singleJob;
    // Main thread only: the requests of the jobs not yet reported.
    QHash<quint64, TkavroRequest *> m_jobs;
    quint64 m_lastJob = 0;
    std::atomic<int> m_polls{0};
    std::atomic<bool> m_cancel{false}; // ends blocking web calls: CloseCon or Terminate
    bool m_everConnected = false;
};
