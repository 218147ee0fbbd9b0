#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

class QObject;
class QThread;

// Runs the server side of one fake peer in a thread of its own, so that the
// client under test may block in its worker threads and the test's main
// thread may spin its event loop without either of them stalling the fake.
class FakeThread
{
public:
    explicit FakeThread(const char *name);
    ~FakeThread();
    Q_DISABLE_COPY_MOVE(FakeThread)

    // Moves worker (a parentless object, now owned here) into a new thread
    // and starts its event loop.
    void start(QObject *worker);
    // Runs fn in the fake's thread and waits for it; runs it directly when
    // called from that thread. Does nothing when the thread is not running.
    void run(const std::function<void()> &fn) const;
    // Runs cleanup in the fake's thread, deletes the worker there and ends
    // the thread. Must not be called from the fake's own thread.
    void stop(const std::function<void()> &cleanup);
    bool isRunning() const { return m_worker != nullptr; }

    // Waits until done() holds or timeoutMs passed; the caller's event loop
    // keeps running meanwhile (the client under test reports to the main
    // thread and may wait for it). Returns done() at the end.
    static bool waitUntil(const std::function<bool()> &done, int timeoutMs);

private:
    const char *m_name;
    std::unique_ptr<QThread> m_thread;
    QObject *m_worker = nullptr;
};
