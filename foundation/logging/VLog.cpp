#include "foundation/logging/VLog.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/files/FileWriting.h"
#include "foundation/values/VDate.h"

namespace VFoundation {

namespace {

constexpr size_t kLineBuffer = 1024;
constexpr int kMaxIndent = 10;
constexpr unsigned kLockWaitMs = 100;

// Direct mode (start-up or shut-down): lines go straight to standard error.
std::atomic<bool> g_startupMode{true};
std::atomic<bool> g_shutdownMode{false};
// The current log holds one reference; created once, under this mutex, on first use.
std::atomic<VLog*> g_currentLog{nullptr};
std::mutex g_currentLogMutex;

bool DirectMode()
{
    return g_startupMode.load(std::memory_order_acquire) || g_shutdownMode.load(std::memory_order_acquire);
}

// The current log with a reference of the caller's own, created on first use; null in direct
// mode. A log that logging stops meanwhile lives on until the caller lets go of it.
VObjectRef<VLog> AcquireCurrentLog()
{
    std::lock_guard<std::mutex> guard(g_currentLogMutex);
    if (DirectMode())
        return nullptr;
    VLog* log = g_currentLog.load(std::memory_order_acquire);
    if (!log) {
        log = new VLog();
        log->AddReference(); // the current log's own reference
        g_currentLog.store(log, std::memory_order_release);
    }
    return VObjectRef<VLog>(log);
}

void WriteAll(const char* text, size_t length) { VFoundation::WriteAll(STDERR_FILENO, text, length); }

// A file log that cannot be opened says why on standard error, once a path: a program that asks
// for it again and again would otherwise repeat it.
void SayOnceWhyNotOpen(const char* path, const std::string& why)
{
    static std::mutex lock;
    static std::set<std::string> said;
    const std::lock_guard<std::mutex> guard(lock);
    if (said.insert(path).second)
        std::fprintf(stderr, "VLogFile: the log \"%s\" cannot be opened (%s)\n", path, why.c_str());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// VLog

V_IMPLEMENT_CREATABLE_CLASS(VLog, VObject)

VLog::VLog(VClass* cls) : VObject(ThisClassOr(cls)), m_lock(new VCriticalSection()) {}

VLog::~VLog() = default;

void VLog::DecrementDepth()
{
    int32_t depth = m_depth.load(std::memory_order_relaxed);
    while (depth != 0 && !m_depth.compare_exchange_weak(depth, depth - 1, std::memory_order_relaxed)) {
    }
}

// ---------------------------------------------------------------------------------------------
// VLog::VLogContext

V_IMPLEMENT_ABSTRACT_CLASS_NAMED(VLog::VLogContext, "VLogContext", VObject)

VLog::VLogContext::VLogContext(const char* name, VLog* log, VClass* cls) : VObject(ThisClassOr(cls)), m_stopWatch(true)
{
    m_log = log ? log : GetCurrentLog();
    if (name)
        m_name = VString::Create(name);
    LogPrintf("[ %s - START ]\n", m_name ? m_name->c_str() : "");
    if (m_log) {
        if (VObjectRef<VLog> current = AcquireCurrentLog())
            current->IncrementDepth();
    }
}

VLog::VLogContext::~VLogContext()
{
    if (m_log) {
        if (VObjectRef<VLog> current = AcquireCurrentLog())
            current->DecrementDepth();
    }
    LogPrintf("[ %s - END ]  %5.4lfs  %.3lfMB\n", m_name ? m_name->c_str() : "", m_stopWatch.GetElapsedSeconds(),
              static_cast<double>(GetResidentMemorySize()) / 1048576.0);
}

// ---------------------------------------------------------------------------------------------
// VLogFile

void VLogFile::CreateInstance(VObjectRef<VObject>& out) { out = VObjectRef<VObject>(new VLogFile()); }

V_IMPLEMENT_CLASS(VLogFile, "VLogFile", &VLog::GetStaticClass, nullptr, nullptr)

VLogFile::VLogFile(const char* path, VClass* cls)
    : VLog(ThisClassOr(cls)),
      m_semaphore(new VSemaphore("VLogFile")),
      m_shutdownSemaphore(new VSemaphore("VLogFileShutdown"))
{
    if (!path)
        return;
    // A path that does not fit the buffer is refused: cut short, it would name another file.
    if (std::strlen(path) >= sizeof(m_path)) {
        SayOnceWhyNotOpen(path, "its path is too long");
        return;
    }
    StrCopy(m_path, path, sizeof(m_path) - 1);
    // As fopen's "w" would, but only into a plain file of the user's own with a single name: a
    // pipe in its place would block, a link or a second name would take another file's content.
    // What a program logs is for the user's eyes only, whatever the umask or an older file's mode.
    std::string why;
    const int fd = OpenOwnFile(m_path, O_WRONLY | O_CREAT | O_TRUNC, 0600, &why);
    if (fd < 0) {
        SayOnceWhyNotOpen(m_path, why);
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && (info.st_mode & 077) != 0)
        fchmod(fd, info.st_mode & 0700);
    m_file = fdopen(fd, "w");
    if (!m_file) {
        SayOnceWhyNotOpen(m_path, std::strerror(errno));
        close(fd);
    }
    if (m_file) {
        SString heading = VDate::FormatNow("%a %b %d %H:%M:%S %Y");
        std::fprintf(m_file, "%s\n", heading.c_str());
    }
}

VLogFile::~VLogFile()
{
    if (m_file) {
        std::fflush(m_file);
        std::fclose(m_file);
    }
}

// ---------------------------------------------------------------------------------------------
// Free functions

VLog* GetCurrentLog()
{
    if (DirectMode())
        return nullptr;
    if (VLog* log = g_currentLog.load(std::memory_order_acquire))
        return log;
    return AcquireCurrentLog().Get(); // the current log keeps its own reference
}

void SetCurrentLog(VLog* log)
{
    std::lock_guard<std::mutex> guard(g_currentLogMutex);
    VLog* current = g_currentLog.load(std::memory_order_acquire);
    if (current == log)
        return;
    std::fflush(stderr);
    if (log)
        log->AddReference();
    g_currentLog.store(log, std::memory_order_release);
    if (current)
        current->ReleaseReference();
}

void LogPrintf(const char* fmt, ...)
{
    if (!fmt)
        return;
    va_list args;
    va_start(args, fmt);
    // Held for the whole line: logging may stop on another thread meanwhile.
    const VObjectRef<VLog> log = AcquireCurrentLog();
    if (!log) {
        // Straight through, whole, with nothing added.
        va_list measure;
        va_copy(measure, args);
        char small[kLineBuffer];
        int n = FormatIntoBuffer(small, sizeof(small), fmt, measure);
        va_end(measure);
        if (n > 0 && static_cast<size_t>(n) < sizeof(small)) {
            WriteAll(small, static_cast<size_t>(n));
        } else if (n > 0) {
            std::vector<char> large(static_cast<size_t>(n) + 1);
            FormatIntoBuffer(large.data(), large.size(), fmt, args);
            WriteAll(large.data(), static_cast<size_t>(n));
        }
        va_end(args);
        return;
    }
    char line[kLineBuffer];
    int depth = log->GetDepth();
    if (depth < 0)
        depth = 0;
    if (depth > kMaxIndent)
        depth = kMaxIndent;
    std::memset(line, ' ', static_cast<size_t>(depth));
    // Lines longer than the buffer are cut.
    FormatIntoBuffer(line + depth, sizeof(line) - static_cast<size_t>(depth), fmt, args);
    va_end(args);
    size_t length = std::strlen(line);
    bool addNewline = length > 0 && line[length - 1] != '\n';

    VCriticalSection* lock = log->GetLock();
    if (!lock->TryEnter(kLockWaitMs))
        return; // the line is dropped rather than stalling the caller
    WriteAll(line, length);
    if (addNewline)
        WriteAll("\n", 1);
    lock->Leave();
}

void LogSeparator()
{
    if (DirectMode())
        return;
    LogPrintf("------------------------------------------------------------------------------\n");
}

void StartLogging()
{
    g_startupMode.store(false, std::memory_order_release);
    g_shutdownMode.store(false, std::memory_order_release);
}

void DeleteCurrentLog()
{
    VLog* log = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_currentLogMutex);
        log = g_currentLog.exchange(nullptr, std::memory_order_acq_rel);
    }
    if (log)
        log->ReleaseReference();
}

void StopLogging()
{
    // Direct mode first, so that a thread logging meanwhile cannot create a new current log
    // after this one is gone.
    g_shutdownMode.store(true, std::memory_order_release);
    DeleteCurrentLog();
}

uint64_t GetResidentMemorySize()
{
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return 0;
    unsigned long long size = 0, resident = 0;
    int fields = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    if (fields != 2)
        return 0;
    long page = sysconf(_SC_PAGESIZE);
    return page > 0 ? static_cast<uint64_t>(resident) * static_cast<uint64_t>(page) : 0;
}

} // namespace VFoundation
