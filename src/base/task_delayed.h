#pragma once

#include "callbacks.h"

#include <QtGlobal>

#include <functional>
#include <memory>

class QTimer;

// One delayed task: a one-shot timer on the main thread that then runs a
// method. Tasks are recycled through a process-wide pool; a task pointer is
// only meaningful until the task has run or been cancelled.
class TTaskDelayed
{
public:
    TNProc proc;                 // queued on the main thread when the timer fires
    std::function<void()> proc2; // run on the main thread when the timer fires
    QTimer *timer = nullptr;     // owned; made anew for every run
    bool canbecanceled = true;

    void onTimer();

private:
    friend struct TaskRegistry;
    bool m_armed = false;
};

namespace kavro {

// Queues a method to run on the main thread later, without waiting.
void queueOnMain(TNProc proc);
// Runs proc on the main thread after ms milliseconds. Answers the task.
TTaskDelayed *runDelayed(int ms, TNProc proc, bool cancelable);
// Stops a running task; a task that already ran or was cancelled is left alone.
void cancelDelayed(TTaskDelayed *task);
// Stops every running task that may be cancelled.
void cancelAllDelayed();
// Number of tasks that wait for their timer (for tests and diagnostics).
int runningDelayedCount();
// Frees every task, running or pooled. Called once at shutdown.
void shutdownDelayedTasks();

namespace detail {
TTaskDelayed *runDelayedFree(int ms, std::function<void()> freer);
}

// Frees an object on the main thread after ms milliseconds (not cancellable).
template <class T>
TTaskDelayed *freeObjectDelayed(std::unique_ptr<T> object, int ms)
{
    auto holder = std::make_shared<std::unique_ptr<T>>(std::move(object));
    return detail::runDelayedFree(ms, [holder] { holder->reset(); });
}

} // namespace kavro
