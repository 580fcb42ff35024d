// Jobs, deferred listeners and job servers, on real worker threads.

#include "foundation/core/VException.h"
#include "foundation/jobs/VJob.h"
#include "foundation/jobs/VJobDeferredListener.h"
#include "foundation/jobs/VJobServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace VFoundation;
using namespace std::chrono_literals;

namespace {

// Runs small scripted jobs on job servers and checks the statuses, order and reports that come
// out. A TestJob takes its body as a function, and a Gate can hold a worker inside that body while
// the test arranges the queue behind it. A Recorder collects reports, either straight from the
// reporting thread or through a deferred listener, which passes them on only when the test calls
// DeliverEvents. Workers run at their own pace, so tests poll for a state with WaitUntil before
// checking it.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the deadline is looked at, so it runs at least once and a
    // success seen after the last sleep still counts. It runs on the calling thread, which lets a
    // condition deliver events itself.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A latch that jobs wait on until the test opens it.
class Gate {
public:
    // Nothing closes the gate again, so a Wait that comes after Open returns at once and a second
    // Open changes nothing.
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag changes under the mutex; otherwise a waiter could check it, miss the
        // notification and then sleep for good.
        m_open = true;
        m_changed.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate covers both a gate that is already open and a wake-up without a
        // notification.
        m_changed.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

class TestJob : public VJob {
public:
    explicit TestJob(std::function<bool(TestJob&)> body, IVJobDelegate* delegate = nullptr)
        : VJob(delegate),
          m_body(std::move(body))
    {}
    bool DoJob() override
    {
        // Set before the body runs, so a test that sees it knows that a worker has taken the job,
        // even if the body then blocks on a gate.
        m_started.store(true);
        return m_body(*this);
    }
    float GetProgress() override { return 0.0f; }
    // Counts the call and runs the hook, but sets no cancel flag itself. A body learns of the
    // cancel through IsCancelled.
    void Cancel() override
    {
        m_cancelCalls.fetch_add(1);
        if (m_onCancel)
            m_onCancel();
    }

    std::function<bool(TestJob&)> m_body;
    // Empty unless a test sets it. It is read without a lock, so it must be set before the job
    // goes to a server.
    std::function<void()> m_onCancel;
    std::atomic<bool> m_started{false};
    std::atomic<int> m_cancelCalls{0};
};

VObjectRef<VJob> NewJob(std::function<bool(TestJob&)> body, IVJobDelegate* delegate = nullptr)
{
    return VObjectRef<VJob>(new TestJob(std::move(body), delegate));
}

// The cast is unchecked, so pass only jobs made by NewJob, and no empty reference.
TestJob& As(const VObjectRef<VJob>& job) { return static_cast<TestJob&>(*job); }

// A job that runs until the server cancels it (its Cancel opens `gate`) and then fails.
VObjectRef<VJob> NewJobRunningUntilCancelled(Gate& gate, IVJobDelegate* delegate)
{
    VObjectRef<VJob> job = NewJob(
        [&gate](TestJob& self) {
            // The gate is captured by reference and must therefore outlive the run of the job.
            gate.Wait();
            return !self.IsCancelled();
        },
        delegate);
    // Without this hook a cancel would leave the body waiting at the gate. Once it is open, the
    // body finds the cancel flag set and returns false.
    As(job).m_onCancel = [&gate] { gate.Open(); };
    return job;
}

// `capacity` limits the post ring: with 2, a third PostJob is refused while no worker empties it.
// A `threads` value of 0 asks for one worker per processor.
VObjectRef<VJobServer> NewServer(const char* name, unsigned capacity, int threads)
{
    return VObjectRef<VJobServer>(new VJobServer(name, capacity, threads));
}

// Records every report as "Kind:job" with the job's name from a table of pointers.
class Recorder : public IVJobDelegate {
public:
    void JobQueued(VJobServer* server, VJob* job) override { Add("Queued", server, job); }
    void JobStarted(VJobServer* server, VJob* job) override { Add("Started", server, job); }
    void JobSucceeded(VJobServer* server, VJob* job) override { Add("Succeeded", server, job); }
    void JobFailed(VJobServer* server, VJob* job) override { Add("Failed", server, job); }
    void JobFinished(VJobServer* server, VJob* job) override { Add("Finished", server, job); }

    // Hands over the reports gathered so far and starts afresh, so a test can call it just to
    // discard earlier ones. The thread ids are kept.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared together with the events because EventsFor pairs the two lists by index.
        m_calls.clear();
        return std::move(m_events);
    }
    // The reports about one job, in order.
    std::vector<std::string> EventsFor(VJob* job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> events;
        // Entry i of `m_calls` belongs to entry i of `m_events`. The job is compared by address
        // only and is not dereferenced.
        for (size_t i = 0; i < m_calls.size(); ++i)
            if (m_calls[i].second == job)
                events.push_back(m_events[i]);
        return events;
    }
    // Raw pointers, which keep neither server nor job alive. Tests read this list and the thread
    // ids without the mutex, at points where reports arrive only on the test's own thread.
    std::vector<std::pair<VJobServer*, VJob*>> m_calls;
    std::vector<std::thread::id> m_threads;

private:
    // Adds one entry to each list under a single lock, so reports from several threads cannot get
    // their parts mixed.
    void Add(const char* kind, VJobServer* server, VJob* job)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(kind);
        m_calls.emplace_back(server, job);
        m_threads.push_back(std::this_thread::get_id());
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

using Events = std::vector<std::string>;

} // namespace

TEST(VJob, SetStatusReportsEachChangeOnce)
{
    Recorder recorder;
    VObjectRef<VJob> job = NewJob([](TestJob&) { return true; }, &recorder);
    // Of these five calls two are reported. The second kQueued is no change, while kUnused and the
    // unknown value 42 are stored without a report. Setting kFinishedAfterSuccess directly gives
    // "Finished" alone, with no "Succeeded" before it.
    job->SetStatus(nullptr, VJob::kQueued);
    job->SetStatus(nullptr, VJob::kQueued);
    job->SetStatus(nullptr, VJob::kUnused);
    EXPECT_EQ(job->GetStatus(), VJob::kUnused);
    EXPECT_FALSE(job->IsFinished());
    job->SetStatus(nullptr, 42);
    job->SetStatus(nullptr, VJob::kFinishedAfterSuccess);
    EXPECT_TRUE(job->Succeeded());
    EXPECT_EQ(recorder.Take(), (Events{"Queued", "Finished"}));

    // Without a delegate the status still changes; there is just nobody to tell.
    VObjectRef<VJob> silent = NewJob([](TestJob&) { return true; });
    silent->SetStatus(nullptr, VJob::kFailed);
    // kFailed counts as finished though the job did not run, so waiting on IsFinished also ends
    // for jobs that were dropped.
    EXPECT_TRUE(silent->IsFinished());
    EXPECT_FALSE(silent->Succeeded());
    // TestJob does not override the class name, so the base name comes back.
    EXPECT_STREQ(silent->GetClassName(), "VJob");
}

TEST(VJobDeferredListener, ReplaysInOrderOnTheDeliveringThreadAndDropsUndelivered)
{
    Recorder recorder;
    VJobDeferredListener listener(&recorder);
    listener.DeliverEvents(); // nothing queued
    VObjectRef<VJob> job = NewJob([](TestJob&) { return true; });
    std::thread worker([&] {
        listener.JobQueued(nullptr, job);
        listener.JobStarted(nullptr, job);
        listener.JobFailed(nullptr, job);
    });
    worker.join();
    // One reference is the test's and each of the three queued reports holds another, which keeps
    // the job alive until delivery.
    EXPECT_EQ(job->GetReferenceCount(), 4);
    listener.DeliverEvents();
    EXPECT_EQ(recorder.Take(), (Events{"Queued", "Started", "Failed"}));
    // The reports were queued on `worker`, yet the recorder must have been called on this thread.
    for (std::thread::id id : recorder.m_threads)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_EQ(job->GetReferenceCount(), 1);

    // With no target, delivery still has to empty the queue and release the job.
    VJobDeferredListener noTarget(nullptr);
    noTarget.JobFinished(nullptr, job);
    noTarget.DeliverEvents();
    EXPECT_EQ(job->GetReferenceCount(), 1);
    {
        // Destroying a listener with a report still queued releases the job, taking the count from
        // 2 to 1, and passes nothing to the recorder.
        VJobDeferredListener dropped(&recorder);
        dropped.JobSucceeded(nullptr, job);
        EXPECT_EQ(job->GetReferenceCount(), 2);
    }
    EXPECT_EQ(job->GetReferenceCount(), 1);
    EXPECT_TRUE(recorder.Take().empty());
}

// A job's status is visible before its report reaches the listener's queue, so a test that
// wants the reports waits for the last one itself, delivering as it goes.
bool DeliverUntilFinished(VJobDeferredListener& listener, Recorder& recorder, std::initializer_list<VJob*> jobs)
{
    return WaitUntil([&] {
        // Delivery must come first in each round, since the recorder sees nothing until then.
        listener.DeliverEvents();
        for (VJob* job : jobs) {
            const auto events = recorder.EventsFor(job);
            // Looks only at reports not yet removed by Take, so do not call Take while waiting. A
            // job that a stop fails in the queue ends with "Failed" and would let this run into
            // the time limit.
            if (events.empty() || events.back() != "Finished")
                return false;
        }
        return true;
    });
}

TEST(VJobServer, ReportsTheFullStatusFlowThroughADeferredListener)
{
    Recorder recorder;
    VJobDeferredListener listener(&recorder);
    VObjectRef<VJobServer> server = NewServer("FlowServer", 10, 1);
    VObjectRef<VJob> good = NewJob([](TestJob&) { return true; }, &listener);
    VObjectRef<VJob> bad = NewJob([](TestJob&) { return false; }, &listener);
    // The body returns true but sets the cancel flag, and the flag wins: the job is expected to
    // fail.
    VObjectRef<VJob> cancelled = NewJob(
        [](TestJob& self) {
            self.SetCancelFlag();
            return true;
        },
        &listener);
    // The second argument asks the server to start its threads if it has none. The posts further
    // down pass false, as the worker is running by then.
    ASSERT_TRUE(server->AddJob(good, true));
    ASSERT_TRUE(DeliverUntilFinished(listener, recorder, {good.Get()}));
    EXPECT_EQ(recorder.Take(), (Events{"Queued", "Started", "Succeeded", "Finished"}));
    for (auto [reportedServer, reportedJob] : recorder.m_calls) {
        EXPECT_EQ(reportedServer, server.Get());
        EXPECT_EQ(reportedJob, good.Get());
    }
    recorder.Take();
    // PostJob empties the reference it is given, so these copies keep the jobs alive and their
    // addresses known.
    const VObjectRef<VJob> keptBad = bad, keptCancelled = cancelled;
    for (VObjectRef<VJob>* job : {&bad, &cancelled}) {
        ASSERT_TRUE(server->PostJob(*job, false));
        EXPECT_TRUE(job->IsNull()); // moved into the post ring
    }
    ASSERT_TRUE(DeliverUntilFinished(listener, recorder, {keptBad.Get(), keptCancelled.Get()}));
    // Checked per job, because the deferred reports of the two jobs share one queue.
    for (VJob* job : {keptBad.Get(), keptCancelled.Get()})
        EXPECT_EQ(recorder.EventsFor(job), (Events{"Queued", "Started", "Failed", "Finished"}));
    EXPECT_TRUE(server->StopThreads());
}

TEST(VJobServer, JobsWaitUntilStartedAndZeroThreadsMeansOnePerProcessor)
{
    VObjectRef<VJobServer> server = NewServer("WaitingServer", 10, 0);
    VObjectRef<VJob> job = NewJob([](TestJob&) { return true; });
    // Passing false leaves the job queued with no worker to take it until Start is called.
    ASSERT_TRUE(server->AddJob(job, false));
    EXPECT_EQ(job->GetStatus(), VJob::kQueued);
    EXPECT_EQ(server->GetPendingJobCount(), 1);
    // Gives a worker that should not exist time to pick up the job. A correct server passes
    // whatever the delay.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(job->GetStatus(), VJob::kQueued);
    ASSERT_TRUE(server->Start());
    EXPECT_EQ(server->GetWorkerCount(), static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)));
    ASSERT_TRUE(WaitUntil([&] { return job->GetStatus() == VJob::kFinishedAfterSuccess; }));
    EXPECT_EQ(server->GetPendingJobCount(), 0);
    EXPECT_TRUE(server->SetThreadPriority(2));
    EXPECT_TRUE(server->StopThreads());
    // The count is of live workers, not of the number asked for, so it falls to 0 after a stop.
    EXPECT_EQ(server->GetWorkerCount(), 0);
}

// The job count is what a scheduler asks before handing out work: a running job counts until
// the server is done with it, so an idle server reads 0 only once its job has finished.
TEST(VJobServer, JobCountHoldsWaitingAndRunningJobs)
{
    VObjectRef<VJobServer> server = NewServer("CountServer", 10, 1);
    Gate gate;
    VObjectRef<VJob> running = NewJob([&](TestJob&) {
        gate.Wait();
        return true;
    });
    VObjectRef<VJob> waiting = NewJob([](TestJob&) { return true; });
    EXPECT_EQ(server->GetJobCount(), 0);
    ASSERT_TRUE(server->AddJob(running, true));
    // Once the body has been entered the job has left the queue, which makes the two counts below
    // exact: 1 job in all, 0 pending.
    ASSERT_TRUE(WaitUntil([&] { return As(running).m_started.load(); }));
    EXPECT_EQ(server->GetJobCount(), 1);
    EXPECT_EQ(server->GetPendingJobCount(), 0);
    ASSERT_TRUE(server->AddJob(waiting, true));
    // One job is held at the gate and one waits behind it on the single worker: 1 + 1 = 2.
    EXPECT_EQ(server->GetJobCount(), 2);
    gate.Open();
    // When the count reads 0 both jobs are done, so their statuses can be checked without another
    // wait.
    ASSERT_TRUE(WaitUntil([&] { return server->GetJobCount() == 0; }));
    EXPECT_EQ(running->GetStatus(), VJob::kFinishedAfterSuccess);
    EXPECT_EQ(waiting->GetStatus(), VJob::kFinishedAfterSuccess);
    EXPECT_TRUE(server->StopThreads());
}

// The job-ended hook runs on the worker once per job, after the job's last report and once the
// server no longer counts it: a scheduler woken by it finds the server idle. A failed job ends
// the same way.
TEST(VJobServer, TheJobEndedHookFollowsEachJobOnceTheServerNoLongerCountsIt)
{
    VObjectRef<VJobServer> server = NewServer("HookServer", 10, 1);
    Recorder recorder;
    std::mutex lock;
    std::vector<std::string> seen; // per call: the last report so far and the job count
    // Installed before Start, so that the hook is in place for the first job. It runs on the
    // worker, hence the lock around `seen`.
    server->SetJobEndedHook([&] {
        // Take empties the recorder, so the second call sees only the second job's reports and
        // cannot pass on the strength of the first.
        const std::vector<std::string> reports = recorder.Take();
        const std::lock_guard<std::mutex> hold(lock);
        seen.push_back((reports.empty() ? std::string("none") : reports.back()) + " " +
                       std::to_string(server->GetJobCount()));
    });
    ASSERT_TRUE(server->Start());
    for (const bool succeeds : {true, false}) {
        VObjectRef<VJob> job = NewJob([succeeds](TestJob&) { return succeeds; }, &recorder);
        ASSERT_TRUE(server->AddJob(job, true));
        // Waits for the hook of this job before adding the next. Otherwise a second job already
        // queued could make the count read 1 instead of 0.
        ASSERT_TRUE(WaitUntil([&] {
            const std::lock_guard<std::mutex> hold(lock);
            return seen.size() == (succeeds ? 1u : 2u);
        }));
    }
    EXPECT_TRUE(server->StopThreads());
    // The workers have been stopped, so `seen` can be read without the lock.
    EXPECT_EQ(seen, (std::vector<std::string>{"Finished 0", "Finished 0"}));
}

TEST(VJobServer, HigherPriorityRunsFirstAndEqualPrioritiesInOrderAdded)
{
    VObjectRef<VJobServer> server = NewServer("PriorityServer", 10, 1);
    Gate gate;
    std::mutex orderMutex;
    std::string order;
    // Builds a body that appends its letter when it runs. The letter is captured by value because
    // the parameter is gone by then; the string and its mutex are locals of the test that outlive
    // the call.
    auto record = [&](char name) {
        return [&, name](TestJob&) {
            std::lock_guard<std::mutex> lock(orderMutex);
            order += name;
            return true;
        };
    };
    VObjectRef<VJob> blocker = NewJob([&](TestJob&) {
        gate.Wait();
        return true;
    });
    // The blocker holds the only worker, so the six jobs below pile up and priority alone decides.
    // Without it the worker could take 'a' before 'b' had been added.
    ASSERT_TRUE(server->AddJob(blocker, true));
    ASSERT_TRUE(WaitUntil([&] { return As(blocker).m_started.load(); }));
    std::vector<VObjectRef<VJob>> jobs;
    // Priority 5 gives b then d, priority 0 gives a, c, f in the order added, and -1 puts e last:
    // "bdacfe".
    const std::pair<char, int> added[] = {{'a', 0}, {'b', 5}, {'c', 0}, {'d', 5}, {'e', -1}, {'f', 0}};
    for (auto [name, priority] : added) {
        jobs.push_back(NewJob(record(name)));
        jobs.back()->SetPriority(priority);
        ASSERT_TRUE(server->AddJob(jobs.back(), false));
    }
    gate.Open();
    // jobs[4] is 'e', the lowest priority and so the last to run; jobs.back() is 'f', the last one
    // added.
    ASSERT_TRUE(WaitUntil([&] { return jobs.back()->IsFinished() && jobs[4]->IsFinished(); }));
    ASSERT_TRUE(WaitUntil([&] {
        std::lock_guard<std::mutex> lock(orderMutex);
        return order.size() == 6;
    }));
    EXPECT_EQ(order, "bdacfe");
}

TEST(VJobServer, ThrowingJobsFailAndTheWorkerGoesOn)
{
    VObjectRef<VJobServer> server = NewServer("ThrowServer", 10, 1);
    VObjectRef<VJob> framework = NewJob([](TestJob&) -> bool { throw VException(3, nullptr, "broken", -1); });
    VObjectRef<VJob> foreign = NewJob([](TestJob&) -> bool { throw std::runtime_error("foreign"); });
    VObjectRef<VJob> after = NewJob([](TestJob&) { return true; });
    // Capture starts before any job is added, since the messages are written from the worker
    // thread.
    testing::internal::CaptureStderr();
    for (auto* job : {&framework, &foreign, &after})
        ASSERT_TRUE(server->AddJob(*job, true));
    // All three have the same priority and share one worker, so the success of `after`, the last
    // added, means that both throwing jobs are over. The result is stored, not asserted here,
    // because an early return would leave stderr captured.
    const bool finished = WaitUntil([&] { return after->GetStatus() == VJob::kFinishedAfterSuccess; });
    // The worker is stopped before the captured text is collected, so it cannot still be writing.
    server->StopThreads();
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    EXPECT_EQ(framework->GetStatus(), VJob::kFinishedAfterFailure);
    EXPECT_EQ(foreign->GetStatus(), VJob::kFinishedAfterFailure);
    EXPECT_NE(errors.find("VException in server: ThrowServer"), std::string::npos) << errors;
    EXPECT_NE(errors.find("VJobServer::ServerThread - A VException occured!\n"), std::string::npos);
    EXPECT_NE(errors.find("Exception in server: ThrowServer"), std::string::npos);
    EXPECT_NE(errors.find("VJobServer::ServerThread - An unrecognised exception occured!\n"), std::string::npos);
}

TEST(VJobServer, StopCancelsTheRunningJobAndFailsTheWaitingOnes)
{
    Recorder recorder;
    VObjectRef<VJobServer> server = NewServer("StopServer", 10, 1);
    Gate cancelled;
    VObjectRef<VJob> running = NewJobRunningUntilCancelled(cancelled, &recorder);
    ASSERT_TRUE(server->AddJob(running, true));
    ASSERT_TRUE(WaitUntil([&] { return As(running).m_started.load(); }));
    VObjectRef<VJob> waiting[] = {NewJob([](TestJob&) { return true; }, &recorder),
                                  NewJob([](TestJob&) { return true; }, &recorder)};
    for (auto& job : waiting)
        ASSERT_TRUE(server->AddJob(job, false));
    // Drops the reports made while queueing and starting, leaving only those caused by the stop.
    recorder.Take();

    // The stop calls Cancel on the running job, which opens the gate and lets the body return
    // false. Without that the worker would stay blocked.
    EXPECT_TRUE(server->StopThreads());
    EXPECT_EQ(running->GetStatus(), VJob::kFinishedAfterFailure);
    EXPECT_EQ(As(running).m_cancelCalls.load(), 1);
    for (auto& job : waiting) {
        // A job that did not run ends as kFailed, not as kFinishedAfterFailure like the one that
        // was cancelled in mid-run.
        EXPECT_EQ(job->GetStatus(), VJob::kFailed);
        EXPECT_FALSE(As(job).m_started.load());
        EXPECT_EQ(job->GetReferenceCount(), 1); // dropped by the server
    }
    Events events = recorder.Take();
    // Sorted because the order between the running job's reports and those of the waiting jobs is
    // not part of the check.
    std::sort(events.begin(), events.end());
    // The running job gives "Failed" and "Finished"; each of the two waiting ones gives "Failed"
    // alone.
    EXPECT_EQ(events, (Events{"Failed", "Failed", "Failed", "Finished"}));
    EXPECT_EQ(server->GetPendingJobCount(), 0);
}

TEST(VJobServer, AFullPostRingRefusesAndAStopDropsPostedJobsSilently)
{
    Recorder recorder;
    VObjectRef<VJobServer> server = NewServer("PostServer", 2, 1);
    VObjectRef<VJob> posted[] = {NewJob([](TestJob&) { return true; }, &recorder),
                                 NewJob([](TestJob&) { return true; }, &recorder)};
    VJob* postedJobs[] = {posted[0].Get(), posted[1].Get()};
    // PostJob will take the references in `posted`, so an extra one is added by hand to keep the
    // jobs alive for the checks after the stop.
    postedJobs[0]->AddReference();
    postedJobs[1]->AddReference();
    // No thread is started, so nothing empties the ring and two jobs fill its capacity of 2.
    for (auto& job : posted)
        ASSERT_TRUE(server->PostJob(job, false));
    VObjectRef<VJob> refused = NewJob([](TestJob&) { return true; }, &recorder);
    EXPECT_FALSE(server->PostJob(refused, false));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->GetStatus(), VJob::kNotSubmitted);
    VObjectRef<VJob> added = NewJob([](TestJob&) { return true; }, &recorder);
    // AddJob does not go through the post ring and succeeds although that ring is full.
    ASSERT_TRUE(server->AddJob(added, false));

    EXPECT_TRUE(server->StopThreads()); // never started
    EXPECT_EQ(added->GetStatus(), VJob::kFailed);
    for (VJob* job : postedJobs) {
        // A posted job is not yet queued: its status stays untouched and it makes no report,
        // unlike `added`, which was queued and then failed.
        EXPECT_EQ(job->GetStatus(), VJob::kNotSubmitted);
        // The one left is the reference added by hand. It must be released here, and the pointer
        // is not to be used afterwards.
        EXPECT_EQ(job->GetReferenceCount(), 1);
        job->ReleaseReference();
    }
    EXPECT_EQ(recorder.Take(), (Events{"Queued", "Failed"}));
    // An empty reference is refused by both calls, even when they are asked to start the threads.
    VObjectRef<VJob> none;
    EXPECT_FALSE(server->AddJob(none, true));
    EXPECT_FALSE(server->PostJob(none, true));
}

TEST(VJobServer, ManyThreadsAddAndPostAndEveryJobFinishesOnce)
{
    VObjectRef<VJobServer> server = NewServer("BusyServer", 256, 4);
    ASSERT_TRUE(server->Start());
    constexpr int kPerThread = 300;
    std::atomic<int> runs{0};
    // One list per producer, created up front, so each thread appends to its own list without a
    // lock.
    std::vector<std::vector<VObjectRef<VJob>>> jobs(4);
    std::vector<std::thread> producers;
    for (int t = 0; t < 4; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                VObjectRef<VJob> job = NewJob([&](TestJob&) {
                    runs.fetch_add(1);
                    return true;
                });
                // Copied before PostJob can empty `job`; the list is what the final check goes
                // through.
                jobs[t].push_back(job);
                // Half go through the post ring; a full ring falls back to AddJob.
                if (i % 2 == 0 || !server->PostJob(job, false)) {
                    // Reached for even i without trying the ring, and for odd i after a refusal,
                    // which leaves `job` set and so still usable here.
                    ASSERT_TRUE(server->AddJob(job, false));
                }
            }
        });
    }
    for (auto& producer : producers)
        producer.join();
    ASSERT_TRUE(WaitUntil([&] {
        for (auto& list : jobs)
            for (auto& job : list)
                if (job->GetStatus() != VJob::kFinishedAfterSuccess)
                    return false;
        return true;
    }));
    // 4 * 300 = 1200 runs. The statuses alone would not show a job that had run twice.
    EXPECT_EQ(runs.load(), 4 * kPerThread);
    EXPECT_TRUE(server->StopThreads());
}

TEST(VJobServer, CallersStartingTheThreadsAtOnceNeverFailEachOthersJobs)
{
    // Each caller finds no workers and asks for them; the second must not restart the pool
    // (which would fail or cancel the job the first one had just added).
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // A new server each round, because only the first start, with no workers yet, can bring
        // the callers into conflict.
        VObjectRef<VJobServer> server = NewServer("RaceServer", 10, 1);
        std::atomic<int> ready{0};
        std::vector<VObjectRef<VJob>> jobs;
        for (int i = 0; i < 4; ++i)
            jobs.push_back(NewJob([](TestJob&) { return true; }));
        std::vector<std::thread> callers;
        for (int i = 0; i < 4; ++i) {
            callers.emplace_back([&, i] {
                ready.fetch_add(1);
                // Spins until all four callers have arrived, so that their calls reach the server
                // as close together as possible.
                while (ready.load() < 4) {
                }
                // A local copy, because PostJob empties what it is given while `jobs` must keep
                // its reference for the check.
                VObjectRef<VJob> job = jobs[static_cast<size_t>(i)];
                // Callers 0 and 2 add, 1 and 3 post, so both ways of starting the threads compete.
                if (i % 2 == 0) {
                    EXPECT_TRUE(server->AddJob(job, true));
                } else {
                    EXPECT_TRUE(server->PostJob(job, true));
                }
            });
        }
        for (auto& caller : callers)
            caller.join();
        // A job failed while waiting stays at 5 for good, so wait for a final status only briefly.
        WaitUntil(
            [&] {
                // Compares by order: the final statuses start at kFinishedAfterSuccess, and the
                // waiting, running and failed-in-queue ones lie below it.
                for (auto& job : jobs)
                    if (job->GetStatus() < VJob::kFinishedAfterSuccess)
                        return false;
                return true;
            },
            2s);
        for (auto& job : jobs)
            ASSERT_EQ(job->GetStatus(), VJob::kFinishedAfterSuccess);
        // Four requests to start must still leave a single worker, the number the server was made
        // with.
        EXPECT_EQ(server->GetWorkerCount(), 1);
    }
}

TEST(VJobServer, ReleasingAServerWithJobsLeftReportsThemWithoutTheServer)
{
    // The last reference is gone, so the reports made while the server winds down cannot hand
    // it to a receiver that would keep it (a deferred listener holds what it queues).
    Recorder recorder;
    VJobDeferredListener listener(&recorder);
    // Declared outside the inner scope because the job still uses the gate while the server is
    // being released.
    Gate release;
    VObjectRef<VJob> running = NewJobRunningUntilCancelled(release, &listener);
    VObjectRef<VJob> waiting = NewJob([](TestJob&) { return true; }, &listener);
    {
        VObjectRef<VJobServer> server = NewServer("ReleasedServer", 10, 1);
        ASSERT_TRUE(server->AddJob(running, true));
        ASSERT_TRUE(WaitUntil([&] { return As(running).m_started.load(); }));
        ASSERT_TRUE(server->AddJob(waiting, false));
        // Reports still queued would hold references to the server and keep it alive past the
        // scope, so they are delivered first. The Take that follows then discards them.
        listener.DeliverEvents();
        recorder.Take();
    }
    // No wait is needed: releasing the server cancels the running job and returns only when its
    // worker is done.
    EXPECT_EQ(running->GetStatus(), VJob::kFinishedAfterFailure);
    EXPECT_EQ(waiting->GetStatus(), VJob::kFailed);
    listener.DeliverEvents();
    EXPECT_EQ(recorder.EventsFor(waiting), (Events{"Failed"}));
    EXPECT_EQ(recorder.EventsFor(running), (Events{"Failed", "Finished"}));
    // Only reports from the release are left in `m_calls`, and they must carry a null server, so a
    // receiver has to cope with one.
    for (auto [server, job] : recorder.m_calls)
        EXPECT_EQ(server, nullptr);
}
