/*
 * Runs a fake peer's worker object in a QThread of its own, together with a call target that also
 * lives in that thread and through which other threads run functions there and wait for them.
 * start moves both objects into the new thread before starting it; run executes a function in that
 * thread, or inline when already on it; stop runs a cleanup there, schedules both objects for
 * deletion and then quits and joins the thread. A non-null m_worker marks the running state, so
 * run and stop do nothing before start or after stop. waitUntil polls a condition in 2 ms slices,
 * spinning the caller's event loop when its thread has one.
 */
#include "fake_thread.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>

FakeThread::FakeThread(const char *name) : m_name(name) {}

FakeThread::~FakeThread()
{
    stop([] {});
}

void FakeThread::start(QObject *worker)
{
    Q_ASSERT(!m_thread && worker && !worker->parent());
    m_thread = std::make_unique<QThread>();
    m_thread->setObjectName(QString::fromLatin1(m_name));
    worker->moveToThread(m_thread.get());
    m_worker = worker;
    m_calls = new kavro::handoff::TCallTarget;
    m_calls->moveToThread(m_thread.get());
    m_thread->start();
}

void FakeThread::run(const std::function<void()> &fn) const
{
    if (!m_worker)
        return;
    if (QThread::currentThread() == m_thread.get())
        fn();
    else
        m_calls->postAndWait(fn);
}

void FakeThread::stop(const std::function<void()> &cleanup)
{
    if (!m_worker)
        return;
    Q_ASSERT(QThread::currentThread() != m_thread.get());
    QObject *worker = m_worker;
    QObject *calls = m_calls;
    // Capturing cleanup by reference is enough because run blocks until this lambda has finished.
    run([&cleanup, worker, calls] {
        cleanup();
        // Deleted by the thread itself: the deferred deletes run before the
        // thread finishes.
        worker->deleteLater();
        calls->deleteLater();
    });
    m_worker = nullptr;
    m_calls = nullptr;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
}

bool FakeThread::waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // A thread without an event dispatcher cannot run a QEventLoop, so it only sleeps between
    // checks.
    const bool hasEventLoop = QAbstractEventDispatcher::instance() != nullptr;
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        if (hasEventLoop) {
            QEventLoop loop;
            QTimer::singleShot(2, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            QThread::msleep(2);
        }
    }
    return true;
}
