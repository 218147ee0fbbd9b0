#pragma once

#include "thread_handoff.h"

#include <QMutexLocker>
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

    // Starts a fake's worker (made from shared) in shared.thread and has it
    // listen; stops it again when listening failed. Shared holds thread,
    // worker, mutex and port; the worker has listen() and shutdown().
    template <class Worker, class Shared>
    static bool startWorker(Shared &shared)
    {
        if (shared.thread.isRunning())
            return true;
        auto *worker = new Worker(&shared);
        shared.worker = worker;
        shared.thread.start(worker);
        bool ok = false;
        shared.thread.run([&ok, worker] { ok = worker->listen(); });
        if (!ok)
            stopWorker(shared);
        return ok;
    }

    template <class Shared>
    static void stopWorker(Shared &shared)
    {
        auto *worker = shared.worker;
        shared.thread.stop([worker] { worker->shutdown(); });
        shared.worker = nullptr;
        QMutexLocker lock(&shared.mutex);
        shared.port = 0;
    }

private:
    const char *m_name;
    std::unique_ptr<QThread> m_thread;
    QObject *m_worker = nullptr;
    kavro::handoff::TCallTarget *m_calls = nullptr; // lives in m_thread
};
