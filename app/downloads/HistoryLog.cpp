#include "app/downloads/HistoryLog.h"

#include "app/products/ShellServices.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/text/StringTokenizer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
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

void ReportFailure(const SString& path, int error)
{
    ShellServices().WriteLogLine(VFoundation::FormatString("Could not add a line to the download history %s: %s",
                                                           path.c_str(), std::strerror(error)));
}

} // namespace

bool HistoryLog::Append(const SString& path, const SString& description, const SString& folder,
                        const SString& installerPath)
{
    const std::string line =
        OneLineField(description) + "," + OneLineField(folder) + "," + OneLineField(installerPath) + "\n";
    if (path.IsEmpty()) {
        ShellServices().WriteLogLine("No download history is kept: the shell names no history file");
        return false;
    }
    std::lock_guard<std::mutex> hold(HistoryWriteLock());
    const SString parent = path.GetDirectory();
    if (!parent.IsEmpty() && !VFoundation::IsDirectory(parent))
        VFoundation::CreateDirectory(parent, 0777); // through the umask
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        ReportFailure(path, errno);
        return false;
    }
    bool written = WriteWhole(fd, line);
    const int writeError = errno;
    if (close(fd) != 0 && written) {
        written = false;
        ReportFailure(path, errno);
    } else if (!written) {
        ReportFailure(path, writeError);
    }
    return written;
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
    std::string line;
    while (std::getline(stream, line)) {
        Entry entry;
        if (ParseLine(SString(line), entry))
            entries.push_back(std::move(entry));
    }
    return entries;
}
