#include "app/downloads/HistoryLog.h"

#include "app/downloads/UnfinishedDownloads.h"
#include "app/products/ShellServices.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/text/StringTokenizer.h"
#include "foundation/values/VData.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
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

std::string OneLineField(const SString& field)
{
    std::string text = field.Str();
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    return text;
}

bool WriteWhole(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

// A line left without its newline (a write cut short by a crash) must not swallow the next one:
// the next line then starts on a line of its own.
bool EndsInsideALine(int fd)
{
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size == 0)
        return false;
    char last = '\n';
    return pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n';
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

bool AppendLine(const SString& path, const std::string& line)
{
    if (path.IsEmpty()) {
        ShellServices().WriteLogLine("No download history is kept: the shell names no history file");
        return false;
    }
    std::lock_guard<std::mutex> hold(HistoryWriteLock());
    const SString parent = path.GetDirectory();
    if (!parent.IsEmpty() && !VFoundation::IsDirectory(parent))
        VFoundation::CreateDirectory(parent, 0777);                                   // through the umask
    const int fd = open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666); // read: its last byte
    if (fd < 0) {
        ReportFailure(path, errno);
        return false;
    }
    bool written = WriteWhole(fd, EndsInsideALine(fd) ? "\n" + line : line);
    const int writeError = errno;
    if (close(fd) != 0 && written) {
        written = false;
        ReportFailure(path, errno);
    } else if (!written) {
        ReportFailure(path, writeError);
    }
    return written;
}

} // namespace

bool HistoryLog::Append(const SString& path, const SString& description, const SString& folder,
                        const SString& installerPath)
{
    return AppendLine(path, MakeLine(description, folder, installerPath));
}

bool HistoryLog::AppendReplacingKeptCopy(const SString& path, const SString& description, const SString& folder,
                                         const SString& installerPath, const SString& keptPath)
{
    const std::string line = MakeLine(description, folder, installerPath);
    if (keptPath.IsEmpty())
        return AppendLine(path, line);
    const UnfinishedDownloads kept(keptPath.GetDirectory());
    const SString note = SString(kFinishedPrefix) + keptPath.GetFileName();
    const std::string noteText = std::to_string(HistorySize(path)) + "\n" + line;
    if (!kept.Write(note, VFoundation::VData(noteText.data(), noteText.size()))) {
        // Without the note, the copy stays until the line is out: a crash then repeats the line
        // rather than losing the package.
        const bool written = AppendLine(path, line);
        kept.Delete(keptPath.GetFileName());
        return written;
    }
    kept.Delete(keptPath.GetFileName());
    const bool written = AppendLine(path, line);
    kept.Delete(note);
    return written;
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
            if (!record.location.IsEmpty() && !HoldsLineAt(path, offset, line))
                AppendLine(path, line);
        }
        kept.Delete(note);
    }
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
