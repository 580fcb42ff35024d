#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

// Writes the records of the kept packages' places (UnfinishedDownloads) one at a time: from the
// GUI thread at the save points, and from a thread of its own for the files that arrive between
// them. A package's files arrive without a save point, and a file whose bytes were not yet written
// out when the program ended (a drive pulled, a power cut, a kill) is found at the next start
// emptied or shortened: it is fetched again only where its record tells the length it arrived
// with. So each arrival reaches the record within seconds, whatever ends the program next, without
// the GUI thread waiting for the disk, and without a record rewritten for every file of a package
// of many small ones: the writes asked for within an interval run together at its end, so a
// record is written at most once per interval while its files keep arriving, and a package that
// completes within one (its save point then writes all) costs no write meanwhile.
//
//   const auto hold = writer.Hold(); // the GUI thread, around a save point's writes
//   writer.WriteSoon(fileName, [=] { ...write the record, if it is still the package's... },
//                    [=] { ...write out the bytes the record will vouch for... });
class PlaceRecordWriter {
public:
    // A write asked for runs this long after the first of those waiting was asked for.
    static constexpr std::chrono::milliseconds kInterval{2000};

    explicit PlaceRecordWriter(std::chrono::milliseconds interval = kInterval);
    // Stop.
    ~PlaceRecordWriter();
    PlaceRecordWriter(const PlaceRecordWriter&) = delete;
    PlaceRecordWriter& operator=(const PlaceRecordWriter&) = delete;

    // Held by the caller's thread while it writes or deletes a record, or changes which package
    // holds a kept file: no write of the writer's thread runs meanwhile, so that each write there
    // sees who holds the file, and what it holds, as they are when it writes.
    std::unique_lock<std::mutex> Hold();
    // Runs `write` on the writer's thread, holding Hold's lock, once the interval since the first
    // write still waiting was asked for has passed; `before`, where given, just ahead of it without
    // that lock (what waits for a drive, which must not hold up the caller's thread). A write asked
    // for under `key` that has not run yet is replaced: the later one writes the same record as it
    // then stands.
    void WriteSoon(const std::string& key, std::function<void()> write, std::function<void()> before = nullptr);
    // Ends the thread once a write it runs has ended; those waiting are dropped (the caller's
    // final save writes what they would have).
    void Stop();

private:
    void Run();

    const std::chrono::milliseconds m_interval;
    std::mutex m_writing; // Hold's
    std::mutex m_lock;    // guards what follows
    std::condition_variable m_changed;
    struct Write {
        std::function<void()> before;
        std::function<void()> write;
    };
    std::map<std::string, Write> m_waiting;
    bool m_stopping = false;
    std::thread m_thread; // started by the first write asked for
};
