#include "app/downloads/HistoryLog.h"

#include "app/downloads/PackagePaths.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "app/products/ShellServices.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/text/StringTokenizer.h"
#include "foundation/values/VData.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using VFoundation::SString;

namespace {

// One writer at a time in this process: a line goes out in one write, but a write interrupted
// by a signal could be continued by a second one, and no other line may come between.
std::mutex& HistoryWriteLock()
{
    static std::mutex lock;
    return lock;
}

int SystemOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

const HistoryLog::WriteCalls kSystemCalls = {SystemOpen, write, fdatasync, close};
std::atomic<const HistoryLog::WriteCalls*> g_writeCalls{&kSystemCalls};

std::string OneLineField(const SString& field)
{
    std::string text = field.Str();
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

// A line left without its newline (a write cut short by a crash) must not swallow the next one:
// the next line then starts on a line of its own.
bool EndsInsideALine(int fd, off_t size)
{
    char last = '\n';
    return size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

void ReportFailure(const SString& path, int error)
{
    ShellServices().WriteLogLine(VFoundation::FormatString("Could not add a line to the download history %s: %s",
                                                           path.c_str(), std::strerror(error)));
}

std::string MakeLine(const SString& description, const SString& folder, const SString& installerPath)
{
    return OneLineField(description) + "," + OneLineField(folder) + "," + OneLineField(installerPath) + "\n";
}

constexpr const char* kFinishedPrefix = ".finished-";

int64_t HistorySize(const SString& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : 0;
}

// True when the history holds `line` at `offset`, or after a newline put there to end a torn line.
bool HoldsLineAt(const SString& path, int64_t offset, const std::string& line)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string found(line.size() + 1, '\0');
    const ssize_t got = pread(fd, found.data(), found.size(), offset);
    close(fd);
    if (got <= 0)
        return false;
    found.resize(static_cast<size_t>(got));
    return found.compare(0, line.size(), line) == 0 || found == "\n" + line;
}

// kSynced: the line is on the disk before the call returns true, for a caller that removes what
// would otherwise write it again.
enum class Durability { kBuffered, kSynced };

bool AppendLine(const SString& path, const std::string& line, Durability durability)
{
    if (path.IsEmpty()) {
        ShellServices().WriteLogLine("No download history is kept: the shell names no history file");
        return false;
    }
    std::lock_guard<std::mutex> hold(HistoryWriteLock());
    const HistoryLog::WriteCalls& calls = *g_writeCalls.load();
    const SString parent = path.GetDirectory();
    if (!parent.IsEmpty() && !VFoundation::IsDirectory(parent))
        VFoundation::CreateDirectory(parent, 0777);                                         // through the umask
    const int fd = calls.open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666); // read: its last byte
    if (fd < 0) {
        ReportFailure(path, errno);
        return false;
    }
    // The engine runner may append to the same file from another process: one writer at a time,
    // so a line cut short below is taken back without touching anyone else's.
    flock(fd, LOCK_EX);
    struct stat info {};
    const bool sized = fstat(fd, &info) == 0;
    const std::string text = sized && EndsInsideALine(fd, info.st_size) ? "\n" + line : line;
    bool written =
        calls.WriteWhole(fd, text.data(), text.size()) && (durability == Durability::kBuffered || calls.sync(fd) == 0);
    int error = errno;
    // A full disk may take part of a line: it is taken back, so the file never holds half of one
    // and the next attempt writes it whole.
    if (!written && sized && ftruncate(fd, info.st_size) != 0)
        ShellServices().WriteLogLine("Could not take back a line cut short in the download history " +
                                     PackagePaths::Printable(path));
    // Once synced the line is on the disk, whatever closing says; before, a failed close may have
    // lost it.
    if (calls.close(fd) != 0 && written && durability == Durability::kBuffered) {
        written = false;
        error = errno;
    }
    if (!written)
        ReportFailure(path, error);
    return written;
}

} // namespace

bool HistoryLog::Append(const SString& path, const SString& description, const SString& folder,
                        const SString& installerPath)
{
    return AppendLine(path, MakeLine(description, folder, installerPath), Durability::kBuffered);
}

bool HistoryLog::AppendReplacingKeptCopy(const SString& path, const SString& description, const SString& folder,
                                         const SString& installerPath, const SString& keptPath)
{
    const std::string line = MakeLine(description, folder, installerPath);
    if (keptPath.IsEmpty())
        return AppendLine(path, line, Durability::kSynced);
    const UnfinishedDownloads kept(keptPath.GetDirectory());
    const SString note = SString(kFinishedPrefix) + keptPath.GetFileName();
    const std::string noteText = std::to_string(HistorySize(path)) + "\n" + line;
    if (!kept.Write(note, VFoundation::VData(noteText.data(), noteText.size()))) {
        // Without the note, the copy stays until the line is out: a crash then repeats the line
        // rather than losing the package, and a line not written brings the package back.
        if (!AppendLine(path, line, Durability::kSynced))
            return false;
        kept.Delete(keptPath.GetFileName());
        return true;
    }
    kept.Delete(keptPath.GetFileName());
    // A line not written leaves the note: the next start writes it.
    if (AppendLine(path, line, Durability::kSynced))
        kept.Delete(note);
    return true;
}

void HistoryLog::FinishInterrupted(const SString& path, const SString& keptFolder)
{
    const UnfinishedDownloads kept(keptFolder);
    auto listing = VFoundation::ListDirectory(keptFolder, nullptr, VFoundation::kSorted, VFoundation::kBareNames,
                                              VFoundation::kIncludeHidden, VFoundation::kNoFollowLinks);
    if (!listing)
        return;
    for (const auto& entry : listing->m_list) {
        if (!entry || entry->m_isDirectory || !entry->m_filename.StartsWith(kFinishedPrefix))
            continue;
        const SString note = entry->m_filename;
        kept.Delete(SString(note.Str().substr(std::strlen(kFinishedPrefix))));
        UnfinishedDownloads::SingleFileRecord record; // two lines: the history's size, the line
        if (UnfinishedDownloads::ReadSingleFile(keptFolder.WithPathComponent(note), record)) {
            const std::string line = record.location.Str() + "\n";
            const int64_t offset = std::strtoll(record.url.c_str(), nullptr, 10);
            if (!record.location.IsEmpty() && !HoldsLineAt(path, offset, line) &&
                !AppendLine(path, line, Durability::kSynced))
                continue; // the note stays for the next start
        }
        kept.Delete(note);
    }
}

void HistoryLog::SetWriteCalls(const WriteCalls* calls)
{
    std::lock_guard<std::mutex> hold(HistoryWriteLock());
    g_writeCalls.store(calls ? calls : &kSystemCalls);
}

bool HistoryLog::ParseLine(const SString& line, Entry& entry)
{
    std::vector<SString> pieces;
    VFoundation::StringTokenizer tokenizer(line, ',');
    SString piece;
    while (tokenizer.NextToken(piece))
        pieces.push_back(piece);
    if (pieces.empty())
        return false;
    entry = Entry();
    const size_t count = pieces.size();
    if (count <= 3) {
        entry.name = pieces[0];
        if (count > 1)
            entry.folder = pieces[1];
        if (count > 2)
            entry.installerPath = pieces[2];
    } else {
        entry.installerPath = pieces[count - 1];
        entry.folder = pieces[count - 2];
        entry.name = pieces[0];
        for (size_t i = 1; i + 2 < count; ++i)
            entry.name += "," + pieces[i];
    }
    entry.name.Trim(SString::kTrimBothEnds);
    entry.folder.Trim(SString::kTrimBothEnds);
    entry.installerPath.Trim(SString::kTrimBothEnds);
    return true;
}

std::vector<HistoryLog::Entry> HistoryLog::Read(const SString& path)
{
    std::vector<Entry> entries;
    std::ifstream stream;
    VFoundation::OpenInputFileStream(stream, path, std::ios::binary);
    if (!stream)
        return entries;
    // Only the newest part of a history grown too large is read, from its first whole line on.
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    const bool cut = size > static_cast<std::streamoff>(kMaxReadBytes);
    stream.seekg(cut ? size - static_cast<std::streamoff>(kMaxReadBytes) : 0, std::ios::beg);
    std::string text(static_cast<size_t>(cut ? kMaxReadBytes : size), '\0');
    stream.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(stream.gcount()));
    size_t start = 0;
    if (cut) {
        const size_t firstEnd = text.find('\n'); // the end of the line that was cut
        start = firstEnd == std::string::npos ? text.size() : firstEnd + 1;
    }
    while (start < text.size()) {
        const size_t found = text.find('\n', start);
        const size_t end = found == std::string::npos ? text.size() : found;
        Entry entry;
        if (end - start <= kMaxLineBytes && ParseLine(SString(text.substr(start, end - start)), entry))
            entries.push_back(std::move(entry));
        start = end + 1;
    }
    return entries;
}
