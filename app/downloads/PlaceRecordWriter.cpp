/*
 * Queues writes in a map under m_lock, and one thread, started by the first request, takes the
 * whole map after the interval and runs it outside that lock. Writes run under m_writing instead,
 * so queuing does not wait for the disk.
 */
#include "app/downloads/PlaceRecordWriter.h"

#include <utility>

PlaceRecordWriter::PlaceRecordWriter(std::chrono::milliseconds interval) : m_interval(interval) {}

PlaceRecordWriter::~PlaceRecordWriter() { Stop(); }

std::unique_lock<std::mutex> PlaceRecordWriter::Hold() { return std::unique_lock<std::mutex>(m_writing); }

void PlaceRecordWriter::WriteSoon(const std::string& key, std::function<void()> write, std::function<void()> before)
{
    const std::lock_guard<std::mutex> hold(m_lock);
    if (m_stopping)
        return;
    m_waiting[key] = {std::move(before), std::move(write)};
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_changed.notify_one();
}

void PlaceRecordWriter::Stop()
{
    std::thread thread;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
        // Moved out so that the join happens without m_lock, which Run needs to see the flag and
        // return.
        thread = std::move(m_thread);
    }
    m_changed.notify_one();
    if (thread.joinable())
        thread.join();
    // What a write waiting holds (a package) is let go here, not on a thread that has gone.
    const std::lock_guard<std::mutex> hold(m_lock);
    m_waiting.clear();
}

void PlaceRecordWriter::Run()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        // The writes asked for within an interval of the first run together at its end, each once.
        const Clock::time_point due = Clock::now() + m_interval;
        // New writes do not end this wait: with 2000 ms, requests at 0, 500 and 1900 ms all run at
        // about 2000 ms.
        m_changed.wait_until(lock, due, [this] { return m_stopping; });
        if (m_stopping)
            return;
        std::map<std::string, Write> writes = std::exchange(m_waiting, {});
        lock.unlock();
        for (auto& entry : writes) {
            if (entry.second.before)
                entry.second.before();
            const std::lock_guard<std::mutex> writing(m_writing);
            entry.second.write();
        }
        // Frees what the callbacks captured before m_lock is retaken, so a destructor that calls
        // WriteSoon cannot deadlock.
        writes.clear();
        lock.lock();
    }
}
