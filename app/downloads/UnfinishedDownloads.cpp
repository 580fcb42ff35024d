/*
 * Keeps a folder of small files about downloads not yet finished, so that a later start can take
 * them up again. MakeFileName turns a package name into a file name, and Write and WritePlace
 * store bytes under it by way of WriteAside, which fills a temporary file, syncs it, renames it
 * and syncs the folder. List, ReadSingleFile and ReadPlace bring the content back and refuse what
 * is too large or malformed. RemoveLeftovers and RemoveUnclaimedPlaces clear what an interrupted
 * write or a departed package leaves behind. The table of write calls is shared by all instances.
 */
#include "app/downloads/UnfinishedDownloads.h"

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/DownloadFolderRule.h"
#include "app/downloads/RecordFields.h"
#include "foundation/files/FileWriting.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/values/VData.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

using VFoundation::SString;

namespace {

// Temporary files start with a dot, so a restore never takes one for a package.
constexpr const char* kTemporaryPrefix = ".pending-";

// Takes an unsigned char because, where char is signed, the bytes of non-ASCII UTF-8 text are
// negative and would all pass as below 0x20.
bool IsUnsafeFileNameByte(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\'; }

bool IsUtf8Continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The steps build on each other: bytes are replaced one for one, so the length stays as it was
// until the cut, and the test for an empty name comes last because the cut too can leave nothing.
std::string SafeBaseName(const SString& packageName)
{
    std::string name = packageName.Str();
    for (char& c : name)
        if (IsUnsafeFileNameByte(static_cast<unsigned char>(c)))
            c = '_';
    if (!name.empty() && name.front() == '.')
        name.front() = '_';
    if (name.size() > UnfinishedDownloads::kMaxNameBytes) {
        size_t cut = UnfinishedDownloads::kMaxNameBytes;
        // name[cut] is the first byte to be dropped; while it is a continuation byte, the
        // character it belongs to began earlier and would be split. With 199 ASCII bytes followed
        // by a two-byte character, cut goes from 200 to 199 and the whole character is dropped.
        while (cut > 0 && IsUtf8Continuation(static_cast<unsigned char>(name[cut])))
            --cut;
        name.resize(cut);
    }
    return name.empty() ? std::string("Download") : name;
}

// open is variadic, so it needs this wrapper of fixed parameters to stand in the table beside
// write, fsync and close.
int SystemOpen(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }

const DiskWriteCalls kSystemCalls = {SystemOpen, write, fsync, close};
// Atomic, so that the table can be exchanged while another thread loads it. Write loads it once
// and passes that table on, so one write never opens with one table and closes with another.
std::atomic<const DiskWriteCalls*> g_writeCalls{&kSystemCalls};

// The tags of the record's lines after its first.
constexpr const char* kAddedTag = "added";
constexpr const char* kHeldTag = "held";
constexpr const char* kArrivedTag = "arrived";
constexpr const char* kRefusedTag = "refused";

// A count written by PlaceRecord: decimal digits alone, within the type.
template <typename Number>
bool ReadCount(std::string_view text, Number& number)
{
    // Success alone is not enough: "12x" parses as 12 but stops short of the end, so it is
    // refused. A value too large for the type comes back as an error, and the test for '-' matters
    // for signed types such as an arrival's length, where "-5" would otherwise parse.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() && text.front() != '-';
}

// A single-file record of one line of fields (SingleFileText): three, and nothing after them.
bool ReadSingleFileFields(const std::string& text, size_t lineEnd, UnfinishedDownloads::SingleFileRecord& record)
{
    const std::vector<std::string> fields = SplitRecordFields(text.substr(0, lineEnd));
    // One line break may end the line, but nothing may follow it: with lineEnd 5, a text of 5 or 6
    // bytes passes and one of 7 is refused. The record is assigned only after this test, so a
    // refused one leaves it untouched.
    if (fields.size() != 3 || lineEnd + 1 < text.size())
        return false;
    record.url = SString(fields[0]);
    record.location = SString(fields[1]);
    record.name = SString(fields[2]);
    return true;
}

// One line of a place's record after its first; false when it is damaged. A tag of a later
// version is skipped.
bool ReadPlaceLine(std::string_view line, UnfinishedDownloads::Place& place)
{
    if (line.empty())
        return true;
    // Only the first tab separates the tag, so the words of a refusal may hold tabs themselves. A
    // line without a tab is all tag with empty fields: "held" alone is then damaged, as an empty
    // count does not parse, while "refused" alone reads as no refusal.
    const size_t tagEnd = line.find('\t');
    const std::string_view tag = line.substr(0, tagEnd);
    const std::string_view fields = tagEnd == std::string_view::npos ? std::string_view() : line.substr(tagEnd + 1);
    if (tag == kHeldTag)
        return ReadCount(fields, place.bytesHeld);
    if (tag == kAddedTag)
        return ReadCount(fields, place.order);
    if (tag == kRefusedTag) {
        place.refusal = SString(std::string(fields));
        return true;
    }
    if (tag != kArrivedTag)
        return true;
    // One line a file: a record of more was not written here, and is not made into objects.
    if (place.arrived.size() >= DownloadDescriptor::kMaxEntries)
        return false;
    // For "arrived", tab, "1024", tab, "data/a.bin", fields begins at "1024", lengthEnd is 4 and
    // the path is all that follows, further tabs included. A missing second tab, a bad length or
    // an empty path makes the line damaged.
    const size_t lengthEnd = fields.find('\t');
    UnfinishedDownloads::ArrivedFile file;
    if (lengthEnd == std::string_view::npos || !ReadCount(fields.substr(0, lengthEnd), file.length) ||
        lengthEnd + 1 == fields.size())
        return false;
    file.path = std::string(fields.substr(lengthEnd + 1));
    place.arrived.push_back(std::move(file));
    return true;
}

} // namespace

UnfinishedDownloads::UnfinishedDownloads(SString folder) : m_folder(std::move(folder)) {}

SString UnfinishedDownloads::PathOf(const SString& fileName) const { return m_folder.WithPathComponent(fileName); }

// `taken` holds whole file names with their extension, compared byte for byte: with "Kit.partdl"
// in it, "Kit" gives "Kit 2.partdl". The result is not added to it, so a caller naming several
// packages must do that between calls. The number and extension come on top of kMaxNameBytes.
SString UnfinishedDownloads::MakeFileName(const SString& packageName, const char* extension,
                                          const std::set<std::string>& taken)
{
    const std::string base = SafeBaseName(packageName);
    std::string candidate = base + "." + extension;
    for (int number = 2; taken.count(candidate) != 0; ++number)
        candidate = base + " " + std::to_string(number) + "." + extension;
    return SString(candidate);
}

bool UnfinishedDownloads::Write(const SString& fileName, const VFoundation::VData& bytes) const
{
    // An empty file name would make the path that of the folder itself, and an empty folder would
    // leave the file with no definite place.
    if (m_folder.IsEmpty() || fileName.IsEmpty())
        return false;
    if (!VFoundation::IsDirectory(m_folder) &&
        !VFoundation::CreateDirectory(m_folder, VFoundation::kUsersAloneFolderMode))
        return false;
    const DiskWriteCalls& calls = *g_writeCalls.load();
    // Opened first, so that a folder that cannot be synced changes nothing.
    const int folderFd = calls.open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folderFd < 0)
        return false;
    const bool written = WriteAside(calls, folderFd, fileName, bytes);
    calls.close(folderFd);
    return written;
}

bool UnfinishedDownloads::WriteAside(const DiskWriteCalls& calls, int folderFd, const SString& fileName,
                                     const VFoundation::VData& bytes) const
{
    // Receives the path of the temporary file, which the rename and the unlink below need. It lies
    // in the same folder as its target, because rename cannot move a file from one file system to
    // another.
    std::string aside;
    // A fresh name of the temporary form: never an existing file, never a link planted there.
    const int fd =
        VFoundation::CreateUniquelyNamed(PathOf(SString(kTemporaryPrefix)).Str(), aside, [&calls](const char* name) {
            return calls.open(name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
    if (fd < 0)
        return false;
    // Synced before the rename: renamed first, a power cut could leave the new name on an empty
    // file, and the unfinished download would be lost with the ticket it replaced.
    const bool written = calls.WriteWhole(fd, bytes.GetData(), bytes.GetLength()) && calls.sync(fd) == 0;
    // Closed whether or not the write succeeded, so the descriptor is not leaked; a failing close
    // counts as a failed write, since some file systems report a write error only then.
    const bool closed = calls.close(fd) == 0;
    // The rename is tried only once the bytes are written, synced and closed. On any failure up to
    // here the file already kept under this name is untouched, and only the temporary one is
    // removed.
    if (!written || !closed || std::rename(aside.c_str(), PathOf(fileName).c_str()) != 0) {
        unlink(aside.c_str());
        return false;
    }
    // The new name is on the disk only once the folder is: until then a power cut may leave the
    // file under its temporary name, which the next start removes, and the package it kept is lost
    // while what it had fetched stays in its folder. Its caller acts on the file only from here on.
    return calls.sync(folderFd) == 0;
}

void UnfinishedDownloads::SetWriteCalls(const DiskWriteCalls* calls)
{
    // Only the pointer is kept, so the caller's table must live until another is set and no write
    // is still using it.
    g_writeCalls.store(calls ? calls : &kSystemCalls);
}

bool UnfinishedDownloads::Exists(const SString& fileName) const
{
    bool isFolder = false;
    return VFoundation::FileExists(PathOf(fileName), &isFolder) && !isFolder;
}

void UnfinishedDownloads::Delete(const SString& fileName) const { VFoundation::DeleteFile(PathOf(fileName), false); }

void UnfinishedDownloads::Discard(const SString& fileName) const { DiscardPath(PathOf(fileName)); }

void UnfinishedDownloads::DiscardPath(const SString& path)
{
    if (!VFoundation::MoveToTrash(path))
        VFoundation::DeleteFile(path, false);
}

std::vector<SString> UnfinishedDownloads::List(const char* extension) const
{
    std::vector<SString> paths;
    // Asks for full paths, so m_filename here is ready to return and must not go through PathOf
    // again, unlike the bare names in RemoveLeftovers.
    auto listing = VFoundation::ListDirectory(m_folder, extension, VFoundation::kSorted, VFoundation::kFullPaths,
                                              VFoundation::kSkipHidden, VFoundation::kNoFollowLinks);
    if (!listing)
        return paths;
    for (const auto& entry : listing->m_list)
        if (entry && !entry->m_isDirectory)
            paths.push_back(entry->m_filename);
    return paths;
}

SString UnfinishedDownloads::SingleFileText(const SingleFileRecord& record)
{
    return SString(JoinRecordFields({record.url.Str(), record.location.Str(), record.name.Str()}) + "\n");
}

bool UnfinishedDownloads::ReadSingleFile(const SString& path, SingleFileRecord& record)
{
    // The size is looked at first so that a huge file is never loaded, and again on the loaded
    // bytes, as the file may have changed in between.
    if (VFoundation::GetFileSize(path) > static_cast<int64_t>(kMaxRecordBytes))
        return false;
    auto data = VFoundation::LoadFile(path.c_str());
    if (!data || data->GetLength() > kMaxRecordBytes)
        return false;
    const std::string text(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
    const size_t firstEnd = std::min(text.find('\n'), text.size());
    // A tab on the first line tells the one-line form from the three plain lines. With no tab in
    // the text, find gives npos, which is never below firstEnd.
    if (text.find('\t') < firstEnd)
        return ReadSingleFileFields(text, firstEnd, record);
    SString* fields[] = {&record.url, &record.location, &record.name};
    size_t start = 0;
    for (SString* field : fields) {
        if (start > text.size()) {
            field->Clear();
            continue;
        }
        const size_t end = text.find('\n', start);
        *field = SString(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        // One past the size marks the text as used up, since a start equal to the size is still a
        // valid empty last line. For "u", line break, "loc" (5 bytes), start goes 0, 2, 6, so the
        // third field is cleared.
        start = end == std::string::npos ? text.size() + 1 : end + 1;
    }
    return true;
}

void UnfinishedDownloads::RemoveLeftovers() const
{
    // Hidden entries must be included, as the temporary prefix begins with a dot. Run this only
    // while no Write is under way on the folder: it would delete that write's temporary file and
    // the rename would fail.
    auto listing = VFoundation::ListDirectory(m_folder, nullptr, VFoundation::kUnsorted, VFoundation::kBareNames,
                                              VFoundation::kIncludeHidden, VFoundation::kNoFollowLinks);
    if (!listing)
        return;
    for (const auto& entry : listing->m_list)
        if (entry && !entry->m_isDirectory && entry->m_filename.StartsWith(kTemporaryPrefix))
            VFoundation::DeleteFile(PathOf(entry->m_filename), false);
}

bool UnfinishedDownloads::WritePlace(const SString& fileName, const Place& place) const
{
    const SString record = PlaceRecord(place);
    return Write(fileName + kPlaceSuffix, VFoundation::VData(record.c_str(), record.Length()));
}

SString UnfinishedDownloads::PlaceRecord(const Place& place)
{
    std::string record = DriveRecord(place.location, place.drive).Str() + "\n";
    // An unknown order is left out rather than written as 0; ReadPlace sets 0 before it reads the
    // lines, so both read back alike.
    if (place.order != 0)
        record += std::string(kAddedTag) + "\t" + std::to_string(place.order) + "\n";
    record += std::string(kHeldTag) + "\t" + std::to_string(place.bytesHeld) + "\n";
    // Pointers are sorted because the place is const, and this spares copying the paths; they stay
    // valid as place.arrived does not change meanwhile.
    std::vector<const ArrivedFile*> arrived;
    for (const ArrivedFile& file : place.arrived)
        arrived.push_back(&file);
    std::sort(arrived.begin(), arrived.end(),
              [](const ArrivedFile* a, const ArrivedFile* b) { return a->path < b->path; });
    for (const ArrivedFile* file : arrived)
        record += std::string(kArrivedTag) + "\t" + std::to_string(file->length) + "\t" + file->path + "\n";
    if (!place.refusal.IsEmpty()) {
        // The words name folders as the log shows them; a line break would end the line early.
        std::string words = place.refusal.Str();
        for (char& c : words)
            if (c == '\n' || c == '\r')
                c = ' ';
        record += std::string(kRefusedTag) + "\t" + words + "\n";
    }
    return SString(record);
}

// When this returns false, `place` may already be partly filled, so its content counts only after
// true. One damaged line refuses the whole record.
bool UnfinishedDownloads::ReadPlace(const SString& fileName, Place& place) const
{
    const SString path = PathOf(fileName + kPlaceSuffix);
    if (VFoundation::GetFileSize(path) > static_cast<int64_t>(kMaxPlaceBytes))
        return false;
    auto data = VFoundation::LoadFile(path.c_str());
    if (!data || data->GetLength() > kMaxPlaceBytes)
        return false;
    const std::string_view text(reinterpret_cast<const char*>(data->GetData()), data->GetLength());
    const size_t firstEnd = std::min(text.find('\n'), text.size());
    if (firstEnd > kMaxRecordBytes ||
        !ReadDriveRecord(SString(std::string(text.substr(0, firstEnd))), place.location, place.drive) ||
        place.location.IsEmpty())
        return false;
    // Cleared first because lines may be absent from a record and arrivals are appended: a Place
    // used before would otherwise keep its old values.
    place.bytesHeld = 0;
    place.order = 0;
    place.arrived.clear();
    place.refusal.Clear();
    // With no line break after the first line, firstEnd is the size of the text and start lies
    // beyond it, so the loop does not run and the cleared values stand.
    for (size_t start = firstEnd + 1; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (!ReadPlaceLine(text.substr(start, end - start), place))
            return false;
        start = end + 1;
    }
    return true;
}

bool UnfinishedDownloads::HasPlace(const SString& fileName) const { return Exists(fileName + kPlaceSuffix); }

void UnfinishedDownloads::DeletePlace(const SString& fileName) const { Delete(fileName + kPlaceSuffix); }

void UnfinishedDownloads::RemoveUnclaimedPlaces() const
{
    const std::string suffix = kPlaceSuffix;
    // List takes an extension without its dot, so the pointer skips the first character of
    // ".location".
    for (const SString& path : List(suffix.c_str() + 1)) {
        const std::string& text = path.Str();
        // Cutting the suffix gives the kept file's path: "Kit.partdl.location" belongs to
        // "Kit.partdl". Since a record is written before its kept file, this must not run between
        // those two writes, or it would delete the new record.
        if (!VFoundation::FileExists(SString(text.substr(0, text.size() - suffix.size()))))
            VFoundation::DeleteFile(path, false);
    }
}
