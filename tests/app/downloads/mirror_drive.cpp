// A folder served again at another place through FUSE, as bindfs or an sshfs mount serves one: its
// owners, modes and names kept as they are, what is made there given to whoever made it, and the
// kernel judging every access by those modes (default_permissions), for every user (allow_other).
// A FUSE drive that keeps modes, where a drive formatted for Windows served through FUSE keeps none.
//
//     mirror_drive <mount point> <folder>
//
// It prints "ready" once the drive is mounted, and ends when the mount point is unmounted. It is
// mounted as "fuse", its source the folder, as bindfs mounts one.

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

int g_folder = -1;

// The path below the served folder, for the *at calls: "." for its root.
const char* Below(const char* path) { return path[1] == '\0' ? "." : path + 1; }

int Result(int result) { return result < 0 ? -errno : result; }

// What is made on the drive is its maker's, as on any drive that keeps owners.
int GiveToTheMaker(const char* path)
{
    const fuse_context* maker = fuse_get_context();
    return Result(fchownat(g_folder, Below(path), maker->uid, maker->gid, AT_SYMLINK_NOFOLLOW));
}

int GetAttr(const char* path, struct stat* info, fuse_file_info* file)
{
    if (file)
        return Result(fstat(static_cast<int>(file->fh), info));
    return Result(fstatat(g_folder, Below(path), info, AT_SYMLINK_NOFOLLOW));
}

int ReadLink(const char* path, char* buffer, size_t size)
{
    const ssize_t length = readlinkat(g_folder, Below(path), buffer, size - 1);
    if (length < 0)
        return -errno;
    buffer[length] = '\0';
    return 0;
}

int MakeFolder(const char* path, mode_t mode)
{
    const int made = Result(mkdirat(g_folder, Below(path), mode));
    return made != 0 ? made : GiveToTheMaker(path);
}

int Unlink(const char* path) { return Result(unlinkat(g_folder, Below(path), 0)); }
int RemoveFolder(const char* path) { return Result(unlinkat(g_folder, Below(path), AT_REMOVEDIR)); }

int SymLink(const char* target, const char* path)
{
    const int made = Result(symlinkat(target, g_folder, Below(path)));
    return made != 0 ? made : GiveToTheMaker(path);
}

int Rename(const char* from, const char* to, unsigned int flags)
{
    return Result(renameat2(g_folder, Below(from), g_folder, Below(to), flags));
}

int Link(const char* from, const char* to) { return Result(linkat(g_folder, Below(from), g_folder, Below(to), 0)); }

int ChangeMode(const char* path, mode_t mode, fuse_file_info* file)
{
    if (file)
        return Result(fchmod(static_cast<int>(file->fh), mode));
    return Result(fchmodat(g_folder, Below(path), mode, 0));
}

int ChangeOwner(const char* path, uid_t owner, gid_t group, fuse_file_info* file)
{
    if (file)
        return Result(fchown(static_cast<int>(file->fh), owner, group));
    return Result(fchownat(g_folder, Below(path), owner, group, AT_SYMLINK_NOFOLLOW));
}

int Truncate(const char* path, off_t size, fuse_file_info* file)
{
    if (file)
        return Result(ftruncate(static_cast<int>(file->fh), size));
    const int fd = openat(g_folder, Below(path), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    const int result = Result(ftruncate(fd, size));
    close(fd);
    return result;
}

int Times(const char* path, const struct timespec times[2], fuse_file_info* file)
{
    if (file)
        return Result(futimens(static_cast<int>(file->fh), times));
    return Result(utimensat(g_folder, Below(path), times, AT_SYMLINK_NOFOLLOW));
}

int Create(const char* path, mode_t mode, fuse_file_info* file)
{
    const int fd = openat(g_folder, Below(path), (file->flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC) & ~O_NOCTTY, mode);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<uint64_t>(fd);
    return GiveToTheMaker(path);
}

int Open(const char* path, fuse_file_info* file)
{
    const int fd = openat(g_folder, Below(path), (file->flags | O_NOFOLLOW | O_CLOEXEC) & ~O_NOCTTY);
    if (fd < 0)
        return -errno;
    file->fh = static_cast<uint64_t>(fd);
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* file)
{
    return Result(static_cast<int>(pread(static_cast<int>(file->fh), buffer, size, offset)));
}

int Write(const char*, const char* data, size_t size, off_t offset, fuse_file_info* file)
{
    return Result(static_cast<int>(pwrite(static_cast<int>(file->fh), data, size, offset)));
}

int StatFs(const char*, struct statvfs* info) { return Result(fstatvfs(g_folder, info)); }
int Flush(const char*, fuse_file_info*) { return 0; }
int Release(const char*, fuse_file_info* file) { return Result(close(static_cast<int>(file->fh))); }

int Sync(const char*, int dataOnly, fuse_file_info* file)
{
    const int fd = static_cast<int>(file->fh);
    return Result(dataOnly ? fdatasync(fd) : fsync(fd));
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    const int fd = openat(g_folder, Below(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* folder = fd < 0 ? nullptr : fdopendir(fd);
    if (!folder) {
        const int error = errno;
        if (fd >= 0)
            close(fd);
        return -error;
    }
    while (const dirent* entry = readdir(folder))
        fill(buffer, entry->d_name, nullptr, 0, fuse_fill_dir_flags{});
    closedir(folder);
    return 0;
}

void* Init(fuse_conn_info*, fuse_config* config)
{
    // Every entry asked afresh: what the test changes in the folder beneath shows at once.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    config->use_ino = 1;
    std::printf("ready\n");
    std::fflush(stdout);
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <mount point> <folder>\n", argv[0]);
        return 2;
    }
    g_folder = open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (g_folder < 0) {
        std::fprintf(stderr, "%s: the folder %s cannot be opened\n", argv[0], argv[2]);
        return 1;
    }
    fuse_operations operations{};
    operations.getattr = GetAttr;
    operations.readlink = ReadLink;
    operations.mkdir = MakeFolder;
    operations.unlink = Unlink;
    operations.rmdir = RemoveFolder;
    operations.symlink = SymLink;
    operations.rename = Rename;
    operations.link = Link;
    operations.chmod = ChangeMode;
    operations.chown = ChangeOwner;
    operations.truncate = Truncate;
    operations.utimens = Times;
    operations.create = Create;
    operations.open = Open;
    operations.read = Read;
    operations.write = Write;
    operations.statfs = StatFs;
    operations.flush = Flush;
    operations.release = Release;
    operations.fsync = Sync;
    operations.readdir = ReadDir;
    operations.init = Init;
    // In the foreground, one request at a time, named after the folder it serves (a comma or a
    // backslash in its path escaped, as FUSE reads its options).
    std::string options = "default_permissions,allow_other,fsname=";
    for (const char* c = argv[2]; *c; ++c)
        options += *c == ',' || *c == '\\' ? std::string("\\") + *c : std::string(1, *c);
    char* fuseArguments[] = {argv[0],
                             const_cast<char*>("-f"),
                             const_cast<char*>("-s"),
                             const_cast<char*>("-o"),
                             const_cast<char*>(options.c_str()),
                             argv[1],
                             nullptr};
    return fuse_main(6, fuseArguments, &operations, nullptr);
}
