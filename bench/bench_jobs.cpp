// The lock-free ring beside a mutex + deque queue, and job-server throughput beside a minimal
// condition-variable thread pool.

#include "bench/BenchRounds.h"
#include "foundation/jobs/VJob.h"
#include "foundation/jobs/VJobServer.h"
#include "foundation/threads/VLockFreeQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace VFoundation;

namespace {

// Runs one workload over two queues and another over two thread pools, so that each pair differs
// only in the container or pool under test. PushPopPairs drives either queue through the same Push
// and Pop, which report failure by returning false. The pool benchmarks hand over 10,000 tiny
// tasks per iteration, each adding one to an atomic counter, and WaitFor holds the iteration open
// until the counter shows that the whole batch has run.
struct Token : VObject {};

// Each benchmark thread is producer and consumer at once: it pushes what it holds and pops
// whatever it can, so N threads mean N producers and N consumers on one queue.
template <class Queue>
void PushPopPairs(benchmark::State& state, Queue& queue)
{
    // The tokens this thread holds now. It starts with four, so eight threads bring 32 new ones to
    // a run, far below the queue's 1024 places.
    std::vector<VObjectRef<Token>> held;
    for (int i = 0; i < 4; ++i)
        held.emplace_back(new Token());
    for (auto _ : state) {
        if (!held.empty()) {
            VObjectRef<Token> item = std::move(held.back());
            held.pop_back();
            // A refused push must leave the reference in item, because it goes back to held here
            // and is tried again in a later round.
            if (!queue.Push(item))
                held.push_back(std::move(item));
        }
        VObjectRef<Token> out;
        if (queue.Pop(out))
            held.push_back(std::move(out));
    }
    state.SetItemsProcessed(state.iterations());
}

class MutexDequeQueue {
public:
    bool Push(VObjectRef<Token>& item)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The same bound as the ring is built with. The check comes before the move, so a refused
        // caller still owns its token.
        if (m_items.size() >= 1024)
            return false;
        m_items.push_back(std::move(item));
        return true;
    }
    bool Pop(VObjectRef<Token>& out)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_items.empty())
            return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }

private:
    std::mutex m_mutex;
    std::deque<VObjectRef<Token>> m_items;
};

void BM_LockFreeRing_PushPop(benchmark::State& state)
{
    // Static, so that all the threads of a run meet on one ring; tokens still queued when a run
    // ends stay for the next.
    static VLockFreeQueue<Token> ring(1024);
    PushPopPairs(state, ring);
}
BENCHMARK(BM_LockFreeRing_PushPop)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void BM_MutexDeque_PushPop(benchmark::State& state)
{
    static MutexDequeQueue queue;
    PushPopPairs(state, queue);
}
BENCHMARK(BM_MutexDeque_PushPop)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

constexpr int kJobsPerBatch = 10000;
constexpr int kWorkers = 4;

class CountingJob : public VJob {
public:
    explicit CountingJob(std::atomic<int>& done) : m_done(done) {}
    bool DoJob() override
    {
        m_done.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    float GetProgress() override { return 0.0f; }

private:
    std::atomic<int>& m_done;
};

void WaitFor(const std::atomic<int>& done, int target)
{
    while (done.load(std::memory_order_acquire) < target)
        std::this_thread::yield();
}

void BM_JobServer_AddJob(benchmark::State& state)
{
    VObjectRef<VJobServer> server(new VJobServer("BenchServer", 16, kWorkers));
    server->Start();
    std::atomic<int> done{0};
    for (auto _ : state) {
        // The counter can be reset here because WaitFor saw all jobs of the previous batch
        // counted; a late one would add to the new count.
        done.store(0);
        for (int i = 0; i < kJobsPerBatch; ++i) {
            VObjectRef<VJob> job(new CountingJob(done));
            server->AddJob(job, VJobServer::kQueueOnly);
        }
        WaitFor(done, kJobsPerBatch);
    }
    server->StopThreads();
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
}
// Real time, since the work is done on the workers and this thread's CPU time would not show it.
BENCHMARK(BM_JobServer_AddJob)->Unit(benchmark::kMillisecond)->UseRealTime();

// The smallest pool that does the same work: one mutex, one condition variable, a task deque.
class ConditionVariablePool {
public:
    explicit ConditionVariablePool(int threads)
    {
        // The threads start in the body, after all members are initialised, because Run reads
        // m_stop and m_tasks at once.
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { Run(); });
    }
    ~ConditionVariablePool()
    {
        {
            // Set under the mutex, so that a worker cannot test the predicate, miss the change and
            // then sleep through the notification.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& thread : m_threads)
            thread.join();
    }
    void Submit(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_wake.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
                // Stopping alone does not end a worker: tasks still queued are run first.
                if (m_stop && m_tasks.empty())
                    return;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Run outside the lock, so that other workers can take tasks and Submit can add them
            // meanwhile.
            task();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

void BM_ConditionVariablePool(benchmark::State& state)
{
    ConditionVariablePool pool(kWorkers);
    std::atomic<int> done{0};
    for (auto _ : state) {
        done.store(0);
        for (int i = 0; i < kJobsPerBatch; ++i)
            pool.Submit([&done] { done.fetch_add(1, std::memory_order_relaxed); });
        WaitFor(done, kJobsPerBatch);
    }
    state.SetItemsProcessed(state.iterations() * kJobsPerBatch);
}
BENCHMARK(BM_ConditionVariablePool)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

ZP_BENCHMARK_MAIN()
