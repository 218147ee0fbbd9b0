/*
 * Runs the device connections of one account on TkavroConThread workers. Connect races a local and
 * a remote persistent thread: the first to report connected becomes activeCon, the other is
 * terminated, and requests held during the race are sent or failed. Requests go to the active
 * connection while one exists, or to a new single-request thread on the local or remote side.
 * TConListener turns worker reports into the connector's callbacks and keeps localCon, remoteCon,
 * activeCon and prefactivecon in step, while m_threads lists every thread until forgetThread
 * removes and deletes it.
 */
#include "connector.h"

#include "log.h"
#include "request.h"
#include "settings.h"

#include <QDeadlineTimer>

#include <algorithm>

// ---- listener ----------------------------------------------------------

void TConListener::onConnected(TkavroConThread *t)
{
    // The destructor and CloseCon clear parent, so reports that arrive after them do nothing.
    if (!parent)
        return;
    TkavroConnector &c = *parent;
    if (c.onLog)
        c.onLog(QStringLiteral("Connected"));
    // Only a racing thread can win, and only while no connection is active; any other thread is
    // only logged.
    if ((t != c.localCon && t != c.remoteCon) || c.activeCon)
        return;
    c.activeCon = t;
    c.local = t == c.localCon;
    c.status = 2;
    TkavroConThread *loser = t == c.localCon ? c.remoteCon : c.localCon;
    if (loser)
        loser->Terminate();
    c.localCon = nullptr;
    c.remoteCon = nullptr;
    // Held requests go to the winner before the success callback runs.
    c.flushHeld(true);
    if (c.onConnectionSucces)
        c.onConnectionSucces(t->StatusCode, QStringLiteral("Connected"));
}

void TConListener::onConnectFailed(TkavroConThread *t)
{
    if (!parent)
        return;
    TkavroConnector &c = *parent;
    if (c.onLog)
        c.onLog(QStringLiteral("Connect failed"));
    const bool isLocal = t == c.localCon, isRemote = t == c.remoteCon;
    if (isLocal || isRemote) {
        if (isLocal)
            c.localCon = nullptr;
        else
            c.remoteCon = nullptr;
        t->Terminate();
        // The first failure's numbers are kept for the user.
        if (saveEN == 0 && saveSC == 0) {
            saveEN = t->ErrorNr;
            saveSC = t->StatusCode;
        }
        // A relay token failure tells the user more than the local failure.
        if (isRemote && t->ErrorNr == 111) {
            saveEN = t->ErrorNr;
            saveSC = t->StatusCode;
        }
        const TkavroConThread *other = isLocal ? c.remoteCon : c.localCon;
        // The user hears of failure only when neither racer is left and none won: a local failure
        // while the remote still runs reports nothing yet.
        if (!other && !c.activeCon) {
            c.flushHeld(false);
            if (c.onConnectionFailed)
                c.onConnectionFailed(saveEN, saveSC, QStringLiteral("Could not connect."));
        }
    } else {
        // A thread outside the race is only told to end.
        t->Terminate();
    }
    // Also deletes the thread if it has already finished.
    c.clearSlots(t);
}

void TConListener::onDisconnected(TkavroConThread *t)
{
    if (!parent)
        return;
    TkavroConnector &c = *parent;
    if (c.onLog)
        c.onLog(QStringLiteral("Disconnected"));
    bool raise = false;
    // The callback is raised only for the active connection, or for the one Disconnect just let
    // go; prefactivecon is cleared so that one is raised once.
    if (t == c.activeCon) {
        raise = true;
    } else if (t == c.prefactivecon) {
        c.prefactivecon = nullptr;
        raise = true;
    }
    t->Terminate();
    c.clearSlots(t);
    if (raise && c.onConnectionDisconnected)
        c.onConnectionDisconnected(QStringLiteral("Disconnected"));
}

void TConListener::onStatusUpdate(TkavroConThread *, const QString &s)
{
    if (!parent)
        return;
    if (parent->onLog)
        parent->onLog(QStringLiteral("status ") + s);
    if (parent->onStatusData)
        parent->onStatusData(s);
}

void TConListener::onRequestResponse(TkavroConThread *t, TkavroRequest *req)
{
    if (!parent)
        return;
    if (parent->onLog)
        parent->onLog(QStringLiteral("response ") + req->requestResultString);
    // A single-request thread that is not the active connection is told to end after its answer.
    if (t != parent->activeCon && !t->persist)
        t->Terminate();
    if (parent->onRequestSucces)
        parent->onRequestSucces(req);
}

void TConListener::onRequestFailed(TkavroConThread *t, TkavroRequest *req)
{
    if (!parent)
        return;
    // For a single request the thread's status code replaces the request's own.
    if (!t->persist)
        req->statusCode = t->StatusCode;
    if (parent->onLog)
        parent->onLog(
            QStringLiteral("response failed %1 [%2]").arg(req->ErrorNr).arg(req->statusCode));
    if (!t->persist)
        parent->clearSlots(t);
    if (parent->onRequestFailed)
        parent->onRequestFailed(req);
}

void TConListener::onLog(TkavroConThread *t, const QString &s)
{
    // Log lines are prefixed with the thread's slot, e.g. "remote: ".
    if (parent && parent->onLog)
        parent->onLog(parent->slotName(t) + s);
}

void TConListener::onSSLCertFailed(TkavroConThread *, TkavroRequest *)
{
    if (parent && parent->onSSLFail)
        parent->onSSLFail();
}

void TConListener::onAccountUpdate(TkavroConThread *t, const TAccountUpdate &update)
{
    if (parent && parent->onAccountUpdate)
        parent->onAccountUpdate(t->settings, update);
}

// ---- connector ---------------------------------------------------------

TkavroConnector::TkavroConnector(QObject *owner)
    : QObject(owner), m_listener(std::make_unique<TConListener>(this))
{}

TkavroConnector::~TkavroConnector()
{
    // Detaching the listener first stops reports from reaching a connector that is being
    // destroyed.
    m_listener->parent = nullptr;
    for (TkavroConThread *t : m_threads) {
        t->setListener(nullptr);
        t->CloseCon();
    }
    // One deadline covers every thread, so the total wait is at most kShutdownWaitMs.
    const QDeadlineTimer deadline(kShutdownWaitMs);
    for (TkavroConThread *t : m_threads) {
        if (!t->wait(deadline)) {
            // A worker holds no request and no account: one that has not
            // ended yet is let go and frees itself when it ends.
            t->setParent(nullptr);
            // Unparented first, so destroying the connector does not delete a thread that is still
            // running.
            connect(t, &QThread::finished, t, &QObject::deleteLater);
        }
    }
    m_threads.clear();
}

QString TkavroConnector::slotName(TkavroConThread *t) const
{
    if (t == localCon)
        return QStringLiteral("local: ");
    if (t == remoteCon)
        return QStringLiteral("remote: ");
    if (t == activeCon)
        return QStringLiteral("active: ");
    return QStringLiteral("unknown: ");
}

// Timeouts come from the connector and credentials from settings; log reports are on only when
// onLog is set, and a relay thread gets its own ticket provider.
TkavroConThread *TkavroConnector::newThread(const QString &host, int port, bool rlx)
{
    auto *t = new TkavroConThread;
    t->setParent(this);
    t->Host = host;
    t->Port = port;
    t->useRLX = rlx;
    t->connectTimeoutMs = connectTimeoutMs;
    t->readTimeoutMs = readTimeoutMs;
    t->answerTimeoutMs = answerTimeoutMs;
    t->setListener(m_listener.get());
    t->setLogReports(bool(onLog));
    if (settings) {
        t->Username = settings->Username;
        t->Password = settings->Password;
        t->SharedKey = settings->SharedKey;
        t->AppToken = settings->AppToken;
        t->CertStr = settings->appcert;
        t->manMVC = settings->manMVC;
        t->settings = settings;
        if (rlx && relayTicket)
            t->relayTicket = relayTicket(*settings);
    }
    connect(t, &QThread::finished, this, [this, t] { forgetThread(t); });
    m_threads.push_back(t);
    return t;
}

// Threads still in a slot are kept, and unknown ones are ignored, so a second call does nothing.
void TkavroConnector::forgetThread(TkavroConThread *t)
{
    if (t == activeCon || t == localCon || t == remoteCon)
        return;
    const auto it = std::find(m_threads.begin(), m_threads.end(), t);
    if (it == m_threads.end())
        return;
    m_threads.erase(it);
    if (t == prefactivecon)
        prefactivecon = nullptr;
    t->deleteLater();
}

void TkavroConnector::clearSlots(TkavroConThread *t)
{
    if (activeCon == t)
        activeCon = nullptr;
    if (localCon == t)
        localCon = nullptr;
    if (remoteCon == t)
        remoteCon = nullptr;
    if (t->isFinished())
        forgetThread(t);
}

// CloseCon suppresses the final connection report, the released flag still lets request results
// through, and Terminate ends the loop.
void TkavroConnector::releaseThread(TkavroConThread *t)
{
    if (!t)
        return;
    t->CloseCon();
    t->setReleased(true);
    t->Terminate();
}

// The list is swapped out first, so requests held by the callbacks are not iterated here; every
// request not sent fails with 101.
void TkavroConnector::flushHeld(bool connectedNow)
{
    std::vector<TkavroRequest *> held;
    held.swap(m_held);
    for (TkavroRequest *r : held) {
        if (connectedNow && activeCon && activeCon->addPost(r))
            continue;
        r->ErrorNr = 101;
        if (onRequestFailed)
            onRequestFailed(r);
    }
}

// Earlier racers are released; those already finished are deleted now, the others when their
// finished signal arrives. A side with no host fails at once through the listener with zeroed
// numbers, so the other side's failure numbers are the ones reported.
void TkavroConnector::Connect()
{
    m_listener->init();
    status = 1;
    for (TkavroConThread **slot : {&localCon, &remoteCon}) {
        TkavroConThread *t = *slot;
        *slot = nullptr;
        releaseThread(t);
        if (t && t->isFinished())
            forgetThread(t);
    }
    if (!settings)
        return;
    localCon = newThread(settings->LocalHost, settings->LocalPort, false);
    remoteCon = newThread(settings->RemoteHost, settings->RemotePort, settings->useRLX);
    TkavroConThread *both[] = {localCon, remoteCon};
    for (TkavroConThread *t : both) {
        if (t->Host.isEmpty()) {
            t->ErrorNr = 0;
            m_listener->onConnectFailed(t);
            forgetThread(t);
        } else {
            t->startPersistant();
        }
    }
}

void TkavroConnector::Disconnect()
{
    status = 4;
    // Remembers the active thread, so a later disconnect report from it still reaches the
    // callback.
    prefactivecon = activeCon;
    TkavroConThread *threads[] = {activeCon, localCon, remoteCon};
    activeCon = localCon = remoteCon = nullptr;
    // Released threads stop within a few milliseconds and are freed when
    // they have ended; nothing waits for them here.
    for (TkavroConThread *t : threads) {
        releaseThread(t);
        if (t && t->isFinished())
            forgetThread(t);
    }
    // Requests held for a race that will not end are failed now.
    flushHeld(false);
}

void TkavroConnector::Reconnect()
{
    Disconnect();
    Connect();
}

void TkavroConnector::CloseCon()
{
    m_listener->parent = nullptr;
    for (TkavroConThread *t : {activeCon, localCon, remoteCon})
        if (t)
            t->CloseCon();
}

// For a thread that never started because it has no host.
void TkavroConnector::failImmediately(TkavroConThread *t, TkavroRequest *r)
{
    t->ErrorNr = 102;
    r->ErrorNr = 102;
    m_listener->onRequestFailed(t, r);
    forgetThread(t);
}

// While any connection exists or is racing, the request takes the persistent route. Otherwise
// localremote picks the side: 1 is local, 2 is remote, anything else follows the last winner, so
// Request (3) goes remote when the last winner was not local.
void TkavroConnector::RequestEx(TkavroRequest *r, bool persistifconnected, int localremote)
{
    if (!settings || !r)
        return;
    if (persistifconnected && (activeCon || localCon || remoteCon)) {
        if (activeCon) {
            if (!activeCon->addPost(r)) {
                r->ErrorNr = 102;
                if (onRequestFailed)
                    onRequestFailed(r);
            }
        } else {
            m_held.push_back(r); // sent or failed when the race ends
        }
        return;
    }
    const bool remote = localremote == 2 || (localremote != 1 && !local);
    TkavroConThread *t =
        remote ? newThread(settings->RemoteHost, settings->RemotePort, settings->useRLX)
               : newThread(settings->LocalHost, settings->LocalPort, false);
    if (t->Host.isEmpty())
        failImmediately(t, r);
    else
        t->doPost(r);
}

void TkavroConnector::Request(TkavroRequest *r, bool persistifconnected)
{
    RequestEx(r, persistifconnected, 3);
}

// Uses the given host and credentials with no app token, but still needs settings.
void TkavroConnector::RequestS(TkavroRequest *r, const QString &Host, int Port, bool useRLX,
                               const QString &UN, const QString &PW, const QString &SK,
                               const QString &iCert)
{
    if (!settings || !r)
        return;
    TkavroConThread *t = newThread(Host, Port, useRLX);
    t->Username = UN;
    t->Password = PW;
    t->SharedKey = SK;
    t->AppToken.clear();
    t->CertStr = iCert;
    if (Host.isEmpty())
        failImmediately(t, r);
    else
        t->doPost(r);
}

void TkavroConnector::setBackground(bool tobg)
{
    // Only the active connection changes its idle time: 500 ms between polls in the background,
    // 100 ms otherwise.
    if (activeCon)
        activeCon->inBackground = tobg;
}
