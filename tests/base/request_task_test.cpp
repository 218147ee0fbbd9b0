/*
 * Tests request lifetime bookkeeping and the delayed task runner. Each TkavroRequest that is freed
 * is reported through a static forget hook, which ForgetRecorder captures as raw addresses.
 * Freeing one of two linked twins clears the survivor's link, and a batch is forgotten before its
 * members, which go from last to first. The delayed runner takes a delay in milliseconds, a
 * callable and a cancelable flag, runs the callable once on the main thread whichever thread
 * started it, and reuses finished task objects. spinUntil drives the event loop, because the
 * timers fire only while it runs.
 */
#include "request.h"
#include "task_delayed.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <atomic>

namespace {
// Spins the event loop until pred holds or the time is up.
template <class Pred>
bool spinUntil(Pred pred, int ms = 3000)
{
    // Polls in slices of up to 10 ms. pred is checked once more after the deadline, so a condition
    // met during the last slice still counts.
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return pred();
}

// Records the addresses of forgotten requests (they are freed right after).
struct ForgetRecorder
{
    // Kept as integers so tests compare identities without touching freed memory.
    QList<quintptr> forgotten;
    ForgetRecorder()
    {
        TkavroRequest::setForgetHook(
            [this](TkavroRequest *r) { forgotten.append(reinterpret_cast<quintptr>(r)); });
    }
    // Clears the static hook so later code does not call into a destroyed recorder.
    ~ForgetRecorder() { TkavroRequest::setForgetHook(nullptr); }
};
} // namespace

TEST(Request, DefaultsOnCreation)
{
    TkavroRequest r;
    // A new request has postsubver -1, no post body or subrequests, no twin, and zero counters.
    EXPECT_EQ(r.postsubver, -1);
    EXPECT_FALSE(r.postbody.has_value());
    EXPECT_FALSE(r.subrequests.has_value());
    EXPECT_EQ(r.relatedRequest, nullptr);
    EXPECT_FALSE(r.simuPlayback);
    EXPECT_EQ(r.toDo, 0);
    EXPECT_EQ(r.ErrorNr, 0);
}

TEST(Request, FreeingOneTwinLeavesTheOtherWithoutLink)
{
    ForgetRecorder rec;
    auto a = std::make_unique<TkavroRequest>();
    auto b = std::make_unique<TkavroRequest>();
    TkavroRequest::linkTwins(a.get(), b.get());
    EXPECT_EQ(a->relatedRequest, b.get());
    EXPECT_EQ(b->relatedRequest, a.get());
    const auto aAddr = reinterpret_cast<quintptr>(a.get());
    // Freeing a clears b's link to it and reports a exactly once.
    a.reset();
    EXPECT_EQ(b->relatedRequest, nullptr);
    EXPECT_EQ(rec.forgotten, QList<quintptr>{aAddr});
}

TEST(Request, BatchMembersAreForgottenLastToFirst)
{
    ForgetRecorder rec;
    auto batch = std::make_unique<TkavroRequest>();
    batch->subrequests.emplace();
    QList<quintptr> members;
    auto outside = std::make_unique<TkavroRequest>();
    for (int i = 0; i < 3; ++i) {
        batch->subrequests->push_back(std::make_unique<TkavroRequest>());
        members.append(reinterpret_cast<quintptr>(batch->subrequests->back().get()));
    }
    // The middle member gets a twin outside the batch; that twin's link must be cleared when the
    // batch is freed.
    TkavroRequest::linkTwins((*batch->subrequests)[1].get(), outside.get());
    const auto batchAddr = reinterpret_cast<quintptr>(batch.get());
    batch.reset();
    // The batch is reported first, then its members from the last one pushed to the first.
    EXPECT_EQ(rec.forgotten, (QList<quintptr>{batchAddr, members[2], members[1], members[0]}));
    EXPECT_EQ(outside->relatedRequest, nullptr);
}

TEST(Request, SenderClearsWhenItGoesAway)
{
    TkavroRequest r;
    {
        QObject sender;
        // sender is a guarded pointer that becomes null when its QObject is destroyed.
        r.sender = &sender;
        EXPECT_EQ(r.sender.data(), &sender);
    }
    EXPECT_TRUE(r.sender.isNull());
}

TEST(DelayedTasks, RunOnceAfterTheDelayOnTheMainThread)
{
    int runs = 0;
    QThread *ranOn = nullptr;
    kavro::runDelayed(
        20,
        [&] {
            ++runs;
            ranOn = QThread::currentThread();
        },
        true);
    // Nothing runs at once; the callable waits for the event loop.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(spinUntil([&] { return runs == 1; }));
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    // Another 60 ms of spinning shows the task does not run a second time.
    spinUntil([] { return false; }, 60);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(kavro::runningDelayedCount(), 0);
}

TEST(DelayedTasks, CancelStopsOnlyCancelableTasksAndTasksAreRecycled)
{
    int a = 0, b = 0, c = 0;
    TTaskDelayed *ta = kavro::runDelayed(
        30, [&] { ++a; }, true);
    kavro::runDelayed(
        30, [&] { ++b; }, false);
    TTaskDelayed *tc = kavro::runDelayed(
        30, [&] { ++c; }, true);
    // Only ta and tc were started as cancelable. cancelDelayed stops tc, cancelAllDelayed stops
    // ta, and only b runs.
    kavro::cancelDelayed(tc);
    kavro::cancelDelayed(tc); // twice is harmless
    kavro::cancelAllDelayed();
    ASSERT_TRUE(spinUntil([&] { return b == 1; }));
    spinUntil([] { return false; }, 80);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(c, 0);
    // A finished task comes back from the pool.
    QSet<TTaskDelayed *> before{ta, tc};
    // The new run gets one of the cancelled task objects back, so a task pointer must not be used
    // after its task has ended or been cancelled.
    TTaskDelayed *again = kavro::runDelayed(
        1, [] {}, true);
    EXPECT_TRUE(before.contains(again));
    // Lets the new task finish so the running count is zero for the next test.
    spinUntil([] { return kavro::runningDelayedCount() == 0; });
}

TEST(DelayedTasks, StartedFromAWorkerThreadStillRunOnMain)
{
    std::atomic<QThread *> ranOn{nullptr};
    std::unique_ptr<QThread> worker(QThread::create([&] {
        kavro::runDelayed(
            10, [&] { ranOn = QThread::currentThread(); }, true);
    }));
    worker->start();
    // The worker has ended before the delay runs out, yet the callable still runs on the main
    // thread once the main loop is spun.
    worker->wait();
    ASSERT_TRUE(spinUntil([&] { return ranOn.load() != nullptr; }));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
}

TEST(DelayedTasks, FreeObjectDelayedFreesLater)
{
    struct Probe
    {
        explicit Probe(bool *f) : freed(f) {}
        ~Probe() { *freed = true; }
        bool *freed;
    };
    bool freed = false;
    // freeObjectDelayed takes ownership and destroys the object after the delay.
    kavro::freeObjectDelayed(std::make_unique<Probe>(&freed), 20);
    kavro::cancelAllDelayed(); // not cancelable
    EXPECT_FALSE(freed);
    EXPECT_TRUE(spinUntil([&] { return freed; }));
}
