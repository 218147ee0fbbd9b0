#pragma once

#include <QEvent>
#include <QObject>

#include <functional>

class QThread;

// Handing work from one thread to another. Qt's own event queue carries the
// calls; what it does to order them is invisible to ThreadSanitizer (Qt is
// not built with it), so each handoff also tells the sanitizer that what the
// sender did before happens before the receiver runs. Without the sanitizer
// the annotations compile to nothing.
namespace kavro::handoff {

// The sender's side and the receiver's side of one handoff through addr.
void release(const void *addr);
void acquire(const void *addr);

// Runs calls posted to it, on its own thread, in the order they were posted
// (and in order with every other event posted to that thread). Calls still
// pending when it is destroyed are dropped.
class TCallTarget : public QObject
{
public:
    using QObject::QObject;
    // Thread-safe.
    void post(std::function<void()> call);
    // Thread-safe; waits until the call has run on the target's thread.
    // Never from that thread itself.
    void postAndWait(std::function<void()> call);

protected:
    bool event(QEvent *e) override;
};

// The call target of the main thread, for workers whose results outlive
// the object that started them (guard the object inside the call).
TCallTarget *mainTarget();

// Wakes the event loop of thread, without an event to handle.
void wake(QThread *thread);

} // namespace kavro::handoff
