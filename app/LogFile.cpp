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

// Makes an entry private when it is the user's own: opened without following a link or blocking
// on a pipe; a file only with a single name (a hard link's other file keeps its mode). Nothing
// when it is missing.
void MakePrivate(const SString& path, int flags)
{
    const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() &&
        (S_ISDIR(info.st_mode) || (S_ISREG(info.st_mode) && info.st_nlink == 1)))
        TakeOthersRights(fd);
    close(fd);
}

// A file of the logs folder opened for writing from its start, private whatever the umask or
// the mode it had. Only the user's own plain file with a single name: never a link's target, a
// hard link's other file or another user's file, whose content and mode would change with it,
// nor a pipe, which would block the caller. -1 with `why` set otherwise.
int OpenPrivateForWriting(const SString& path, std::string& why)
{
    const int fd = VFoundation::OpenOwnFile(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, kPrivateFileMode, &why);
    if (fd >= 0)
        TakeOthersRights(fd);
    return fd;
}

bool WriteAll(int fd, const std::string& bytes) { return VFoundation::WriteAll(fd, bytes.data(), bytes.size()); }

// For a file whose trouble would repeat at every write: the first time only.
void SayOnceOnStandardError(const SString& line)
{
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> guard(lock);
    if (said.insert(line.Str()).second)
        std::fprintf(stderr, "%s\n", line.c_str());
}

// The logs folder 0700, the history 0600, where they exist and others may read them, as older
// versions left them; left alone where a link, a pipe or a second name of another file stands in
// their place, or another user owns them.
void MakeLogsPrivate()
{
    MakePrivate(LogsFolderPath(), O_RDONLY | O_DIRECTORY);
    MakePrivate(HistoryLogPath(), O_RDONLY);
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
    std::string why;
    m_fd = OpenPrivateForWriting(path, why);
    if (m_fd < 0) {
        std::fprintf(stderr, "Zarn Pellucor: the application log \"%s\" cannot be opened (%s)\n", path.c_str(),
                     why.c_str());
        return;
    }
    SString report;
    VFoundation::GetHostReport(report, false);
    WriteAll(m_fd, report.Str() + "\n");
}

bool LogFile::WritePrivateFile(const SString& path, const SString& text)
{
    std::string why;
    const int fd = OpenPrivateForWriting(path, why);
    if (fd < 0) {
        const int error = errno;
        SayOnceOnStandardError(
            VFoundation::FormatString("Zarn Pellucor: \"%s\" is not written (%s)", path.c_str(), why.c_str()));
        errno = error;
        return false;
    }
    const bool written = WriteAll(fd, RedactSecretLines(text.Str()));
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
