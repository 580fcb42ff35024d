#include "app/downloads/ScanListing.h"

#include "app/downloads/PackagePaths.h"
#include "foundation/files/ConfinedFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace ScanListing {

namespace {

// The folder settings the desktop leaves in every folder: never package content.
constexpr std::string_view kDesktopFolderSettings = "DS_STORE";

std::string SystemReason(int error) { return std::generic_category().message(error); }

// The length of the UTF-8 sequence at `at` when it encodes one character (shortest form, no
// surrogate, at most U+10FFFF), else 0.
size_t Utf8SequenceLength(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    unsigned char low = 0x80; // the second byte's range, narrowed where shorter forms or surrogates lie
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF)
            return 0;
    return length;
}

// U+FFFE and U+FFFF, UTF-8 all the same but no characters XML may hold: a descriptor naming one
// is not well-formed.
bool IsXmlNonCharacter(std::string_view text, size_t at, size_t length)
{
    return length == 3 && text.compare(at, 2, "\xEF\xBF") == 0 &&
           (static_cast<unsigned char>(text[at + 2]) & 0xFE) == 0xBE;
}

bool HoldsXmlNonCharacter(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = std::max<size_t>(Utf8SequenceLength(text, at), 1);
        if (IsXmlNonCharacter(text, at, length))
            return true;
        at += length;
    }
    return false;
}

bool IsUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8SequenceLength(text, at);
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

constexpr bool IsAsciiControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

void AppendByteEscape(std::string& out, unsigned char c)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

std::string ShownChar(char c)
{
    switch (c) {
    case '\\': return "\\\\";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    default: break;
    }
    std::string out;
    if (IsAsciiControl(static_cast<unsigned char>(c)))
        AppendByteEscape(out, static_cast<unsigned char>(c));
    else
        out += c;
    return out;
}

// What an entry is, told by lstat and, for a link, by stat of its target.
const char* SpecialKind(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a file or a folder";
}

std::string SpecialReason(mode_t mode)
{
    return std::string(SpecialKind(mode)) + ", not a file: a package holds files only";
}

// A folder below the scanned one, opened to list its names and look at its entries; closed on
// every way out of the listing, before its subfolders are listed.
class OpenFolder {
public:
    OpenFolder(const std::string& root, const std::string& relativePath)
    {
        VFoundation::ConfinedFolder folder;
        m_error = OpenBelow(root, relativePath, folder);
        if (m_error != 0)
            return;
        const int fd = folder.Release();
        m_dir = fdopendir(fd);
        if (!m_dir) {
            m_error = errno;
            close(fd);
        }
    }
    ~OpenFolder()
    {
        if (m_dir)
            closedir(m_dir);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int OpenError() const { return m_error; }
    // Every name but "." and ".."; false, with the error, when the folder could not be read to
    // its end.
    bool ReadNames(std::vector<std::string>& names, int& error)
    {
        for (;;) {
            errno = 0;
            const dirent* entry = readdir(m_dir);
            if (!entry) {
                error = errno;
                return error == 0;
            }
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..")
                names.emplace_back(name);
        }
    }
    // lstat of an entry, or with kFollowLink, stat of what a link leads to; 0 or the errno.
    enum Follow { kEntryItself, kFollowLink };
    int Stat(const std::string& name, struct stat& info, Follow follow) const
    {
        const int flags = follow == kFollowLink ? 0 : AT_SYMLINK_NOFOLLOW;
        return fstatat(dirfd(m_dir), name.c_str(), &info, flags) == 0 ? 0 : errno;
    }

private:
    DIR* m_dir = nullptr;
    int m_error = 0;
};

class Walk {
public:
    Walk(const std::string& root, Result& result, const std::atomic<bool>& cancelled)
        : m_root(root),
          m_rootLength(root.find_last_not_of('/') + 1),
          m_result(result),
          m_cancelled(cancelled)
    {}

    // False when the folder cannot be opened; the reason is then its error.
    bool ListFolder(const std::string& relativePath, int& openError)
    {
        std::vector<std::string> subfolders;
        {
            OpenFolder folder(m_root, relativePath);
            openError = folder.OpenError();
            if (openError != 0)
                return false;
            std::vector<std::string> names;
            int readError = 0;
            if (!folder.ReadNames(names, readError))
                AddProblem(relativePath.empty() ? "." : relativePath,
                           "the folder cannot be listed to its end (" + SystemReason(readError) + ")");
            std::sort(names.begin(), names.end());
            for (const std::string& name : names) {
                if (m_cancelled.load()) {
                    m_result.cancelled = true;
                    return true;
                }
                const std::string relative = relativePath.empty() ? name : relativePath + "/" + name;
                if (TakeEntry(folder, name, relative))
                    subfolders.push_back(relative);
            }
        }
        for (const std::string& relative : subfolders) {
            if (m_result.cancelled)
                break;
            int error = 0;
            if (!ListFolder(relative, error))
                AddProblem(relative, "the folder cannot be listed (" + FolderReason(error) + ")");
        }
        return true;
    }

private:
    void AddProblem(const std::string& relative, std::string reason)
    {
        m_result.problems.push_back({relative, std::move(reason)});
    }

    // Lists a file, notes a problem or leaves the entry out; true for a folder to enter.
    bool TakeEntry(const OpenFolder& folder, const std::string& name, const std::string& relative)
    {
        if (relative.find(kDesktopFolderSettings) != std::string::npos)
            return false;
        if (name.front() == '.') {
            m_result.hiddenLeftOut.push_back(relative);
            return false;
        }
        if (const std::string refused = NameProblem(name); !refused.empty()) {
            AddProblem(relative, refused);
            return false;
        }
        // Past the system's limit on a path no other program reaches it, and the walk ends there.
        if (m_rootLength + 1 + relative.size() >= PATH_MAX) {
            AddProblem(relative, "it cannot be looked at (" + SystemReason(ENAMETOOLONG) + ")");
            return false;
        }
        struct stat entry {};
        if (const int error = folder.Stat(name, entry, OpenFolder::kEntryItself); error != 0) {
            AddProblem(relative, error == ENOENT ? "it vanished during the scan"
                                                 : "it cannot be looked at (" + SystemReason(error) + ")");
            return false;
        }
        if (S_ISDIR(entry.st_mode))
            return true;
        if (S_ISLNK(entry.st_mode))
            return TakeLink(folder, name, relative);
        if (S_ISREG(entry.st_mode))
            m_result.files.push_back({relative});
        else
            AddProblem(relative, SpecialReason(entry.st_mode));
        return false;
    }

    // A link to a file is listed with the file's bytes under the link's name, as a server that
    // serves the folder sends them. A linked folder is not entered: it may lead anywhere on the
    // disk, or back up into the folder, and a package holds no links.
    bool TakeLink(const OpenFolder& folder, const std::string& name, const std::string& relative)
    {
        struct stat target {};
        if (const int error = folder.Stat(name, target, OpenFolder::kFollowLink); error != 0)
            AddProblem(relative, "a link whose target cannot be reached (" + SystemReason(error) + ")");
        else if (S_ISREG(target.st_mode))
            m_result.files.push_back({relative});
        else if (S_ISDIR(target.st_mode))
            AddProblem(relative, "a link to a folder, which the scan does not enter");
        else
            AddProblem(relative, SpecialReason(target.st_mode));
        return false;
    }

    const std::string& m_root;
    const size_t m_rootLength; // without its final "/"s
    Result& m_result;
    const std::atomic<bool>& m_cancelled;
};

} // namespace

std::string Problem::Describe() const { return ShownPath(relativePath) + ": " + reason; }

Result List(const std::string& root, const std::atomic<bool>& cancelled)
{
    Result result;
    int error = 0;
    if (!Walk(root, result, cancelled).ListFolder(std::string(), error))
        result.rootError = SystemReason(error);
    return result;
}

int OpenBelow(const std::string& root, const std::string& relativeFolder, VFoundation::ConfinedFolder& folder)
{
    if (root.empty())
        return ENOENT;
    return folder.Open(VFoundation::SString(root), VFoundation::SString(relativeFolder), false) ? 0 : errno;
}

std::string FolderReason(int error)
{
    // Each folder below the scanned one was a folder, not a link, when it was listed: a link
    // opened as a folder without being followed gives ENOTDIR, as a file does, or ELOOP.
    if (error == ELOOP || error == ENOTDIR)
        return "a folder on its path was replaced during the scan";
    return SystemReason(error);
}

std::string NameProblem(std::string_view name)
{
    const std::string text(name);
    if (PackagePaths::IsPlainFileName(text) && IsUtf8(name) && !HoldsXmlNonCharacter(name))
        return std::string();
    std::string why = "refused name: ";
    if (std::any_of(name.begin(), name.end(), [](char c) { return IsAsciiControl(static_cast<unsigned char>(c)); }))
        return why + "it holds a control character";
    if (name.find('\\') != std::string_view::npos)
        return why + "it holds a backslash";
    if (!IsUtf8(name))
        return why + "it is not UTF-8 text";
    if (HoldsXmlNonCharacter(name))
        return why + "it holds U+FFFE or U+FFFF, which a descriptor cannot hold";
    if (name.size() > PackagePaths::kMaxNameBytes)
        return why + "it is longer than " + std::to_string(PackagePaths::kMaxNameBytes) + " bytes";
    return why + "it is not a plain name";
}

std::string ShownPath(std::string_view path)
{
    std::string out;
    out.reserve(path.size());
    for (size_t at = 0; at < path.size();) {
        const size_t length = Utf8SequenceLength(path, at);
        const auto lead = static_cast<unsigned char>(path[at]);
        // U+0080..U+009F, C1 controls: "\xC2\x80".."\xC2\x9F".
        const bool c1Control = length == 2 && lead == 0xC2 && static_cast<unsigned char>(path[at + 1]) <= 0x9F;
        if (length == 1) {
            out += ShownChar(path[at]);
        } else if (length == 0 || c1Control || IsXmlNonCharacter(path, at, length)) {
            for (size_t i = 0; i < std::max<size_t>(length, 1); ++i)
                AppendByteEscape(out, static_cast<unsigned char>(path[at + i]));
        } else {
            out.append(path.substr(at, length));
        }
        at += std::max<size_t>(length, 1);
    }
    return out;
}

} // namespace ScanListing
