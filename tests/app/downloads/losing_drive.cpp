// A drive that loses what it is given from one moment on, as a USB stick pulled out does: an
// image file served by a small FUSE file system as "drive.img", for a loop device to show as a
// drive. Every write reaches the image file until the first write that carries bytes of the
// watched files; from that write on, nothing more does, though the file system above goes on
// reading back what it wrote, as from a cache. So the image file holds the drive as it would be
// after a pull before those bytes were written out, whenever the writeback (or any program's
// `sync`) comes: never the bytes.
//
// With --flush-delay-ms N every flush that reaches the drive (an fsync of the image file) takes N
// ms more, as a cheap stick's flush does (15 ms; 30 to 50 ms for the cheapest), so that what a
// program costs a stick by flushing it shows in its time; the drive serves nothing else meanwhile,
// as a stick busy flushing does not.
//
//     losing_drive [--flush-delay-ms <N>] <mount point> <image file> <watched file>...
//     losing_drive --keep-flushed [--flush-delay-ms <N>] <mount point> <image file> [<watched file>...]
//
// With --keep-flushed it is a drive whose write cache is lost at a pull or a power cut: what it is
// given reaches the image file only when it is flushed (the loop device passes a flush down as an
// fsync of its backing file, which prints "flushed <pages>" once done, a line per flush, so that
// the flushes can be counted), and a pull drops every write not
// flushed by then. Watched files given there are bytes its cache lost before any flush: the
// sectors that carry them never reach the image file, while everything else flushed does, the
// names and lengths the file system gave them included. So the image file holds the drive as a
// pull leaves it when the file system wrote out a file's length and not its bytes (a file system
// without a journal, or one that orders no data): the file at its length over what the drive held
// before. SIGUSR1 pulls the drive out: nothing written after it reaches the image file either.
// SIGUSR2 pulls it out as the kernel then finds it: every later write and flush fails (EIO), while
// what it held still reads back, as from the file system's cache. It
// prints "ready" once the file can be opened, a line "losing writes from <offset>" when the first
// watched bytes arrive (without --keep-flushed), and "pulled" once pulled out; it ends when the
// mount point is unmounted. The image is held in memory whole (a small drive). The watched files'
// bytes are told by pieces: the 32 bytes at each multiple of 512 in a file, found at a multiple of
// 512 in the image (a file's data begins at a block, and a block is a whole number of sectors).

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t kSector = 512;
constexpr size_t kPiece = 32;
constexpr const char* kName = "/drive.img";

volatile sig_atomic_t g_pulled = 0;
volatile sig_atomic_t g_failing = 0; // pulled so that writes and flushes fail

// Says a line in one write, whichever thread or handler says it.
void Say(const char* line)
{
    const size_t length = std::strlen(line);
    if (write(STDOUT_FILENO, line, length) != static_cast<ssize_t>(length))
        return;
}

void OnPull(int signal)
{
    g_failing = signal == SIGUSR2 ? 1 : 0;
    g_pulled = 1;
    Say("pulled\n");
}

constexpr size_t kPage = 4096;

struct Drive {
    std::mutex mutex;
    std::string bytes; // as the file system above sees them
    int image = -1;    // what the drive holds
    std::set<std::string, std::less<>> watched;
    bool losing = false;
    bool keepFlushedOnly = false;
    std::chrono::milliseconds flushDelay{0}; // what a flush costs the drive
    std::set<size_t> unflushed;              // pages written since the last flush, with keepFlushedOnly
};

// Takes the bytes written at `offset` to the drive: into the image file at once, or, where only
// what is flushed is kept, at the next flush. False when the image file refused them.
bool Take(Drive& drive, const char* data, size_t size, off_t offset)
{
    if (drive.losing || g_pulled != 0)
        return true;
    if (drive.keepFlushedOnly) {
        for (size_t page = static_cast<size_t>(offset) / kPage; page * kPage < static_cast<size_t>(offset) + size;
             ++page)
            drive.unflushed.insert(page);
        return true;
    }
    return pwrite(drive.image, data, size, offset) == static_cast<ssize_t>(size);
}

Drive& TheDrive()
{
    static Drive drive;
    return drive;
}

std::string ReadWhole(const char* path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(in ? static_cast<size_t>(in.tellg()) : 0, '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in ? bytes : std::string();
}

// Whether the write holds a piece of a watched file where a block may begin.
bool CarriesWatchedBytes(const Drive& drive, const char* data, size_t size, off_t offset)
{
    size_t at = (kSector - static_cast<size_t>(offset) % kSector) % kSector;
    for (; at + kPiece <= size; at += kSector)
        if (drive.watched.count(std::string_view(data + at, kPiece)) != 0)
            return true;
    return false;
}

int GetAttr(const char* path, struct stat* info, fuse_file_info*)
{
    *info = {};
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0700;
        info->st_nlink = 2;
        return 0;
    }
    if (std::strcmp(path, kName) != 0)
        return -ENOENT;
    const std::lock_guard<std::mutex> lock(TheDrive().mutex);
    info->st_mode = S_IFREG | 0600;
    info->st_nlink = 1;
    info->st_size = static_cast<off_t>(TheDrive().bytes.size());
    return 0;
}

int Open(const char* path, fuse_file_info* file)
{
    if (std::strcmp(path, kName) != 0)
        return -ENOENT;
    // Straight to this program, through no page cache of the kernel's: what the file system above
    // reads back is what it was given here, and what reaches the image is decided here alone.
    file->direct_io = 1;
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    const Drive& drive = TheDrive();
    const std::lock_guard<std::mutex> lock(TheDrive().mutex);
    if (offset < 0 || static_cast<size_t>(offset) >= drive.bytes.size())
        return 0;
    const size_t length = std::min(size, drive.bytes.size() - static_cast<size_t>(offset));
    std::memcpy(buffer, drive.bytes.data() + offset, length);
    return static_cast<int>(length);
}

int Write(const char*, const char* data, size_t size, off_t offset, fuse_file_info*)
{
    Drive& drive = TheDrive();
    const std::lock_guard<std::mutex> lock(drive.mutex);
    if (g_failing != 0)
        return -EIO;
    if (offset < 0 || static_cast<size_t>(offset) + size > drive.bytes.size())
        return -ENOSPC;
    drive.bytes.replace(static_cast<size_t>(offset), size, data, size);
    if (!drive.keepFlushedOnly && !drive.losing && CarriesWatchedBytes(drive, data, size, offset)) {
        drive.losing = true;
        Say(("losing writes from " + std::to_string(offset) + "\n").c_str());
    }
    return Take(drive, data, size, offset) ? static_cast<int>(size) : -EIO;
}

// Space given back or zeroed (a discard, zeroes written) reads back as zeroes; the space itself
// is all there already.
int Allocate(const char*, int mode, off_t offset, off_t length, fuse_file_info*)
{
    Drive& drive = TheDrive();
    const std::lock_guard<std::mutex> lock(drive.mutex);
    if (g_failing != 0)
        return -EIO;
    if (offset < 0 || length < 0 || static_cast<size_t>(offset + length) > drive.bytes.size())
        return -ENOSPC;
    if ((mode & (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_ZERO_RANGE)) == 0)
        return 0;
    const std::string zeroes(static_cast<size_t>(length), '\0');
    drive.bytes.replace(static_cast<size_t>(offset), zeroes.size(), zeroes);
    return Take(drive, zeroes.data(), zeroes.size(), offset) ? 0 : -EIO;
}

// A close flushes nothing: only an fsync (the loop device's flush) does.
int Flush(const char*, fuse_file_info*) { return 0; }

// The bytes from `from` to `to` into the image file.
bool WriteToImage(const Drive& drive, size_t from, size_t to)
{
    return from >= to || pwrite(drive.image, drive.bytes.data() + from, to - from, static_cast<off_t>(from)) ==
                             static_cast<ssize_t>(to - from);
}

// A flushed page into the image file but for the sectors that carry watched bytes, which the
// drive's cache lost: the sectors between them in one write each, so that a flush of a large
// write costs the image file a write per page, not per sector.
bool WritePageOut(const Drive& drive, size_t page)
{
    const size_t end = std::min((page + 1) * kPage, drive.bytes.size());
    size_t kept = page * kPage; // where the sectors not yet written begin
    for (size_t at = kept; at < end; at += kSector) {
        const size_t length = std::min(kSector, end - at);
        if (!CarriesWatchedBytes(drive, drive.bytes.data() + at, length, static_cast<off_t>(at)))
            continue;
        if (!WriteToImage(drive, kept, at))
            return false;
        kept = at + length;
    }
    return WriteToImage(drive, kept, end);
}

// Written through as it comes, or, where only what is flushed is kept, the pages written since the
// last flush now.
int Fsync(const char*, int, fuse_file_info*)
{
    Drive& drive = TheDrive();
    const std::lock_guard<std::mutex> lock(drive.mutex);
    if (g_failing != 0)
        return -EIO;
    if (g_pulled != 0)
        return 0;
    // Under the lock: a stick flushing its cache takes nothing else until it is done.
    std::this_thread::sleep_for(drive.flushDelay);
    if (!drive.keepFlushedOnly)
        return 0;
    for (const size_t page : drive.unflushed)
        if (!WritePageOut(drive, page))
            return -EIO;
    Say(("flushed " + std::to_string(drive.unflushed.size()) + "\n").c_str());
    drive.unflushed.clear();
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    if (std::strcmp(path, "/") != 0)
        return -ENOENT;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, kName + 1, nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

void* Init(fuse_conn_info*, fuse_config* config)
{
    config->direct_io = 1;
    config->kernel_cache = 0;
    Say("ready\n");
    return nullptr;
}

// The options before the mount point; what follows them, in `positional`. False on an option not
// known or a delay that is not a whole number of milliseconds.
bool ReadOptions(Drive& drive, int argc, char** argv, std::vector<char*>& positional)
{
    int i = 1;
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; ++i) {
        const std::string_view option = argv[i];
        if (option == "--keep-flushed") {
            drive.keepFlushedOnly = true;
            continue;
        }
        if (option != "--flush-delay-ms" || i + 1 == argc)
            return false;
        const std::string_view value = argv[++i];
        long long milliseconds = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), milliseconds);
        if (error != std::errc() || end != value.data() + value.size() || milliseconds < 0)
            return false;
        drive.flushDelay = std::chrono::milliseconds(milliseconds);
    }
    positional.assign(argv + i, argv + argc);
    return positional.size() >= (drive.keepFlushedOnly ? 2U : 3U);
}

} // namespace

int main(int argc, char** argv)
{
    Drive& drive = TheDrive();
    std::vector<char*> positional;
    if (!ReadOptions(drive, argc, argv, positional)) {
        std::fprintf(stderr,
                     "usage: %s [--flush-delay-ms <N>] <mount point> <image file> <watched file>...\n"
                     "       %s --keep-flushed [--flush-delay-ms <N>] <mount point> <image file> "
                     "[<watched file>...]\n",
                     argv[0], argv[0]);
        return 2;
    }
    char* const mountPoint = positional[0];
    char* const imagePath = positional[1];
    drive.image = open(imagePath, O_WRONLY | O_CLOEXEC);
    drive.bytes = ReadWhole(imagePath);
    if (drive.image < 0 || drive.bytes.empty()) {
        std::fprintf(stderr, "%s: the image %s cannot be used\n", argv[0], imagePath);
        return 1;
    }
    for (size_t i = 2; i < positional.size(); ++i) {
        const std::string bytes = ReadWhole(positional[i]);
        for (size_t at = 0; at + kPiece <= bytes.size(); at += kSector)
            drive.watched.insert(bytes.substr(at, kPiece));
    }
    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.flush = Flush;
    operations.fsync = Fsync;
    operations.readdir = ReadDir;
    operations.fallocate = Allocate;
    operations.init = Init;
    std::signal(SIGUSR1, OnPull);
    std::signal(SIGUSR2, OnPull);
    // In the foreground, one request at a time: the writes reach the image in the order they come.
    char* fuseArguments[] = {argv[0], const_cast<char*>("-f"), const_cast<char*>("-s"), mountPoint, nullptr};
    return fuse_main(4, fuseArguments, &operations, nullptr);
}
