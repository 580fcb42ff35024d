// Critical sections, semaphores, threads and the stopwatch.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "foundation/threads/VCriticalSection.h"
#include "foundation/threads/VLock.h"
#include "foundation/threads/VSemaphore.h"
#include "foundation/threads/VStopWatch.h"
#include "foundation/threads/VThread.h"

using namespace VFoundation;
using Clock = std::chrono::steady_clock;

namespace {
// Measured on the steady clock, so a change of the system time during a test cannot distort the
// result.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }
} // namespace

// Two Enters by the main thread are undone one at a time. After the first Leave the second thread
// must still be blocked, and only the second Leave lets it through.
TEST(CriticalSection, ReentryNeedsAsManyLeavesBeforeAnotherThreadEnters)
{
    VObjectRef<VCriticalSection> section(new VCriticalSection());
    section->Enter();
    section->Enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        section->Enter();
        entered = true;
        section->Leave();
    });
    section->Leave();
    // Gives the other thread time to reach Enter. If it starts late the check below still passes,
    // so a slow machine cannot cause a false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered) << "still held once";
    // Must come before the join: the other thread sits in Enter without a limit, and the join
    // would never return while this thread holds the section.
    section->Leave();
    other.join();
    EXPECT_TRUE(entered);
}

// Two semaphores fix the order: held tells the main thread that the section is taken, release
// tells the holder to give it up. A wait of 0 has no limit here.
TEST(CriticalSection, TryEnterTimesOutWhileAnotherThreadHolds)
{
    VObjectRef<VCriticalSection> section(new VCriticalSection());
    VSemaphore held("held"), release("release");
    std::thread holder([&] {
        section->Enter();
        held.Signal(1);
        release.Wait(0);
        section->Leave();
    });
    // Without this wait the main thread could try the section before the holder has entered it,
    // and the timed try would succeed.
    held.Wait(0);
    auto start = Clock::now();
    EXPECT_FALSE(section->TryEnter(100));
    // The limit is 100 ms; 5 ms are allowed for timer rounding.
    EXPECT_GE(SecondsSince(start), 0.095);
    release.Signal(1);
    holder.join();
    // The holder has left and been joined, so the section is free. This try and the re-entry below
    // each count, hence the two Leaves.
    EXPECT_TRUE(section->TryEnter(100));
    EXPECT_TRUE(section->TryEnter(0)) << "the holder re-enters at once";
    section->Leave();
    section->Leave();
}

TEST(CriticalSection, AThreadWaitingWithALimitIsWokenByTheRelease)
{
    VObjectRef<VCriticalSection> section(new VCriticalSection());
    section->Enter();
    std::atomic<bool> entered{false};
    const auto start = Clock::now();
    std::thread waiter([&] {
        // The limit of 20 s is far above the 10 s bound checked at the end, so a waiter that
        // merely timed out cannot pass as one that was woken.
        entered = section->TryEnter(20000);
        if (entered)
            section->Leave();
    });
    // Lets the waiter get into its timed wait first, so that the Leave has a thread to wake.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    section->Leave();
    waiter.join();
    EXPECT_TRUE(entered);
    // A release that woke nobody would leave it waiting out its whole limit.
    EXPECT_LT(SecondsSince(start), 10.0);
}

TEST(CriticalSection, ScopedSectionHoldsAReferenceAndToleratesNull)
{
    VObjectRef<VCriticalSection> section(new VCriticalSection());
    {
        ScopedCriticalSection scoped(section);
        // One reference is the local variable's, the other the scoped object's.
        EXPECT_EQ(section->GetReferenceCount(), 2);
        // Starts true, so the false seen after the join must have been stored by the thread. The
        // try has to run on another thread because the section is re-entrant and this one would
        // succeed.
        std::atomic<bool> got{true};
        std::thread other([&] { got = section->TryEnter(10); });
        other.join();
        EXPECT_FALSE(got);
    }
    EXPECT_EQ(section->GetReferenceCount(), 1);
    EXPECT_TRUE(section->TryEnter(0)) << "left on scope exit";
    section->Leave();
    {
        // An owner's own lock, taken by reference: held all the same, and no count of its own.
        ScopedCriticalSection scoped(*section);
        EXPECT_EQ(section->GetReferenceCount(), 1);
        std::atomic<bool> got{true};
        std::thread other([&] { got = section->TryEnter(10); });
        other.join();
        EXPECT_FALSE(got);
    }
    EXPECT_TRUE(section->TryEnter(0)) << "left on scope exit";
    section->Leave();
    // Built on a null reference, it has no section to enter or leave, and its destructor at the
    // end of the test must cope with that as well.
    ScopedCriticalSection nothing{VObjectRef<VCriticalSection>()};
    VLock lock; // registered for completeness: constructs and destroys quietly
    EXPECT_STREQ(lock.GetClassName(), "VLock");
}

TEST(Semaphore, CountsAndTimedWaits)
{
    VSemaphore semaphore("counts");
    EXPECT_STREQ(semaphore.GetName(), "counts");
    // Adds three units. The three waits below take one each, so the fourth finds none and runs out
    // its 250 ms.
    EXPECT_TRUE(semaphore.Signal(3));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(semaphore.Wait(0)) << i;
    auto start = Clock::now();
    EXPECT_FALSE(semaphore.Wait(250));
    double waited = SecondsSince(start);
    EXPECT_GE(waited, 0.245);
    EXPECT_LT(waited, 2.0);

    EXPECT_TRUE(semaphore.Signal(0)) << "a count of 0 signals nothing";
    EXPECT_TRUE(semaphore.Signal(-2));
    // Had either call above added a unit, this wait would take it and succeed.
    EXPECT_FALSE(semaphore.Wait(20));

    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        semaphore.Signal(1);
    });
    EXPECT_TRUE(semaphore.Wait(1500)) << "a timed wait returns when signalled";
    signaller.join();

    // Built without a name: signalling and waiting both fail, and the name reads as an empty
    // string, not null.
    VSemaphore notCreated;
    EXPECT_FALSE(notCreated.Signal(1));
    EXPECT_FALSE(notCreated.Wait(10));
    EXPECT_STREQ(notCreated.GetName(), "");
}

TEST(Thread, RunsEntryWithOwnerAndJoinWaitsForIt)
{
    struct Owner {
        std::atomic<int> runs{0};
        // Holds the thread back until the main thread has seen runs at 0; without it that check
        // would race with the increment.
        VSemaphore go{"go"};
    } owner;
    VObjectRef<VThread> thread;
    VThread::Create(
        thread,
        [](VThread* self) {
            Owner* o = static_cast<Owner*>(self->GetOwner());
            if (o) {
                o->go.Wait(0);
                o->runs++;
            }
            self->SignalFinished();
            return 0;
        },
        &owner, "TestThread");
    // Create hands the thread back through its first argument, so a null reference here means that
    // no thread was made.
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->GetOwner(), &owner);
    EXPECT_EQ(owner.runs, 0);
    owner.go.Signal(1);
    thread->Join();
    EXPECT_EQ(owner.runs, 1);
    thread->Join(); // a second join returns at once
}

TEST(Thread, DestroyingTheObjectBlocksUntilTheFunctionSignals)
{
    // Declared outside the scope that owns the thread, so it is still alive when the function
    // writes to it and when the test reads it.
    std::atomic<bool> finished{false};
    auto start = Clock::now();
    {
        VObjectRef<VThread> thread;
        VThread::Create(
            thread,
            [&finished](VThread* self) {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                finished = true;
                self->SignalFinished();
                return 0;
            },
            nullptr, "Slow");
        ASSERT_TRUE(thread);
    }
    // No Join was called: closing the scope drops the reference, and the destruction must have
    // waited for the 150 ms sleep to end.
    EXPECT_TRUE(finished);
    EXPECT_GE(SecondsSince(start), 0.14);

    // A function that forgets to signal cannot hang its owner.
    VObjectRef<VThread> forgetful;
    VThread::Create(
        forgetful, [](VThread*) { return 0; }, nullptr, "Forgetful");
    ASSERT_TRUE(forgetful);
    // Returns although the function never called SignalFinished; otherwise the test would hang
    // here.
    forgetful->Join();
}

TEST(Thread, PriorityLevels)
{
    struct Case {
        int level;
        // For the range 15 to 47, level 0 gives the lower end and level 2 the upper. Level 1 gives
        // the middle, (15 + 47) / 2 = 31, and so does the out-of-range level 7.
        int priority;
    } cases[] = {{0, 15}, {2, 47}, {1, 31}, {7, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(VThread::PriorityForLevel(15, 47, c.level), c.priority) << c.level;
    // (-3 + 0) / 2 is -1.5, cut to -1. Computing the middle as -3 + (0 - -3) / 2 would give -2
    // instead.
    EXPECT_EQ(VThread::PriorityForLevel(-3, 0, 1), -1) << "the division rounds toward zero";

    // Keeps the thread alive while its priority is changed below.
    VSemaphore go("go");
    VObjectRef<VThread> thread;
    VThread::Create(
        thread,
        [&go](VThread* self) {
            go.Wait(0);
            self->SignalFinished();
            return 0;
        },
        nullptr, "Priorities");
    ASSERT_TRUE(thread);
    EXPECT_TRUE(thread->SetPriority(1)) << "unchanged level";
    EXPECT_EQ(thread->GetPriority(), 1);
    EXPECT_TRUE(thread->SetPriority(0)) << "the default policy accepts its own range";
    EXPECT_EQ(thread->GetPriority(), 0);
    go.Signal(1);
    thread->Join();

    auto start = Clock::now();
    VThread::Sleep(30);
    EXPECT_GE(SecondsSince(start), 0.029);
}

TEST(StopWatch, TotalsRestartsAndStops)
{
    VStopWatch idle;
    EXPECT_FALSE(idle.IsRunning());
    EXPECT_EQ(idle.GetElapsedSeconds(), 0.0);

    VStopWatch watch(true);
    EXPECT_TRUE(watch.IsRunning());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    watch.Stop();
    double total = watch.GetElapsedSeconds();
    EXPECT_GE(total, 0.019);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    watch.Stop();
    // Exact equality is meant: the 10 ms slept between the two stops must not be added.
    EXPECT_EQ(watch.GetElapsedSeconds(), total) << "a second stop keeps the first total";
    EXPECT_FALSE(watch.IsRunning());
    watch.Start();
    // The total was at least 19 ms, while a freshly started watch has run for only an instant.
    EXPECT_LT(watch.GetElapsedSeconds(), total) << "Start resets the total";
    watch.Restart();
    EXPECT_TRUE(watch.IsRunning());

    VObjectRef<VStopWatch> created = VStopWatch::Create();
    ASSERT_TRUE(created);
    // Unlike the default-constructed idle watch above, which stands still at 0.
    EXPECT_TRUE(created->IsRunning()) << "created by name it runs";
}
