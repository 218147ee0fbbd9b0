/*
 * Runs std::function calls on another thread by posting them as custom events to a QObject, whose
 * event handler invokes them on that object's thread. Each posted event's address gets a
 * ThreadSanitizer release before posting and an acquire on receipt. postAndWait builds on post
 * with a mutex and condition variable to block the sender. mainTarget hands out one shared target
 * on the application's thread, and wake nudges a thread's loop without posting anything.
 */
#include "thread_handoff.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define KAVRO_TSAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define KAVRO_TSAN 1
#endif

#ifdef KAVRO_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace kavro::handoff {

namespace {

const QEvent::Type kCallEvent = QEvent::Type(QEvent::registerEventType());

class TPostedCall : public QEvent
{
public:
    explicit TPostedCall(std::function<void()> c) : QEvent(kCallEvent), call(std::move(c)) {}
    std::function<void()> call;
};

} // namespace

void release(const void *addr)
{
#ifdef KAVRO_TSAN
    __tsan_release(const_cast<void *>(addr));
#else
    Q_UNUSED(addr);
#endif
}

void acquire(const void *addr)
{
#ifdef KAVRO_TSAN
    __tsan_acquire(const_cast<void *>(addr));
#else
    Q_UNUSED(addr);
#endif
}

void TCallTarget::post(std::function<void()> call)
{
    // Released before posting: once postEvent returns, the receiving thread may already have
    // handled and deleted the event.
    auto *e = new TPostedCall(std::move(call));
    release(e);
    QCoreApplication::postEvent(this, e);
}

void TCallTarget::postAndWait(std::function<void()> call)
{
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    // The lambda holds the mutex, flag and condition variable of this frame by reference, so the
    // wait below must not end before done is set. On the target's own thread the wait would block
    // the loop that has to run the call.
    post([&] {
        call();
        std::lock_guard lock(mutex);
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(mutex);
    cv.wait(lock, [&] { return done; });
}

bool TCallTarget::event(QEvent *e)
{
    // Before anything of the event is read (an event of another kind had no
    // release: this then tells the sanitizer nothing).
    acquire(e);
    if (e->type() != kCallEvent)
        return QObject::event(e);
    auto *posted = static_cast<TPostedCall *>(e);
    if (posted->call)
        posted->call();
    return true;
}

TCallTarget *mainTarget()
{
    // Made once, on the first call; without a QCoreApplication at that moment it stays on the
    // creating thread.
    static TCallTarget *target = [] {
        auto *t = new TCallTarget;
        if (QCoreApplication::instance())
            t->moveToThread(QCoreApplication::instance()->thread());
        return t;
    }();
    return target;
}

void wake(QThread *thread)
{
    if (!thread)
        return;
    if (QAbstractEventDispatcher *d = thread->eventDispatcher())
        d->wakeUp();
}

} // namespace kavro::handoff
