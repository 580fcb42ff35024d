#include "app/InstallerOutput.h"

#include "app/InstallerWatch.h"
#include "app/LogRedaction.h"
#include "foundation/files/FileWriting.h"
#include "foundation/threads/GuardedHook.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using VFoundation::ReadAt;
using VFoundation::SString;

struct InstallerOutput::Shared {
    int fd = -1;
    // Taken while the file starts again, and while its last lines are read.
    std::mutex mutex;
    // The last bytes before the file last started again, and whether it ever did.
    std::string before;
    bool restarted = false;
    // Whether it waits for, or is in, the bounding thread's hands.
    std::atomic<bool> bounding{false};
    // Whether a look for other processes holding it was asked and not answered, and the answer.
    std::atomic<bool> looking{false};
    std::atomic<InstallerOutput::Holders> holders{InstallerOutput::Holders::kUnknown};

    // How many files are kept now, each written by an installer or a program it left running.
    static inline std::atomic<int> kept{0};

    Shared() { ++kept; }
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;
    ~Shared();
};

namespace {

// What stands for a line of a private key, and for the end of a line longer than all that is read.
constexpr const char* kKeyLine = "[private key redacted]";
constexpr const char* kLongLine = "[the end of a line too long to keep]";

// The line with every character replaced by "?" that is no text to read: the control characters
// (those below U+0020, U+007F, and U+0080 to U+009F, which some terminals take as escapes), the
// format characters (among them the bidirectional marks, embeddings, overrides and isolates,
// which would show a line's words in another order than written, and invisible ones) and the line
// and paragraph separators, which would break the line where the log has none. Bytes that are no
// UTF-8 are left as they are.
std::string Printable(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        const unsigned char first = static_cast<unsigned char>(line[i]);
        if (first < 0x80) {
            out += first < 0x20 || first == 0x7F ? '?' : line[i];
            ++i;
            continue;
        }
        const gunichar c = g_utf8_get_char_validated(line.data() + i, static_cast<gssize>(line.size() - i));
        if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
            out += line[i++];
            continue;
        }
        const size_t length = static_cast<size_t>(g_utf8_skip[first]);
        const GUnicodeType type = g_unichar_type(c);
        if (type == G_UNICODE_CONTROL || type == G_UNICODE_FORMAT || type == G_UNICODE_LINE_SEPARATOR ||
            type == G_UNICODE_PARAGRAPH_SEPARATOR)
            out += '?';
        else
            out.append(line, i, length);
        i += length;
    }
    return out;
}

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

// The free space of the drive that holds the open file or folder, in bytes; none when it cannot
// be asked.
std::optional<unsigned long long> FreeSpace(int fd)
{
    struct statvfs drive {};
    if (fd < 0 || fstatvfs(fd, &drive) != 0)
        return std::nullopt;
    return static_cast<unsigned long long>(drive.f_bavail) * drive.f_frsize;
}

// Why the drive that holds the open file or folder has less free space than `needed`, empty when
// it has enough or cannot be asked.
SString WhyTooFull(int fd, off_t needed)
{
    const std::optional<unsigned long long> free = FreeSpace(fd);
    if (!free || *free >= static_cast<unsigned long long>(needed))
        return SString();
    return SString("only " + std::to_string(*free / 1024) + " KiB are free on the drive of the logs folder");
}

// Why no output file more is made in the open folder while `kept` are kept: a drive with room for
// one may hold the room for those kept already, which a user would never guess from its free
// space alone. What the others keep is said as it is: all that is free, or their share of it
// beside what is left. Empty when there is room.
SString WhyNoRoom(int folder, int kept)
{
    const SString tooFull = WhyTooFull(folder, InstallerOutput::kFreeSpaceNeeded);
    if (!tooFull.IsEmpty() || kept == 0)
        return tooFull;
    const std::optional<unsigned long long> free = FreeSpace(folder);
    const auto room = static_cast<unsigned long long>(InstallerOutput::kFreeSpaceNeeded);
    if (!free || *free >= room * (kept + 1))
        return SString();
    const std::string others =
        (kept == 1 ? "the 1 installer (or a program it left running)"
                   : "the " + std::to_string(kept) + " installers (or programs they left running)") +
        " whose output is kept there already";
    const std::string freeKiB = std::to_string(*free / 1024) + " KiB free on the drive of the logs folder";
    if (*free <= room * kept)
        return SString("the " + freeKiB + " are all kept for the output of " + others);
    return SString("of the " + freeKiB + ", " + std::to_string(room * kept / 1024) +
                   " KiB are kept for the output of " + others + ", and the " +
                   std::to_string((*free - room * kept) / 1024) + " KiB left are too few for another");
}

// Whether the name is one the application gives an output file: the prefix, kUniqueNameLetters
// letters or digits, ".log". A copy the user made ("… (copy).log"), a note of the same prefix,
// are the user's.
bool IsOutputFileName(std::string_view name)
{
    const std::string_view prefix = InstallerWatch::kOutputFilePrefix;
    const std::string_view suffix = ".log";
    if (name.size() != prefix.size() + VFoundation::kUniqueNameLetters + suffix.size() ||
        name.substr(0, prefix.size()) != prefix || name.substr(name.size() - suffix.size()) != suffix)
        return false;
    const std::string_view letters = name.substr(prefix.size(), VFoundation::kUniqueNameLetters);
    return std::all_of(letters.begin(), letters.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
}

// Whether the file is one the application made: a file of the user's, with no other name.
bool IsOwnOutputFile(const struct stat& file)
{
    return S_ISREG(file.st_mode) && file.st_nlink == 1 && file.st_uid == geteuid();
}

VFoundation::GuardedHook<InstallerOutput::DiskWork>& DiskWorkHook()
{
    static auto* const hook = new VFoundation::GuardedHook<InstallerOutput::DiskWork>;
    return *hook;
}

void AtDiskWork(InstallerOutput::DiskWork work) { DiskWorkHook()(work); }

// Keeps the file within its bound: the disk work of InstallerOutput::Bound.
void BoundNow(InstallerOutput::Shared& file)
{
    struct stat info {};
    if (fstat(file.fd, &info) != 0 || static_cast<off_t>(info.st_blocks) * 512 <= InstallerWatch::kOutputFileLimit)
        return;
    AtDiskWork(InstallerOutput::DiskWork::kTrim);
    // Only its last bytes are ever read: the space of those before them is given back while the
    // installer goes on writing, which nothing disturbs (the file keeps its length, with a hole).
    const off_t window = static_cast<off_t>(InstallerOutput::kWindowBytes);
    const off_t block = std::max<off_t>(512, info.st_blksize);
    const off_t unread = std::max<off_t>(0, info.st_size - window) / block * block;
    if (info.st_size <= InstallerOutput::kLengthLimit && unread > 0 &&
        fallocate(file.fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0, unread) == 0)
        return;
    // Where no hole can be made, or its length grows past all use, the file starts again; what
    // is written between this read and the truncation is lost: a few bytes of an output that, at
    // this size, nobody reads whole.
    const std::lock_guard<std::mutex> lock(file.mutex);
    file.before = ReadAt(file.fd, std::max<off_t>(0, info.st_size - window), InstallerOutput::kWindowBytes);
    if (ftruncate(file.fd, 0) == 0)
        file.restarted = true;
}

// The files this run made. A look for earlier runs' left-overs under way leaves them alone: a Run
// pressed meanwhile makes its file before its installer holds it open. Taken while a file is
// made and named here, and while a left-over is judged.
struct OwnFiles {
    std::mutex mutex;
    std::set<FileId> files;
};

OwnFiles& Own()
{
    static OwnFiles* const own = new OwnFiles;
    return *own;
}

} // namespace

// Once closed, its number may be given to a new file (an earlier run's left-over made meanwhile):
// it stops being this run's own as it is closed, not later.
InstallerOutput::Shared::~Shared()
{
    if (fd >= 0) {
        AtDiskWork(InstallerOutput::DiskWork::kClose);
        const std::lock_guard<std::mutex> lock(Own().mutex);
        struct stat info {};
        if (fstat(fd, &info) == 0)
            Own().files.erase(IdOf(info));
        close(fd);
    }
    --kept;
}

namespace {

// What the looks for left-overs found still held, until taken, and how many are under way.
struct LeftOvers {
    std::mutex mutex;
    int looking = 0;
    std::vector<InstallerOutput> stillHeld;
};

LeftOvers& Found()
{
    static LeftOvers* const found = new LeftOvers;
    return *found;
}

// Answers InstallerOutput::LookForHolders.
void LookForHoldersNow(InstallerOutput::Shared& file)
{
    struct stat info {};
    const bool held = fstat(file.fd, &info) == 0 && !HeldElsewhere({IdOf(info)}).empty();
    file.holders = held ? InstallerOutput::Holders::kHeld : InstallerOutput::Holders::kNone;
}

// The thread that keeps every output file within its bound, looks for other processes that hold
// one, and for what earlier runs left, one piece of work after another, in the order asked. The
// last of a file is let go there too: closing a file taken out of its folder frees its space,
// which may take as long as giving it back. It lives as long as the program, never ended: files
// still followed as the program ends are let go through it.
class BoundingThread {
public:
    static BoundingThread& Instance()
    {
        static BoundingThread* const thread = new BoundingThread;
        return *thread;
    }

    void Ask(std::function<void()> work)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_asked.push_back(std::move(work));
        }
        m_wake.notify_one();
    }

    // The file is closed there when nothing else holds it.
    void LetGo(std::shared_ptr<InstallerOutput::Shared> file)
    {
        Ask([file = std::move(file)] {});
    }

    BoundingThread(const BoundingThread&) = delete;
    BoundingThread& operator=(const BoundingThread&) = delete;

private:
    BoundingThread() : m_thread([this] { Run(); }) {}
    ~BoundingThread() = delete;

    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return !m_asked.empty(); });
            std::function<void()> work = std::move(m_asked.front());
            m_asked.pop_front();
            lock.unlock();
            work();
            work = nullptr; // the last holder of a file closes it, away from the lock
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_asked;
    std::thread m_thread;
};

} // namespace

InstallerOutput::~InstallerOutput()
{
    if (m_file)
        BoundingThread::Instance().LetGo(std::move(m_file));
}

InstallerOutput& InstallerOutput::operator=(InstallerOutput&& other) noexcept
{
    if (this != &other) {
        if (m_file)
            BoundingThread::Instance().LetGo(std::move(m_file));
        m_file = std::move(other.m_file);
        m_path = std::move(other.m_path);
    }
    return *this;
}

int InstallerOutput::Descriptor() const { return m_file ? m_file->fd : -1; }

bool InstallerOutput::Create(const SString& folder, SString& reason)
{
    const int dir = folder.IsEmpty() ? -1 : open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        reason = SString(folder.IsEmpty() ? "there is no logs folder" : std::strerror(errno));
        return false;
    }
    reason = WhyNoRoom(dir, Shared::kept);
    if (!reason.IsEmpty()) {
        close(dir);
        return false;
    }
    // A name of its own, made anew: never a file or link already there.
    std::string name;
    std::unique_lock<std::mutex> own(Own().mutex);
    const int fd =
        VFoundation::CreateUniquelyNamed(InstallerWatch::kOutputFilePrefix, ".log", name, [dir](const char* made) {
            return openat(dir, made, O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        });
    struct stat made {};
    if (fd >= 0 && fstat(fd, &made) == 0)
        Own().files.insert(IdOf(made));
    own.unlock();
    if (fd >= 0) {
        m_file = std::make_shared<Shared>();
        m_file->fd = fd;
        m_path = folder.WithPathComponent(name.c_str()).Str();
    } else {
        reason = SString(std::strerror(errno));
    }
    close(dir);
    return fd >= 0;
}

SString InstallerOutput::DriveTooFull() const { return WhyTooFull(Descriptor(), kFullDrive); }

void InstallerOutput::Bound()
{
    if (m_file && !m_file->bounding.exchange(true))
        BoundingThread::Instance().Ask([file = m_file] {
            BoundNow(*file);
            file->bounding = false;
        });
}

std::vector<std::string> InstallerOutput::LastLines(size_t count) const
{
    struct stat info {};
    if (!m_file)
        return {};
    const std::lock_guard<std::mutex> lock(m_file->mutex);
    if (fstat(m_file->fd, &info) != 0)
        return {};
    const off_t window = static_cast<off_t>(kWindowBytes);
    const off_t from = std::max<off_t>(0, info.st_size - window);
    std::string text = ReadAt(m_file->fd, from, static_cast<size_t>(info.st_size - from));
    bool whole = from == 0 && !m_file->restarted;
    if (from == 0 && m_file->restarted) {
        const size_t room = kWindowBytes - std::min(kWindowBytes, text.size());
        const size_t kept = std::min(room, m_file->before.size());
        text.insert(0, m_file->before, m_file->before.size() - kept, kept);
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
        kept.push_back(inKey[i] ? std::string(kKeyLine) : Cut(Printable(RedactSecrets(lines[i]))));
    return kept;
}

void InstallerOutput::Remove()
{
    struct stat held {};
    struct stat named {};
    if (m_file && !m_path.empty() && fstat(m_file->fd, &held) == 0 && lstat(m_path.c_str(), &named) == 0 &&
        held.st_dev == named.st_dev && held.st_ino == named.st_ino)
        unlink(m_path.c_str());
    m_path.clear();
}

void InstallerOutput::LookForHolders()
{
    if (m_file && !m_file->looking.exchange(true))
        BoundingThread::Instance().Ask([file = m_file] {
            LookForHoldersNow(*file);
            file->looking = false;
        });
}

InstallerOutput::Holders InstallerOutput::TakeHolders()
{
    if (!m_file)
        return Holders::kNone;
    if (m_file->looking)
        return Holders::kUnknown;
    return m_file->holders.exchange(Holders::kUnknown);
}

void InstallerOutput::RemoveLeftOvers(const SString& folder)
{
    {
        const std::lock_guard<std::mutex> lock(Found().mutex);
        ++Found().looking;
    }
    BoundingThread::Instance().Ask([folder] {
        std::vector<InstallerOutput> stillHeld = RemoveLeftOversNow(folder);
        const std::lock_guard<std::mutex> lock(Found().mutex);
        std::move(stillHeld.begin(), stillHeld.end(), std::back_inserter(Found().stillHeld));
        --Found().looking;
    });
}

bool InstallerOutput::TakeLeftOvers(std::vector<InstallerOutput>& stillHeld)
{
    const std::lock_guard<std::mutex> lock(Found().mutex);
    if (Found().looking > 0)
        return false;
    std::move(Found().stillHeld.begin(), Found().stillHeld.end(), std::back_inserter(stillHeld));
    Found().stillHeld.clear();
    return true;
}

namespace {

VFoundation::GuardedHook<InstallerOutput::LookMoment>& LookHook()
{
    static auto* const hook = new VFoundation::GuardedHook<InstallerOutput::LookMoment>;
    return *hook;
}

void AtLookMoment(InstallerOutput::LookMoment moment) { LookHook()(moment); }

// Calls the hook as the look begins and as it ends, however it ends.
class LookMoments {
public:
    LookMoments() { AtLookMoment(InstallerOutput::LookMoment::kBegins); }
    ~LookMoments() { AtLookMoment(InstallerOutput::LookMoment::kEnds); }
    LookMoments(const LookMoments&) = delete;
    LookMoments& operator=(const LookMoments&) = delete;
};

} // namespace

void InstallerOutput::SetDiskWorkHook(std::function<void(DiskWork work)> hook) { DiskWorkHook().Set(std::move(hook)); }

void InstallerOutput::SetLeftOverLookHook(std::function<void(LookMoment moment)> hook)
{
    LookHook().Set(std::move(hook));
}

std::vector<InstallerOutput> InstallerOutput::RemoveLeftOversNow(const SString& folder)
{
    const LookMoments moments;
    std::vector<InstallerOutput> stillHeld;
    DIR* entries = folder.IsEmpty() ? nullptr : opendir(folder.c_str());
    if (!entries)
        return stillHeld;
    std::vector<std::pair<std::string, struct stat>> leftOvers;
    std::set<FileId> files;
    while (const dirent* entry = readdir(entries)) {
        struct stat file {};
        if (IsOutputFileName(entry->d_name) &&
            fstatat(dirfd(entries), entry->d_name, &file, AT_SYMLINK_NOFOLLOW) == 0 && IsOwnOutputFile(file)) {
            leftOvers.emplace_back(entry->d_name, file);
            files.insert(IdOf(file));
        }
    }
    // One still written by a program an earlier run's installer left running keeps its name:
    // taken away, it would go on growing where nobody sees it. It is kept within its bound instead.
    const std::set<FileId> held = HeldElsewhere(files);
    for (const auto& [name, file] : leftOvers) {
        // A file of this run's own (a Run pressed while this look went on) is no left-over.
        std::unique_lock<std::mutex> own(Own().mutex);
        if (Own().files.count(IdOf(file)) != 0)
            continue;
        own.unlock();
        if (held.count(IdOf(file)) == 0) {
            unlinkat(dirfd(entries), name.c_str(), 0);
            continue;
        }
        const int fd = openat(dirfd(entries), name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat opened {};
        if (fd >= 0 && fstat(fd, &opened) == 0 && IdOf(opened) == IdOf(file) && IsOwnOutputFile(opened)) {
            own.lock();
            Own().files.insert(IdOf(opened)); // followed from now on: a later look leaves it alone
            own.unlock();
            InstallerOutput& output = stillHeld.emplace_back();
            output.m_file = std::make_shared<Shared>();
            output.m_file->fd = fd;
            output.m_path = folder.WithPathComponent(name.c_str()).Str();
        } else if (fd >= 0) {
            close(fd);
        }
    }
    closedir(entries);
    return stillHeld;
}
