#include "app/InstallerOutput.h"

#include "app/InstallerWatch.h"
#include "app/LogRedaction.h"
#include "app/downloads/PackagePaths.h"
#include "foundation/files/FileWriting.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

using VFoundation::ReadAt;
using VFoundation::SString;

namespace {

// What stands for a line of a private key, and for the end of a line longer than all that is read.
constexpr const char* kKeyLine = "[private key redacted]";
constexpr const char* kLongLine = "[the end of a line too long to keep]";

// At most kLineLimit bytes of the text, never half a UTF-8 character.
std::string Cut(std::string text)
{
    if (text.size() <= InstallerOutput::kLineLimit)
        return text;
    size_t end = InstallerOutput::kLineLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

using FileId = std::pair<dev_t, ino_t>;

FileId IdOf(const struct stat& file) { return {file.st_dev, file.st_ino}; }

// Those of the files that a process other than this one has open: one of the user's, as only
// those can be looked at. A program the installer left running may have left its process group
// (a daemon, a program started through setsid) and still write into its output. One look at the
// open files of every process, however many files are asked about.
std::set<FileId> HeldElsewhere(const std::set<FileId>& files)
{
    std::set<FileId> held;
    DIR* processes = files.empty() ? nullptr : opendir("/proc");
    if (!processes)
        return held;
    const std::string self = std::to_string(getpid());
    while (held.size() < files.size()) {
        const dirent* process = readdir(processes);
        if (!process)
            break;
        if (process->d_name[0] < '1' || process->d_name[0] > '9' || process->d_name == self)
            continue;
        const int descriptors = openat(dirfd(processes), (std::string(process->d_name) + "/fd").c_str(),
                                       O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR* entries = descriptors >= 0 ? fdopendir(descriptors) : nullptr;
        if (!entries) {
            if (descriptors >= 0)
                close(descriptors);
            continue;
        }
        while (const dirent* entry = readdir(entries)) {
            struct stat open {};
            if (entry->d_name[0] != '.' && fstatat(dirfd(entries), entry->d_name, &open, 0) == 0 &&
                files.count(IdOf(open)) != 0)
                held.insert(IdOf(open));
        }
        closedir(entries);
    }
    closedir(processes);
    return held;
}

} // namespace

InstallerOutput::~InstallerOutput()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool InstallerOutput::Create(const SString& folder, SString& reason)
{
    const int dir = folder.IsEmpty() ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        reason = SString(folder.IsEmpty() ? "there is no logs folder" : std::strerror(errno));
        return false;
    }
    // A name of its own, made anew: never a file or link already there.
    std::string name;
    m_fd = VFoundation::CreateUniquelyNamed(InstallerWatch::kOutputFilePrefix, ".log", name, [dir](const char* made) {
        return openat(dir, made, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (m_fd >= 0)
        m_path = folder.WithPathComponent(name.c_str()).Str();
    else
        reason = SString(std::strerror(errno));
    close(dir);
    return m_fd >= 0;
}

void InstallerOutput::Bound()
{
    struct stat info {};
    if (m_fd < 0 || fstat(m_fd, &info) != 0 ||
        static_cast<off_t>(info.st_blocks) * 512 <= InstallerWatch::kOutputFileLimit)
        return;
    // Only its last bytes are ever read: the space of those before them is given back while the
    // installer goes on writing, which nothing disturbs (the file keeps its length, with a hole).
    const off_t window = static_cast<off_t>(kWindowBytes);
    const off_t block = std::max<off_t>(512, info.st_blksize);
    const off_t unread = std::max<off_t>(0, info.st_size - window) / block * block;
    if (info.st_size <= kLengthLimit && unread > 0 &&
        fallocate(m_fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, unread) == 0)
        return;
    // Where no hole can be made, or its length grows past all use, the file starts again; what
    // is written between this read and the truncation is lost: a few bytes of an output that, at
    // this size, nobody reads whole.
    m_before = ReadAt(m_fd, std::max<off_t>(0, info.st_size - window), kWindowBytes);
    if (ftruncate(m_fd, 0) == 0)
        m_restarted = true;
}

std::vector<std::string> InstallerOutput::LastLines(size_t count) const
{
    struct stat info {};
    if (m_fd < 0 || fstat(m_fd, &info) != 0)
        return {};
    const off_t window = static_cast<off_t>(kWindowBytes);
    const off_t from = std::max<off_t>(0, info.st_size - window);
    std::string text = ReadAt(m_fd, from, static_cast<size_t>(info.st_size - from));
    bool whole = from == 0 && !m_restarted;
    if (from == 0 && m_restarted) {
        const size_t room = kWindowBytes - std::min(kWindowBytes, text.size());
        const size_t kept = std::min(room, m_before.size());
        text.insert(0, m_before, m_before.size() - kept, kept);
    }
    return LinesOf(text, whole, count);
}

std::vector<std::string> InstallerOutput::LinesOf(std::string_view text, bool whole, size_t count)
{
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    if (!whole && !lines.empty()) {
        // A piece of a line may begin inside a token, which the redaction would not know.
        lines.erase(lines.begin());
        if (lines.empty())
            return {kLongLine};
    }

    // A key is judged by whole lines, from the first line read: its opening marker makes the lines
    // after it the key's. A closing marker with no opening one before it, in text that is not all
    // the program wrote, closes a key opened before the text: the lines before it are the key's.
    // Keys written one after another (files joined, the first without its last line break) share
    // a line: the one closing marker's line opens the next key.
    std::vector<bool> inKey(lines.size(), false);
    bool opened = false;
    bool keyGoesOn = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool opens = OpensPrivateKey(lines[i]);
        if (keyGoesOn) {
            const bool closes = lines[i].find("-----END ") != std::string_view::npos;
            inKey[i] = !closes;
            keyGoesOn = !closes || opens;
            continue;
        }
        const std::string_view before = opens ? lines[i].substr(0, lines[i].rfind("-----BEGIN ")) : lines[i];
        if (!whole && !opened && ClosesPrivateKey(before)) {
            std::fill(inKey.begin(), inKey.begin() + static_cast<std::ptrdiff_t>(i), true);
            opened = true;
        }
        if (opens)
            keyGoesOn = opened = true;
    }

    std::vector<std::string> kept;
    for (size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
        kept.push_back(inKey[i] ? std::string(kKeyLine)
                                : Cut(PackagePaths::Printable(SString(RedactSecrets(lines[i]))).Str()));
    return kept;
}

void InstallerOutput::Remove()
{
    struct stat held {};
    struct stat named {};
    if (m_fd >= 0 && !m_path.empty() && fstat(m_fd, &held) == 0 && lstat(m_path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        unlink(m_path.c_str());
    m_path.clear();
}

bool InstallerOutput::IsOpenElsewhere() const
{
    struct stat file {};
    return m_fd >= 0 && fstat(m_fd, &file) == 0 && !HeldElsewhere({IdOf(file)}).empty();
}

void InstallerOutput::RemoveLeftOvers(const SString& folder)
{
    DIR* entries = folder.IsEmpty() ? nullptr : opendir(folder.c_str());
    if (!entries)
        return;
    const std::string prefix = InstallerWatch::kOutputFilePrefix;
    std::vector<std::pair<std::string, struct stat>> leftOvers;
    std::set<FileId> files;
    while (const dirent* entry = readdir(entries)) {
        struct stat file {};
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0 &&
            fstatat(dirfd(entries), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0) {
            leftOvers.emplace_back(entry->d_name, file);
            if (S_ISREG(file.st_mode))
                files.insert(IdOf(file));
        }
    }
    // One still written by a program an earlier run's installer left running keeps its name:
    // taken away, it would go on growing where nobody sees it.
    const std::set<FileId> held = HeldElsewhere(files);
    for (const auto& [name, file] : leftOvers)
        if (held.count(IdOf(file)) == 0)
            unlinkat(dirfd(entries), name.c_str(), 0);
    closedir(entries);
}
