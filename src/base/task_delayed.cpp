/*
 * Runs callbacks after a delay using one-shot QTimers that are created on the main thread.
 * TaskRegistry holds every task: acquire moves one from the pool, or a new one, into running and
 * arms it, and release moves it back to the pool with its callbacks cleared, both under the
 * registry mutex. A task may fire or be cancelled only while it is in running, and isRunning, the
 * armed flag and onTimer's final release all check this. Task objects are freed only by
 * shutdownDelayedTasks.
 */
#include "task_delayed.h"

#include "thread_handoff.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <vector>

struct TaskRegistry
{
    QMutex mutex;
    std::vector<std::unique_ptr<TTaskDelayed>> running;
    std::deque<std::unique_ptr<TTaskDelayed>> pool;

    static TaskRegistry &instance()
    {
        static TaskRegistry registry;
        return registry;
    }

    // Takes a task from the front of the pool, or makes one; it is running.
    TTaskDelayed *acquire()
    {
        QMutexLocker lock(&mutex);
        std::unique_ptr<TTaskDelayed> task;
        if (!pool.empty()) {
            task = std::move(pool.front());
            pool.pop_front();
        } else {
            task = std::make_unique<TTaskDelayed>();
        }
        TTaskDelayed *raw = task.get();
        raw->m_armed = true;
        running.push_back(std::move(task));
        return raw;
    }

    // Moves a running task to the pool; false when it was not running.
    bool release(TTaskDelayed *task)
    {
        QMutexLocker lock(&mutex);
        auto it = std::find_if(running.begin(), running.end(),
                               [task](const auto &p) { return p.get() == task; });
        if (it == running.end())
            return false;
        std::unique_ptr<TTaskDelayed> owned = std::move(*it);
        running.erase(it);
        owned->m_armed = false;
        // Clearing the callbacks here lets whatever they captured be freed before the task waits
        // in the pool.
        owned->proc = nullptr;
        owned->proc2 = nullptr;
        pool.push_back(std::move(owned));
        return true;
    }

    bool isRunning(TTaskDelayed *task)
    {
        QMutexLocker lock(&mutex);
        return std::any_of(running.begin(), running.end(),
                           [task](const auto &p) { return p.get() == task; });
    }

    static void stopTimer(TTaskDelayed *task)
    {
        if (task->timer) {
            // deleteLater is used instead of delete because stopTimer is also reached from inside
            // this timer's own timeout handler, through onTimer.
            task->timer->stop();
            task->timer->deleteLater();
            task->timer = nullptr;
        }
    }
};

namespace {

QThread *mainThread()
{
    return QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr;
}

void startTimer(TTaskDelayed *task, int ms)
{
    auto arm = [task, ms] {
        // This is checked when the post is handled on the main thread, so a task cancelled in the
        // meantime gets no timer.
        if (!TaskRegistry::instance().isRunning(task))
            return;
        auto *timer = new QTimer;
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, timer, [task] { task->onTimer(); });
        task->timer = timer;
        timer->start(std::max(ms, 0));
    };
    QThread *main = mainThread();
    // Without an application object there is no main thread to post to, so the timer is made on
    // the calling thread.
    if (!main || QThread::currentThread() == main)
        arm();
    else
        kavro::handoff::mainTarget()->post(arm);
}

TTaskDelayed *startTask(int ms, TNProc proc, std::function<void()> proc2, bool cancelable)
{
    TTaskDelayed *task = TaskRegistry::instance().acquire();
    task->proc = std::move(proc);
    task->proc2 = std::move(proc2);
    task->canbecanceled = cancelable;
    startTimer(task, ms);
    return task;
}

} // namespace

void TTaskDelayed::onTimer()
{
    // Disarming first means a repeated call for the same run neither queues proc again nor runs
    // proc2.
    const bool wasArmed = m_armed;
    m_armed = false;
    TaskRegistry::stopTimer(this);
    if (wasArmed) {
        // proc is queued, so it runs in a later turn of the main event loop, while proc2 runs at
        // once.
        if (proc)
            kavro::queueOnMain(proc);
        if (proc2) {
            // Free the captured object before the task goes back to the pool.
            auto run = std::move(proc2);
            proc2 = nullptr;
            run();
        }
    }
    TaskRegistry::instance().release(this);
}

namespace kavro {

void queueOnMain(TNProc proc)
{
    if (!proc || !QCoreApplication::instance())
        return;
    kavro::handoff::mainTarget()->post(std::move(proc));
}

TTaskDelayed *runDelayed(int ms, TNProc proc, bool cancelable)
{
    return startTask(ms, std::move(proc), nullptr, cancelable);
}

namespace detail {
TTaskDelayed *runDelayedFree(int ms, std::function<void()> freer)
{
    return startTask(ms, nullptr, std::move(freer), false);
}
} // namespace detail

void cancelDelayed(TTaskDelayed *task)
{
    // A task that already ran sits in the pool, not in running, so the call does nothing.
    if (!task || !TaskRegistry::instance().isRunning(task))
        return;
    TaskRegistry::stopTimer(task);
    TaskRegistry::instance().release(task);
}

void cancelAllDelayed()
{
    std::vector<TTaskDelayed *> victims;
    {
        TaskRegistry &r = TaskRegistry::instance();
        QMutexLocker lock(&r.mutex);
        for (const auto &t : r.running)
            if (t->canbecanceled)
                victims.push_back(t.get());
    }
    for (TTaskDelayed *t : victims)
        cancelDelayed(t);
}

int runningDelayedCount()
{
    TaskRegistry &r = TaskRegistry::instance();
    QMutexLocker lock(&r.mutex);
    return int(r.running.size());
}

void shutdownDelayedTasks()
{
    TaskRegistry &r = TaskRegistry::instance();
    std::vector<std::unique_ptr<TTaskDelayed>> running;
    {
        QMutexLocker lock(&r.mutex);
        running.swap(r.running);
        r.pool.clear();
    }
    // The timers are stopped before the tasks are destroyed at the end of this scope, so no
    // pending timeout reaches a freed task.
    for (auto &t : running)
        TaskRegistry::stopTimer(t.get());
}

} // namespace kavro
