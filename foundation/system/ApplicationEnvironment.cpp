#include "foundation/system/ApplicationEnvironment.h"

#include "foundation/system/PathWriters.h"

#include "foundation/files/VFileSystem.h"

#include <glib.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace VFoundation {

namespace {

struct Environment {
    std::mutex lock;
    bool bundleSet = false;
    void* mainWindow = nullptr;
    std::string identifier;
    std::string product;
    std::string company;
    std::string companyAndProduct;
    std::string productName;
    std::string executablePath;
    std::string machineSupportPath;
    std::string userSupportPath;
    int instanceLock = -1;
    std::string lockedName; // the instance lock's name: later start-up may rename the product
    int endingMark = -1;
};

Environment& Env()
{
    static Environment environment;
    return environment;
}

std::string RunningExecutable()
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        if (static_cast<size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::string WithoutExtension(const std::string& name)
{
    const auto dot = name.rfind('.');
    return (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
}

std::string BaseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The name other copies of this application look for.
std::string InstanceName()
{
    Environment& env = Env();
    std::string name = !env.productName.empty()  ? env.productName
                       : !env.identifier.empty() ? env.identifier
                                                 : WithoutExtension(BaseName(RunningExecutable()));
    for (char& c : name)
        if (c == '/' || c == '\0')
            c = '_';
    return name.empty() ? std::string("application") : name;
}

GMainLoop* MainLoop()
{
    static GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    return loop;
}

} // namespace

void InitApplicationEnvironment(const char* applicationIdentifier, bool setUpPaths)
{
    std::string product, company;
    {
        Environment& env = Env();
        std::lock_guard<std::mutex> guard(env.lock);
        env.bundleSet = true;
        if (!applicationIdentifier || !*applicationIdentifier)
            return;
        env.identifier = applicationIdentifier;
        const auto first = env.identifier.find('.');
        const auto second = first == std::string::npos ? first : env.identifier.find('.', first + 1);
        if (second == std::string::npos || !setUpPaths)
            return;
        company = env.identifier.substr(first + 1, second - first - 1);
        product = env.identifier.substr(second + 1);
    }
    SetProductName(product.c_str());
    SetUpApplicationPaths(product.c_str(), company.c_str());
}

void SetProductName(const char* name)
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    env.productName = name ? name : "";
}

void SetUpApplicationPaths(const char* product, const char* company)
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    env.product = product ? product : "";
    env.company = company ? company : "";
    env.companyAndProduct = env.company + "/" + env.product;
    if (!env.identifier.empty()) {
        const std::string executable = RunningExecutable();
        if (executable.empty()) {
            std::fprintf(stderr, "ThisBundle == 0\n");
        } else {
            env.productName = WithoutExtension(BaseName(executable));
            env.executablePath = executable;
        }
    }
    if (env.machineSupportPath.empty()) {
        SString path = GetLocalApplicationSupportDirectory();
        path.AppendPathComponent(env.company.c_str()).AppendPathComponent(env.product.c_str());
        env.machineSupportPath = path.Str();
    }
    if (env.userSupportPath.empty()) {
        SString path = GetUserApplicationSupportDirectory();
        path.AppendPathComponent(env.company.c_str()).AppendPathComponent(env.product.c_str());
        env.userSupportPath = path.Str();
        // Private to the user: nothing of ours is world-writable.
        if (!IsDirectory(path))
            CreateDirectory(path, 0700);
    }
}

VString GetExecutablePath()
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    return VString(SString(env.executablePath.empty() ? RunningExecutable() : env.executablePath));
}

void ClearMainBundle()
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    env.bundleSet = false;
}

void SetMainWindowHandle(void* handle)
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    env.mainWindow = handle;
}

// One text of the record, read under its lock.
static SString Field(std::string Environment::*field)
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    return SString(env.*field);
}

SString GetProductName() { return Field(&Environment::productName); }
SString GetCompanyName() { return Field(&Environment::company); }
SString GetUserSupportPath() { return Field(&Environment::userSupportPath); }
SString GetMachineSupportPath() { return Field(&Environment::machineSupportPath); }

namespace {

// A file of ours in $XDG_RUNTIME_DIR named after the instance, opened for locking (close-on-exec:
// programs we start must not hold our locks after we end); -1 when there is no place for it.
int OpenInstanceFile(const std::string& name, const char* extension)
{
    const std::string folder = g_get_user_runtime_dir();
    g_mkdir_with_parents(folder.c_str(), 0700);
    const std::string path = folder + "/" + name + extension;
    return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

// Takes the instance lock for this process when nobody holds it. The caller holds env.lock.
bool TakeInstanceLock(Environment& env)
{
    if (env.instanceLock >= 0)
        return true;
    const std::string name = InstanceName();
    const int fd = OpenInstanceFile(name, ".lock");
    if (fd < 0)
        return true; // no place for a lock: nothing can say another copy runs
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    env.instanceLock = fd;
    env.lockedName = name;
    return true;
}

// Whether a copy has marked itself ending (MarkInstanceEnding) and not ended yet.
bool IsAnInstanceEnding()
{
    const int fd = OpenInstanceFile(InstanceName(), ".ending");
    if (fd < 0)
        return false;
    const bool ending = flock(fd, LOCK_SH | LOCK_NB) != 0;
    close(fd);
    return ending;
}

} // namespace

bool IsSingleInstance()
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    return TakeInstanceLock(env);
}

bool WaitForSingleInstance(std::chrono::milliseconds bound)
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!TakeInstanceLock(env)) {
        // Asked again after the look: the copy may have ended between the two.
        if (!IsAnInstanceEnding())
            return TakeInstanceLock(env);
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void MarkInstanceEnding()
{
    Environment& env = Env();
    std::lock_guard<std::mutex> guard(env.lock);
    if (env.endingMark >= 0)
        return;
    // Beside the lock this process holds, whatever the product is called by now.
    const int fd = OpenInstanceFile(env.lockedName.empty() ? InstanceName() : env.lockedName, ".ending");
    if (fd >= 0 && flock(fd, LOCK_EX) != 0) {
        close(fd);
        return;
    }
    env.endingMark = fd;
}

void ActivateApplication() {}

namespace {

constexpr const char* kNotAProgram = "The file is not a program that can be started.";
constexpr const char* kFolderNotAProgram = "The folder is not a program that can be started.";
constexpr const char* kFolderOthersMayChange =
    "Others may put another file in its place in its folder, so it is not started by its name.";
constexpr const char* kNameNoLongerTheFile = "Its name in its folder no longer names the file that was checked.";

pid_t Fail(SString* reason, const char* why)
{
    if (reason)
        *reason = why;
    return 0;
}

// Starts `executable` as a new process in a session of its own, without a shell, with `name` as
// its argv[0] and the argument as its only argument (none when empty); `actions` may be null. The
// process id, or 0 with the reason given. Unless the caller waits for it, a watcher reaps it.
enum class Reaping { kByUs, kByCaller };
pid_t Spawn(const char* executable, const VString& name, const VString& argument,
            const posix_spawn_file_actions_t* actions, SString* reason, Reaping reaping = Reaping::kByUs,
            char* const* environment = environ)
{
    std::vector<char*> argv{const_cast<char*>(name.c_str())};
    if (!argument.IsEmpty())
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, executable, actions, &attributes, argv.data(), environment);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        std::fprintf(stderr, "Unknown ex with path for launch %s (%s)\n", name.c_str(), argument.c_str());
        return Fail(reason, std::strerror(result));
    }
    if (reaping == Reaping::kByCaller)
        return pid;
    // Nobody else waits for the child; a small watcher reaps it when it ends.
    std::thread([pid]() {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return pid;
}

// The process's environment with PATH as ProgramSearchPath gives it, for a program started in a
// folder others may add files to.
std::vector<std::string> EnvironmentWithSearchPath()
{
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry)
        if (std::strncmp(*entry, "PATH=", 5) != 0)
            entries.emplace_back(*entry);
    std::string path = "PATH=";
    for (const std::string& folder : ProgramSearchPath())
        path.append(path.size() > 5 ? ":" : "").append(folder);
    entries.push_back(std::move(path));
    return entries;
}

// True for a file that begins with "#!".
bool IsScript(int descriptor)
{
    char head[2] = {};
    return pread(descriptor, head, sizeof head, 0) == 2 && head[0] == '#' && head[1] == '!';
}

// True when nobody but this user may put another file in the place of `file` in the folder, as
// the rule judges it from the root down: only there does a name found to be the file held stay
// that file until the system looks it up again to start it. Whoever else may rename it there may
// swap another file in at any moment.
bool OnlyTheUserMayReplace(int folder, const struct stat& file, PathWriters* given)
{
    struct stat info {};
    if (fstat(folder, &info) != 0 || !S_ISDIR(info.st_mode))
        return false;
    std::optional<PathWriters> own;
    PathWriters& writers = given ? *given : own.emplace();
    return !writers.MayReplace(writers.Inside(folder), folder, file).Any();
}

// True when `name` in `folder` is, right now, the file described by `file`, and not a link.
bool StillNames(int folder, const std::string& name, const struct stat& file)
{
    struct stat now {};
    return fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(now.st_mode) &&
           now.st_dev == file.st_dev && now.st_ino == file.st_ino;
}

} // namespace

std::vector<std::string> ProgramSearchPath()
{
    const char* const variable = std::getenv("PATH");
    const std::string path = variable ? variable : "";
    std::vector<std::string> folders;
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        if (path[start] == '/')
            folders.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    if (folders.empty())
        folders = {"/usr/local/bin", "/usr/bin", "/bin"};
    return folders;
}

pid_t LaunchApplication(const VString& applicationPath, const VString& argument, SString* reason)
{
    struct stat st {};
    if (applicationPath.IsEmpty() || access(applicationPath.c_str(), F_OK) != 0)
        return Fail(reason, "The file does not exist.");
    if (stat(applicationPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(applicationPath.c_str(), X_OK) != 0) {
        std::fprintf(stderr, "Unknown ex with path for launch %s (%s)\n", applicationPath.c_str(), argument.c_str());
        return Fail(reason, S_ISDIR(st.st_mode) ? kFolderNotAProgram : kNotAProgram);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // As a desktop's launcher starts it: started from a terminal, it would read that terminal
    // beside the shell.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const pid_t pid = Spawn(applicationPath.c_str(), applicationPath, argument, &actions, reason);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

pid_t LaunchApplicationFile(int folder, int descriptor, const VString& name, const VString& argument, SString* reason,
                            int output, PathWriters* writers)
{
    struct stat st {};
    const std::string entry = name.c_str();
    const std::string ownName = "./" + entry;
    if (descriptor < 0 || folder < 0 || entry.empty() || entry.find('/') != std::string::npos ||
        fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0111) == 0) {
        std::fprintf(stderr, "Unknown ex with path for launch %s (%s)\n", ownName.c_str(), argument.c_str());
        return Fail(reason, kNotAProgram);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addfchdir_np(&actions, folder);
    // As a desktop's launcher starts it: nobody answers on our input (a terminal long left, a
    // pipe nobody writes to), so a question it asks there ends at once instead of waiting unseen.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output, STDERR_FILENO);
    }
    // The interpreter of a script reads it by the name it is given: started through its
    // descriptor, it would find itself under a name not its own, and the files of its package not
    // beside it. It starts by its own name, or not at all.
    std::string executable = "/proc/self/fd/" + std::to_string(descriptor);
    if (IsScript(descriptor)) {
        const char* const refusal = !OnlyTheUserMayReplace(folder, st, writers) ? kFolderOthersMayChange
                                    : !StillNames(folder, entry, st)            ? kNameNoLongerTheFile
                                                                                : nullptr;
        if (refusal) {
            posix_spawn_file_actions_destroy(&actions);
            return Fail(reason, refusal);
        }
        executable = ownName;
    }
    // Started in its folder, it finds its programs only where PATH names them by their full path.
    std::vector<std::string> environment = EnvironmentWithSearchPath();
    std::vector<char*> entries;
    for (std::string& entry : environment)
        entries.push_back(entry.data());
    entries.push_back(nullptr);
    const pid_t pid = Spawn(executable.c_str(), VString(ownName.c_str()), argument, &actions, reason,
                            output >= 0 ? Reaping::kByCaller : Reaping::kByUs, entries.data());
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void RunApplicationLoop() { g_main_loop_run(MainLoop()); }

void StopApplicationLoop() { g_main_loop_quit(MainLoop()); }

} // namespace VFoundation
