#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "foundation/text/VString.h"
#include "foundation/threads/VCriticalSection.h"
#include "foundation/threads/VSemaphore.h"
#include "foundation/threads/VStopWatch.h"

namespace VFoundation {

// The diagnostic log on standard error. Lines are indented by the depth of open contexts
// (at most 10 spaces) and written whole under the log's lock.
class VLog : public VObject {
    V_DECLARE_CLASS(VLog)

    explicit VLog(VClass* cls = nullptr);
    ~VLog() override;

    int GetDepth() const { return m_depth.load(std::memory_order_relaxed); }
    void IncrementDepth() { m_depth.fetch_add(1, std::memory_order_relaxed); }
    void DecrementDepth();
    VCriticalSection* GetLock() const { return m_lock.Get(); }

    // Scoped context: a START line, one more space of indentation inside, then an END line
    // with the elapsed seconds and the resident memory.
    class VLogContext : public VObject {
        V_DECLARE_CLASS(VLogContext)

        explicit VLogContext(const char* name = nullptr, VLog* log = nullptr, VClass* cls = nullptr);
        ~VLogContext() override;

        VLogContext(const VLogContext&) = delete;
        VLogContext& operator=(const VLogContext&) = delete;

    private:
        VObjectRef<VString> m_name;
        VStopWatch m_stopWatch;
        VLog* m_log = nullptr;
    };

private:
    std::atomic<int32_t> m_depth{0};
    VObjectRef<VCriticalSection> m_lock;
};

// A file-backed log that LogPrintf never writes into: it heads its file with the time. The file
// is private to the user (0600); one that cannot be opened is said on standard error with why,
// once a path.
class VLogFile : public VLog {
    V_DECLARE_CLASS(VLogFile)

    explicit VLogFile(const char* path = nullptr, VClass* cls = nullptr);
    ~VLogFile() override;

    bool IsOpen() const { return m_file != nullptr; }
    const char* GetPath() const { return m_path; }

private:
    char m_path[260] = {};
    FILE* m_file = nullptr;
    VObjectRef<VSemaphore> m_semaphore;
    VObjectRef<VSemaphore> m_shutdownSemaphore;
    std::deque<SString> m_queue; // never filled: no writer thread is started
};

// Writes one line to standard error (see VLog). Callable from any thread.
void LogPrintf(const char* fmt, ...) V_PRINTF_FORMAT(1, 2);
// Null in direct mode (before StartLogging or after StopLogging); otherwise the current log,
// created once on first use.
VLog* GetCurrentLog();
void SetCurrentLog(VLog* log);
void LogSeparator();
void StartLogging();
void DeleteCurrentLog();
void StopLogging();
// Resident memory of the process in bytes; 0 when unknown.
uint64_t GetResidentMemorySize();

} // namespace VFoundation
