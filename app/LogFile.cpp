#include "app/LogFile.h"

#include "app/LogRedaction.h"
#include "app/WellKnownPaths.h"
#include "foundation/files/FileWriting.h"
#include "foundation/system/SystemInfo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

using VFoundation::SString;
using VFoundation::VObjectRef;
using VFoundation::VString;

namespace {

std::atomic<LogFile*> g_applicationLog{nullptr};

constexpr mode_t kPrivateFileMode = 0600;

// Takes the group's and others' rights away, keeping the owner's.
void TakeOthersRights(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) == 0 && (info.st_mode & 077) != 0)
        fchmod(fd, info.st_mode & 0700);
}

// Opens an entry without following a link, to make it private; nothing when it is missing.
void MakePrivate(const SString& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    TakeOthersRights(fd);
    close(fd);
}

// A file of the logs folder opened for writing from its start, private whatever the umask or
// the mode it had; never a link's target, whose mode would change with it.
int OpenPrivateForWriting(const SString& path)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
    if (fd >= 0)
        TakeOthersRights(fd);
    return fd;
}

bool WriteAll(int fd, const std::string& bytes) { return VFoundation::WriteAll(fd, bytes.data(), bytes.size()); }

// The logs folder 0700, the history 0600, where they exist and others may read them, as older
// versions left them; left alone where a link stands in their place.
void MakeLogsPrivate()
{
    MakePrivate(LogsFolderPath(), O_RDONLY | O_DIRECTORY);
    // Not blocked by a pipe someone put in its place.
    MakePrivate(HistoryLogPath(), O_RDONLY | O_NONBLOCK);
}

// Line by line, so that a long report is bounded per line and not cut after its first lines.
std::string RedactEachLine(const std::string& text)
{
    std::string redacted;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        redacted += RedactSecrets(std::string_view(text).substr(start, end - start));
        if (end < text.size())
            redacted += '\n';
        start = end + 1;
    }
    return redacted;
}

} // namespace

LogFile::LogFile() : m_queue(kQueueSlots) { Open(); }

LogFile::~LogFile()
{
    FlushQueue();
    if (m_fd >= 0)
        close(m_fd);
    // The queue releases whatever is left (a log that never opened) when it goes.
}

void LogFile::Open()
{
    if (m_fd >= 0)
        return;
    MakeLogsPrivate();
    const SString path = LogFilePath();
    m_fd = OpenPrivateForWriting(path);
    if (m_fd < 0) {
        std::fprintf(stderr, "Zarn Pellucor: the application log \"%s\" cannot be opened (%s)\n", path.c_str(),
                     std::strerror(errno));
        return;
    }
    SString report;
    VFoundation::GetHostReport(report, false);
    WriteAll(m_fd, report.Str() + "\n");
}

bool LogFile::WritePrivateFile(const SString& path, const SString& text)
{
    const int fd = OpenPrivateForWriting(path);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, RedactEachLine(text.Str()));
    const int error = errno;
    const bool closed = close(fd) == 0;
    if (!written)
        errno = error;
    return written && closed;
}

void LogFile::WriteLine(const char* text)
{
    VObjectRef<VString> line(new VString(text ? text : ""));
    // A full ring leaves the reference with us; it is released here and the line is lost.
    m_queue.Push(line);
}

void LogFile::WriteLine(const SString& text)
{
    VObjectRef<VString> line(new VString(text));
    m_queue.Push(line);
}

void LogFile::FlushQueue()
{
    if (m_fd < 0)
        return;
    VObjectRef<VString> line;
    while (m_queue.Pop(line)) {
        // Every line, whoever wrote it, passes the one filter that keeps secrets out of the file.
        // One write a line: the file holds every whole line up to the last flush.
        WriteAll(m_fd, (line ? RedactSecrets(line->Str()) : std::string()) + '\n');
        line.Reset();
    }
}

void LogFile::AttachApplicationLog(LogFile* log) { g_applicationLog.store(log); }

void LogFile::WriteApplicationLine(const SString& line)
{
    if (LogFile* log = g_applicationLog.load())
        log->WriteLine(line);
    else
        std::fprintf(stderr, "%s\n", RedactSecrets(line.Str()).c_str());
}

void LogFile::WriteApplicationLineOnce(const SString& line)
{
    static std::mutex lock;
    static std::set<std::string> written;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!written.insert(line.Str()).second)
            return;
    }
    WriteApplicationLine(line);
}
