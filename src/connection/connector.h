#pragma once

#include "callbacks.h"
#include "con_thread.h"

#include <QObject>

#include <memory>
#include <vector>

class TkavroConnector;
class TkavroSettings;

// The connector's listener for its worker threads.
class TConListener : public TkavroConListener
{
public:
    explicit TConListener(TkavroConnector *p) : parent(p) {}
    void init()
    {
        saveEN = 0;
        saveSC = 0;
    }

    void onConnected(TkavroConThread *t) override;
    void onConnectFailed(TkavroConThread *t) override;
    void onDisconnected(TkavroConThread *t) override;
    void onStatusUpdate(TkavroConThread *t, const QString &s) override;
    void onRequestResponse(TkavroConThread *t, TkavroRequest *req) override;
    void onRequestFailed(TkavroConThread *t, TkavroRequest *req) override;
    void onLog(TkavroConThread *t, const QString &s) override;
    void onSSLCertFailed(TkavroConThread *t, TkavroRequest *req) override;
    void onAccountUpdate(TkavroConThread *t, const TAccountUpdate &update) override;

    TkavroConnector *parent;
    qint32 saveEN = 0;
    qint32 saveSC = 0;
};

// The controller's entry point to the device. It races a local and a remote
// persistent connection and keeps the first that connects; requests go over
// it or over single-request threads of their own. Main thread only.
class TkavroConnector : public QObject
{
    Q_OBJECT
public:
    explicit TkavroConnector(QObject *owner = nullptr);
    ~TkavroConnector() override;

    TkavroConThread *activeCon = nullptr;
    TkavroConThread *prefactivecon = nullptr;
    TkavroConThread *localCon = nullptr;
    TkavroConThread *remoteCon = nullptr;
    TkavroSettings *settings = nullptr;
    int status = 5; // 5 created, 1 connecting, 2 connected, 4 disconnected
    bool local = true;

    TSProc onLog;
    TFProc onConnectionFailed;
    TISProc onConnectionSucces;
    TSProc onConnectionDisconnected;
    TRProc onRequestFailed;
    TRProc onRequestSucces;
    TSProc onStatusData;
    TNProc onSSLFail;
    // A connection learned something about an account (app token, pin).
    std::function<void(TkavroSettings *account, const TAccountUpdate &update)> onAccountUpdate;
    // Makes, on the main thread, where a relay connection of the account gets
    // its hash (the web API, in the controller); the provider runs on the worker.
    std::function<TRelayTicketProvider(TkavroSettings &account)> relayTicket;

    // How long closing waits for workers that were told to stop; they stop
    // within a few milliseconds, and one that does not is let go.
    static constexpr int kShutdownWaitMs = 40;

    // Connection timing handed to every new thread; tests shorten them.
    int connectTimeoutMs = 2500;
    int readTimeoutMs = 20000;
    int answerTimeoutMs = 30000;

    void Connect();
    void Disconnect();
    void Reconnect();
    void CloseCon();
    void RequestEx(TkavroRequest *r, bool persistifconnected, int localremote);
    void Request(TkavroRequest *r, bool persistifconnected);
    void RequestS(TkavroRequest *r, const QString &Host, int Port, bool useRLX, const QString &UN,
                  const QString &PW, const QString &SK, const QString &iCert);
    void setBackground(bool tobg);

    // Requests held while the race is still running (sent or failed after it).
    int heldCount() const { return int(m_held.size()); }
    int threadCount() const { return int(m_threads.size()); }

private:
    friend class TConListener;
    TkavroConThread *newThread(const QString &host, int port, bool rlx);
    void releaseThread(TkavroConThread *t);
    void clearSlots(TkavroConThread *t);
    void forgetThread(TkavroConThread *t);
    void failImmediately(TkavroConThread *t, TkavroRequest *r);
    void flushHeld(bool connectedNow);
    QString slotName(TkavroConThread *t) const;

    std::unique_ptr<TConListener> m_listener;
    std::vector<TkavroConThread *> m_threads; // every thread not yet freed, owned as children
    std::vector<TkavroRequest *> m_held;
};
