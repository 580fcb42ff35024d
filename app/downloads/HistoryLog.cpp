#include "app/downloads/HistoryLog.h"

#include "app/downloads/PackagePaths.h"
#include "app/downloads/UnfinishedDownloads.h"
#include "app/products/ShellServices.h"
#include "foundation/files/FileWriting.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/values/VData.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using VFoundation::ReadAt;
using VFoundation::SString;

namespace {

// One writer at a time in this process: a line goes out in one write, but a write interrupted
// by a signal could be continued by a second one, and no other line may come between.
std::mutex& HistoryWriteLock()
{
    static std::mutex lock;
    return lock;
}

const HistoryLog::WriteCalls kSystemCalls = {VFoundation::SystemOpen, write, fdatasync, close};
std::atomic<const HistoryLog::WriteCalls*> g_writeCalls{&kSystemCalls};

// White space the reader trims from the ends of a field, but for the line breaks, which are
// always escaped.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// The letter that escapes a blank at the end of a field, and the blank a letter stands for there.
char BlankLetter(char blank) { return blank == ' ' ? 's' : blank == '\t' ? 't' : blank == '\v' ? 'v' : 'f'; }
char BlankOf(char letter)
{
    switch (letter) {
    case 's': return ' ';
    case 't': return '\t';
    case 'v': return '\v';
    case 'f': return '\f';
    default: return '\0';
    }
}

// The mark at the start of a line whose escapes are all meant: a line that could be read the way
// older versions wrote it (see ParseLine) carries it.
constexpr std::string_view kEscapedLineMark = "\\:";

// What ends a line that says what it records: a last field left empty, which every reader drops,
// after a tab for a package, which every reader trims from the installer path as a blank at a
// field's end. No field written escaped ends in either: a field's blanks at its ends and its
// commas are escaped where the line would not read back otherwise.
constexpr std::string_view kSingleFileMark = ",";
constexpr std::string_view kPackageMark = "\t,";

std::string_view MarkOf(HistoryLog::Kind kind)
{
    switch (kind) {
    case HistoryLog::Kind::kSingleFile: return kSingleFileMark;
    case HistoryLog::Kind::kPackage: return kPackageMark;
    case HistoryLog::Kind::kUnsaid: break;
    }
    return {};
}

// The kind the line ends with, taken off it. A final comma after an odd run of backslashes is a
// field's own, escaped. A line of an older version that ends in a comma ends in an empty field,
// which its own readers dropped too: it reads as it did, as a single file's.
HistoryLog::Kind TakeKind(std::string_view& line)
{
    if (line.ends_with(kPackageMark)) {
        line.remove_suffix(kPackageMark.size());
        return HistoryLog::Kind::kPackage;
    }
    if (!line.ends_with(kSingleFileMark))
        return HistoryLog::Kind::kUnsaid;
    size_t backslashes = 0;
    for (size_t at = line.size() - 1; at > 0 && line[at - 1] == '\\'; --at)
        ++backslashes;
    if (backslashes % 2 != 0)
        return HistoryLog::Kind::kUnsaid;
    line.remove_suffix(kSingleFileMark.size());
    return HistoryLog::Kind::kSingleFile;
}

// A field as the line holds it. The escape character and line breaks are always escaped, so the
// line stays one line, and so are the blanks at its ends, which the reader would trim; commas
// only when asked (see MakeLine).
std::string EscapeField(const std::string& text, bool commas)
{
    size_t leading = 0;
    while (leading < text.size() && IsBlank(text[leading]))
        ++leading;
    size_t trailing = text.size();
    while (trailing > leading && IsBlank(text[trailing - 1]))
        --trailing;
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i < leading || i >= trailing) {
            escaped += '\\';
            escaped += BlankLetter(c);
            continue;
        }
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case ',': escaped += commas ? "\\," : ","; break;
        default: escaped += c; break;
        }
    }
    return escaped;
}

// One field read back: its text, and whether it holds a backslash that no escape of ours begins
// (only older versions, which escaped nothing, wrote one).
struct Field {
    std::string text;
    bool foreign = false;
};

// Undoes EscapeField. A blank's escape counts only in the run of them at either end of the field,
// where EscapeField puts them. A backslash before any other character stays as it stands.
Field UnescapeField(std::string_view text)
{
    const auto blankEscapeAt = [&](size_t i) {
        return i + 1 < text.size() && text[i] == '\\' && BlankOf(text[i + 1]) != '\0';
    };
    size_t leadingEnd = 0;
    while (blankEscapeAt(leadingEnd))
        leadingEnd += 2;
    // Where the trailing run of escaped blanks starts: after the last piece that is not one.
    size_t trailingStart = leadingEnd;
    for (size_t i = leadingEnd; i < text.size();) {
        const bool escape = text[i] == '\\' && i + 1 < text.size();
        if (!blankEscapeAt(i))
            trailingStart = i + (escape ? 2 : 1);
        i += escape ? 2 : 1;
    }
    Field field;
    field.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] != '\\') {
            field.text += text[i];
            continue;
        }
        const bool atAnEnd = i < leadingEnd || i >= trailingStart;
        if (next == '\\' || next == ',' || next == 'n' || next == 'r')
            field.text += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
        else if (atAnEnd && BlankOf(next) != '\0')
            field.text += BlankOf(next);
        else {
            field.foreign = true;
            field.text += text[i];
            continue;
        }
        ++i;
    }
    return field;
}

// Whether a reading takes the backslashes as escapes or, as older versions did, as they stand.
enum class Reading { kEscaped, kPlain };

// The pieces between the commas, counted as the tokenizer of older versions counted them: an
// empty piece between two commas counts, none follows a final comma. Read escaped, a comma after
// a backslash splits nothing.
std::vector<std::string_view> SplitAtCommas(std::string_view line, Reading reading)
{
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && reading == Reading::kEscaped) {
            ++i;
        } else if (line[i] == ',') {
            pieces.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < line.size())
        pieces.push_back(line.substr(start));
    return pieces;
}

// Pieces [first, end) with the commas between them, trimmed and, read escaped, unescaped.
Field JoinedField(const std::vector<std::string_view>& pieces, size_t first, size_t end, Reading reading)
{
    const char* begin = pieces[first].data();
    const std::string_view raw(begin, static_cast<size_t>(pieces[end - 1].data() + pieces[end - 1].size() - begin));
    std::string trimmed = SString(std::string(raw)).Trimmed(SString::kTrimBothEnds).Str();
    return reading == Reading::kEscaped ? UnescapeField(trimmed) : Field{std::move(trimmed), false};
}

// The engine writes the installer as the package folder itself or a path inside it.
bool LiesInside(const SString& installer, const SString& folder)
{
    const std::string& path = installer.Str();
    const std::string& inside = folder.Str();
    if (inside.empty() || path.compare(0, inside.size(), inside) != 0)
        return false;
    return path.size() == inside.size() || inside.back() == '/' || path[inside.size()] == '/';
}

struct ReadEntry {
    HistoryLog::Entry entry;
    bool foreign = false;
};

// The name is pieces [0, folderStart), the folder [folderStart, installerStart), the installer
// path the rest.
ReadEntry SplitEntry(const std::vector<std::string_view>& pieces, size_t folderStart, size_t installerStart,
                     Reading reading)
{
    const Field name = JoinedField(pieces, 0, folderStart, reading);
    const Field folder = JoinedField(pieces, folderStart, installerStart, reading);
    const Field installer = JoinedField(pieces, installerStart, pieces.size(), reading);
    return {{SString(name.text), SString(folder.text), SString(installer.text)},
            name.foreign || folder.foreign || installer.foreign};
}

// One reading of a line of at least one piece.
ReadEntry ReadPieces(const std::vector<std::string_view>& pieces, Reading reading)
{
    const size_t count = pieces.size();
    if (count <= 3) {
        // The name, then the folder, then the installer path, as many as there are.
        Field fields[3];
        for (size_t i = 0; i < count; ++i)
            fields[i] = JoinedField(pieces, i, i + 1, reading);
        return {{SString(fields[0].text), SString(fields[1].text), SString(fields[2].text)},
                fields[0].foreign || fields[1].foreign || fields[2].foreign};
    }
    // Commas in the folder: the installer path starts with the folder, which settles where the
    // folder ends. The search starts with the last two commas, where older versions put the split.
    if (count <= HistoryLog::kMaxSplitPieces) {
        for (size_t installerStart = count - 1; installerStart >= 2; --installerStart) {
            for (size_t folderStart = installerStart - 1; folderStart >= 1; --folderStart) {
                ReadEntry read = SplitEntry(pieces, folderStart, installerStart, reading);
                if (LiesInside(read.entry.installerPath, read.entry.folder))
                    return read;
            }
        }
    }
    // A description may hold commas: the last piece is the installer path, the one before it the folder.
    return SplitEntry(pieces, count - 2, count - 1, reading);
}

bool IsWhole(const HistoryLog::Entry& entry) { return LiesInside(entry.installerPath, entry.folder); }

bool HoldsLineBreak(const SString& text) { return text.Str().find_first_of("\r\n") != std::string::npos; }

bool SameEntry(const HistoryLog::Entry& a, const HistoryLog::Entry& b)
{
    return a.name == b.name && a.folder == b.folder && a.installerPath == b.installerPath;
}

// A line left without its newline (a write cut short by a crash) must not swallow the next one:
// the next line then starts on a line of its own.
bool EndsInsideALine(int fd, off_t size)
{
    char last = '\n';
    return size > 0 && pread(fd, &last, 1, size - 1) == 1 && last != '\n';
}

void ReportFailure(const SString& path, const std::string& why)
{
    ShellServices().WriteLogLine(
        VFoundation::FormatString("Could not add a line to the download history %s: %s", path.c_str(), why.c_str()));
}

void ReportFailure(const SString& path, int error) { ReportFailure(path, std::strerror(error)); }

constexpr const char* kFinishedPrefix = ".finished-";

// The history is read only as it is written (OpenOwnFile): the user's own plain file with a
// single name, never through a link and never waiting on a pipe in its place, which would hold
// up the History dialog or the start. -1 when it is missing (`missing` set) or refused; a refusal
// is logged with why, and the caller goes on as with an empty history.
int OpenToRead(const SString& path, bool& missing)
{
    std::string why;
    const int fd = VFoundation::OpenOwnFile(path.c_str(), O_RDONLY, 0, &why);
    missing = fd < 0 && errno == ENOENT;
    if (fd < 0 && !missing)
        ShellServices().WriteLogLine(
            VFoundation::FormatString("Could not read the download history %s: %s", path.c_str(), why.c_str()));
    return fd;
}

int64_t HistorySize(const SString& path)
{
    const int fd = VFoundation::OpenOwnFile(path.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return 0;
    struct stat info {};
    const bool sized = fstat(fd, &info) == 0;
    close(fd);
    return sized ? static_cast<int64_t>(info.st_size) : 0;
}

enum class LineFound { kYes, kNo, kHistoryUnreadable };

// Whether the history holds `line` at `offset`, or after a newline put there to end a torn line.
LineFound FindLineAt(const SString& path, int64_t offset, const std::string& line)
{
    bool missing = false;
    const int fd = OpenToRead(path, missing);
    if (fd < 0)
        return missing ? LineFound::kNo : LineFound::kHistoryUnreadable;
    const std::string found = ReadAt(fd, static_cast<off_t>(offset), line.size() + 1);
    close(fd);
    return !found.empty() && (found.compare(0, line.size(), line) == 0 || found == "\n" + line) ? LineFound::kYes
                                                                                                : LineFound::kNo;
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
    // The lines name the user's folders and packages: for the user's eyes only.
    if (!parent.IsEmpty() && !VFoundation::IsDirectory(parent))
        VFoundation::CreateDirectory(parent, 0700);
    // Read too: its last byte. Only the user's own plain file with a single name: not through a
    // link or into a hard link's other file, whose mode would be changed below, nor into a pipe.
    std::string why;
    const int fd = VFoundation::OpenOwnFile(path.c_str(), O_RDWR | O_APPEND | O_CREAT, 0600, &why, calls.open);
    if (fd < 0) {
        ReportFailure(path, why);
        return false;
    }
    // The engine runner may append to the same file from another process: one writer at a time,
    // so a line cut short below is taken back without touching anyone else's.
    flock(fd, LOCK_EX);
    struct stat info {};
    const bool sized = fstat(fd, &info) == 0;
    if (sized && (info.st_mode & 077) != 0)
        fchmod(fd, info.st_mode & 0700);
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
                        const SString& installerPath, Kind kind)
{
    return AppendLine(path, MakeLine(description, folder, installerPath, kind), Durability::kBuffered);
}

bool HistoryLog::AppendReplacingKeptCopy(const SString& path, const SString& description, const SString& folder,
                                         const SString& installerPath, Kind kind, const SString& keptPath)
{
    const std::string line = MakeLine(description, folder, installerPath, kind);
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
            const LineFound found = record.location.IsEmpty() ? LineFound::kYes : FindLineAt(path, offset, line);
            // The note stays for a start that finds the history, or that can write the line.
            if (found == LineFound::kHistoryUnreadable ||
                (found == LineFound::kNo && !AppendLine(path, line, Durability::kSynced)))
                continue;
        }
        kept.Delete(note);
    }
}

void HistoryLog::SetWriteCalls(const WriteCalls* calls)
{
    std::lock_guard<std::mutex> hold(HistoryWriteLock());
    g_writeCalls.store(calls ? calls : &kSystemCalls);
}

namespace {

// The line of the fields as they are, however long. Commas stay as they are when the line reads
// back the same with them: it then stays as older versions wrote and read it. Where no unmarked
// line reads back (a line break in a folder, which reads as an older line's backslash), the line
// is marked as escaped. Its kind ends it.
std::string WholeLine(const SString& description, const SString& folder, const SString& installerPath,
                      HistoryLog::Kind kind)
{
    const std::string end = std::string(MarkOf(kind)) + "\n";
    const auto join = [&](bool commas) {
        return EscapeField(description.Str(), commas) + "," + EscapeField(folder.Str(), commas) + "," +
               EscapeField(installerPath.Str(), commas);
    };
    const HistoryLog::Entry fields{description, folder, installerPath};
    const std::string escaped = join(true);
    for (const std::string& line : {join(false), escaped}) {
        HistoryLog::Entry read;
        if (HistoryLog::ParseLine(SString(line), read) && SameEntry(read, fields))
            return line + end;
    }
    return std::string(kEscapedLineMark) + escaped + end;
}

// The first `count` bytes of text at most, ending on a whole UTF-8 character.
std::string StartOf(const std::string& text, size_t count)
{
    if (count >= text.size())
        return text;
    while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80)
        --count;
    return text.substr(0, count);
}

// Ends a description shortened to keep its line readable.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

} // namespace

std::string HistoryLog::MakeLine(const SString& description, const SString& folder, const SString& installerPath,
                                 Kind kind)
{
    std::string line = WholeLine(description, folder, installerPath, kind);
    // A line longer than a read takes would be written yet never shown: the description gives
    // way, a little more each time, while the paths, which Run and Reveal need, stay whole.
    const std::string& text = description.Str();
    size_t kept = text.size();
    while (line.size() - 1 > kMaxLineBytes && kept > 0) {
        const size_t over = line.size() - 1 - kMaxLineBytes + kEllipsis.size();
        kept -= std::min(kept, over);
        const std::string start = StartOf(text, kept);
        kept = start.size();
        line = WholeLine(SString(start + std::string(kEllipsis)), folder, installerPath, kind);
    }
    return line;
}

bool HistoryLog::ParseLine(const SString& line, Entry& entry)
{
    std::string_view text = line.Str();
    const Kind kind = TakeKind(text);
    const bool marked = text.substr(0, kEscapedLineMark.size()) == kEscapedLineMark;
    if (marked)
        text.remove_prefix(kEscapedLineMark.size());
    const std::vector<std::string_view> escapedPieces = SplitAtCommas(text, Reading::kEscaped);
    if (escapedPieces.empty())
        return false;
    const ReadEntry escaped = ReadPieces(escapedPieces, Reading::kEscaped);
    if (marked || text.find('\\') == std::string_view::npos) {
        entry = escaped.entry;
        entry.kind = kind;
        return true;
    }
    // Older versions escaped nothing: a backslash of theirs stands for itself. Their line is read
    // as they wrote it where no escape of ours reads it, or where it reads whole that way and
    // the escapes break it: an installer outside its folder, or a line break in a path (where
    // a line of ours holds one, it is marked).
    const ReadEntry plain = ReadPieces(SplitAtCommas(text, Reading::kPlain), Reading::kPlain);
    const bool escapesBreakIt =
        !IsWhole(escaped.entry) || HoldsLineBreak(escaped.entry.folder) || HoldsLineBreak(escaped.entry.installerPath);
    entry = escaped.foreign || (IsWhole(plain.entry) && escapesBreakIt) ? plain.entry : escaped.entry;
    entry.kind = kind;
    return true;
}

std::vector<HistoryLog::Entry> HistoryLog::Read(const SString& path)
{
    std::vector<Entry> entries;
    bool missing = false;
    const int fd = OpenToRead(path, missing);
    if (fd < 0)
        return entries;
    // Only the newest part of a history grown too large is read, from its first whole line on.
    struct stat info {};
    const off_t size = fstat(fd, &info) == 0 ? info.st_size : 0;
    const bool cut = size > static_cast<off_t>(kMaxReadBytes);
    const std::string text =
        ReadAt(fd, cut ? size - static_cast<off_t>(kMaxReadBytes) : 0, cut ? kMaxReadBytes : static_cast<size_t>(size));
    close(fd);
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
