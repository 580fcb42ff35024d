// Application environment, system information, disk information and URLs against what the
// system's own tools report.

#include "foundation/files/VDiskInfo.h"
#include "foundation/files/VFileSystem.h"
#include "foundation/internet/VURL.h"
#include "foundation/system/ApplicationEnvironment.h"
#include "foundation/system/SystemInfo.h"

#include "tests/support/MadeUpUsers.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/StartProgram.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <gio/gio.h>
#include <gio/gunixmounts.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace VFoundation;
namespace fs = std::filesystem;

namespace {

std::string CommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe))
        out += buffer.data();
    pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string ValueOf(const std::vector<std::string>& lines, const std::string& label)
{
    for (const auto& line : lines)
        if (line.compare(0, label.size(), label) == 0)
            return line.substr(std::min(line.size(), line.find_first_not_of(' ', label.size())));
    return "<missing " + label + ">";
}

// Starts the probe and leaves it running, its standard output into `output` when given: its
// process id (0 when it did not start).
pid_t StartProbe(const std::vector<std::string>& arguments, int output = -1)
{
    return ZpTest::StartProgram(ZP_PLATFORM_PROBE, arguments, output);
}

// Runs the probe to its end: its exit status, and what it wrote to its standard output when asked.
int RunProbe(const std::vector<std::string>& arguments, std::string* output = nullptr)
{
    int ends[2] = {-1, -1};
    if (output && pipe2(ends, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = StartProbe(arguments, ends[1]);
    if (ends[1] >= 0)
        close(ends[1]);
    if (ends[0] >= 0) {
        char chunk[256];
        for (ssize_t got; (got = read(ends[0], chunk, sizeof chunk)) > 0;)
            output->append(chunk, static_cast<size_t>(got));
        close(ends[0]);
    }
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

template <class Predicate>
bool WaitFor(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

TEST(HostReportTest, ValuesMatchTheSystemTools)
{
    SString report;
    GetHostReport(report, false);
    const auto lines = Lines(report.Str());
    ASSERT_EQ(lines.size(), 14u) << report.Str();
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "Detecting host architecture:");
    EXPECT_EQ(lines[13], "");
    EXPECT_EQ(ValueOf(lines, "HostName:"), CommandOutput("hostname"));
    EXPECT_EQ(ValueOf(lines, "UserName:"), CommandOutput("id -un"));
    EXPECT_EQ(ValueOf(lines, "UserHome:"), ZpTest::TestHome().string());
    EXPECT_EQ(ValueOf(lines, "Byte order:"), "Little-endian");
    EXPECT_EQ(ValueOf(lines, "Number of CPUs:"), CommandOutput("nproc"));
    const uint64_t memory =
        std::stoull(CommandOutput("getconf _PHYS_PAGES")) * std::stoull(CommandOutput("getconf PAGESIZE"));
    EXPECT_EQ(lines[6] + "\n", FormatPhysicalMemoryLine(memory).Str());
    EXPECT_EQ(ValueOf(lines, "Operating system:"), "Linux");
    const std::string release = CommandOutput("uname -r");
    EXPECT_EQ(ValueOf(lines, "OS major version:"), std::to_string(std::stoi(release)));
    EXPECT_EQ(ValueOf(lines, "   minor version:"), std::to_string(std::stoi(release.substr(release.find('.') + 1))));
    EXPECT_EQ(lines[7].substr(0, 20), "CPU speed:          ");
    EXPECT_EQ(lines[7].substr(lines[7].size() - 4), " MHz");

    ProbeProcessorFeatures();
    GetHostReport(report, true);
    const auto detailed = Lines(report.Str());
    ASSERT_EQ(detailed.size(), 22u) << report.Str();
    EXPECT_EQ(detailed[10].substr(0, 18), " FPU:             ");
    EXPECT_EQ(detailed[16].substr(0, 18), " Hyperthreading:  ");
    EXPECT_EQ(detailed[20].substr(0, 20), "           build:   ");
    EXPECT_NE(std::string(GetOSName(true).c_str()).find("Linux"), std::string::npos);
}

TEST(HostReportTest, MemoryLineFormats)
{
    struct Case {
        uint64_t bytes;
        const char* line;
    } cases[] = {
        {0, "Physical Memory:    0 B\n"},
        {1024, "Physical Memory:    1024 B\n"},
        {1025, "Physical Memory:    2.000 kB\n"},
        {1048576, "Physical Memory:    1024.000 kB\n"},
        {1048577, "Physical Memory:    2.000 MB\n"},
        {16ull << 30, "Physical Memory:    16.000 GB\n"},
        {(16ull << 30) + 1, "Physical Memory:    17.000 GB\n"},
        {1ull << 40, "Physical Memory:    1024.000 GB\n"},
        {(1ull << 40) + (1ull << 16), "Physical Memory:    2.000 TB\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPhysicalMemoryLine(c.bytes).Str(), c.line) << c.bytes;
}

TEST(HostReportTest, VersionComponents)
{
    struct Case {
        const char* version;
        int major, minor, build;
    } cases[] = {
        {"10.15.7", 10, 15, 7},      {"11.2", 11, 2, 0}, {"10..15", 10, 15, 0},
        {"6.1.0-18-amd64", 6, 1, 0}, {"", 0, 0, 0},      {"x.5", 0, 5, 0},
    };
    for (const Case& c : cases) {
        const auto pieces = SplitVersionComponents(SString(c.version));
        EXPECT_EQ(VersionComponentValue(pieces, 0), c.major) << c.version;
        EXPECT_EQ(VersionComponentValue(pieces, 1), c.minor) << c.version;
        EXPECT_EQ(VersionComponentValue(pieces, 2), c.build) << c.version;
    }
    EXPECT_FALSE(IsBigEndianHost());
    EXPECT_GT(GetPhysicalMemorySize(), 0u);
}

// ---------------------------------------------------------------------------------------------

TEST(DiskInfoTest, RootVolumeAgreesWithDf)
{
    VDiskInfo info;
    EXPECT_EQ(info.m_label, "Unknown");
    EXPECT_EQ(info.m_kind, VDiskInfo::kNotExamined);
    ASSERT_TRUE(GetDiskInfo(VString("/"), info));
    std::istringstream df(CommandOutput("df -B1 --output=size,avail / | tail -n 1"));
    uint64_t size = 0, avail = 0;
    df >> size >> avail;
    EXPECT_EQ(info.m_totalBytes, size);
    const uint64_t tolerance = 64ull << 20; // other processes write meanwhile
    EXPECT_LT(info.m_freeBytes > avail ? info.m_freeBytes - avail : avail - info.m_freeBytes, tolerance);
    EXPECT_EQ(info.m_usedBytes + info.m_freeBytes, info.m_totalBytes);
    EXPECT_EQ(info.m_label, "/");
    EXPECT_EQ(info.m_path, "/");
    EXPECT_EQ(info.m_description, "Unknown");
    EXPECT_EQ(info.m_kind, VDiskInfo::kFixed);

    VDiskInfo untouched;
    untouched.m_freeBytes = 7;
    EXPECT_FALSE(GetDiskInfo(VString("/no/such/volume/zp"), untouched));
    EXPECT_EQ(untouched.m_freeBytes, 7u);
    EXPECT_EQ(untouched.m_kind, 0);
}

class RecordingDelegate : public VDiskInfoDelegate {
public:
    RecordingDelegate(std::vector<int>& log, int id) : m_log(log), m_id(id) {}
    void VolumesChanged() override { m_log.push_back(m_id); }

private:
    std::vector<int>& m_log;
    int m_id;
};

TEST(DiskInfoTest, MountChangesReachEveryDelegateInOrder)
{
    std::vector<int> calls;
    RecordingDelegate first(calls, 1), second(calls, 2);
    std::vector<VDiskInfoDelegate*> delegates{&first, &second};
    ASSERT_NE(CreateDiskInfoNotifier(&delegates), nullptr);
    GUnixMountMonitor* monitor = g_unix_mount_monitor_get();
    g_signal_emit_by_name(monitor, "mounts-changed");
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    ReleaseDiskInfoNotifier();
    g_signal_emit_by_name(monitor, "mounts-changed"); // nobody listens any more
    EXPECT_EQ(calls.size(), 2u);
    g_object_unref(monitor);
}

// ---------------------------------------------------------------------------------------------

TEST(ApplicationEnvironmentTest, IdentifierNamesAndSupportFolders)
{
    InitApplicationEnvironment("com.single", true); // one dot: nothing is taken from it
    EXPECT_EQ(GetCompanyName(), "");
    EXPECT_EQ(GetUserSupportPath(), "");

    InitApplicationEnvironment("com.zarnworks.zarnpellucor", true);
    EXPECT_EQ(GetCompanyName(), "zarnworks");
    const std::string support = (ZpTest::TestHome() / ".local/share/zarnworks/zarnpellucor").string();
    EXPECT_EQ(GetUserSupportPath(), SString(support));
    EXPECT_EQ(GetMachineSupportPath(), GetLocalApplicationSupportDirectory() + "/zarnworks/zarnpellucor");
    struct stat st {};
    ASSERT_EQ(stat(support.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string self = fs::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(GetExecutablePath(), SString(self));
    EXPECT_EQ(GetProductName(), SString(fs::path(self).stem().string()));

    // The support folders are fixed by the first set-up.
    SetUpApplicationPaths("other", "vendor");
    EXPECT_EQ(GetCompanyName(), "vendor");
    EXPECT_EQ(GetUserSupportPath(), SString(support));
    EXPECT_FALSE(fs::exists(ZpTest::TestHome() / ".local/share/vendor"));
    ClearMainBundle();
    SetMainWindowHandle(nullptr);
    ActivateApplication();
}

TEST(ApplicationEnvironmentTest, SecondProcessSeesTheInstanceLock)
{
    EXPECT_EQ(RunProbe({"instance", "ZpLockProbe"}), 0); // nobody holds it yet
    SetProductName("ZpLockProbe");
    ASSERT_TRUE(IsSingleInstance());
    EXPECT_TRUE(IsSingleInstance()); // asking again keeps our own lock
    EXPECT_EQ(RunProbe({"instance", "ZpLockProbe"}), 1);
    EXPECT_EQ(RunProbe({"instance", "SomeOtherApp"}), 0);
    const fs::path lock = fs::path(g_get_user_runtime_dir()) / "ZpLockProbe.lock";
    EXPECT_TRUE(fs::exists(lock));
}

// A start that meets the lock held waits only for a copy that has marked itself ending, and only
// within its bound; a copy that runs on is answered at once.
TEST(ApplicationEnvironmentTest, AStartWaitsForACopyThatIsEndingWithinItsBound)
{
    struct Row {
        const char* holder; // how the copy that holds the lock stands
        const char* boundMs;
        bool endsDuringTheWait;
        int expected; // the waiting start's status: 0 it has the lock, 1 not
    };
    const Row rows[] = {
        {"ending", "60000", true, 0},
        {"running", "60000", false, 1},
        {"ending", "300", false, 1},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.holder) + " copy, bound " + row.boundMs + " ms");
        const std::string product = "ZpEndingProbe" + std::to_string(index++);
        const fs::path go = ZpTest::MakeScratchDir("ending") / "go";
        int ends[2] = {-1, -1};
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        const pid_t holder = StartProbe({"hold", product, row.holder, go.string()}, ends[1]);
        close(ends[1]);
        char ready[6] = {};
        ASSERT_EQ(read(ends[0], ready, 5), 5) << "the copy did not take the lock";
        close(ends[0]);

        const auto startedAt = std::chrono::steady_clock::now();
        const pid_t waiter = StartProbe({"wait", product, row.boundMs});
        int status = 0;
        bool ended = false;
        if (row.endsDuringTheWait) {
            // The copy ends while the start waits; a start that did not wait has been refused by
            // now (a slow start only makes the row weaker, never wrong).
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            ended = waitpid(waiter, &status, WNOHANG) == waiter;
            EXPECT_FALSE(ended) << "the start did not wait";
            ZpTest::WriteFileBytes(go, "");
        }
        if (!ended) {
            ASSERT_EQ(waitpid(waiter, &status, 0), waiter);
        }
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, row.expected);
        if (!row.endsDuringTheWait) {
            EXPECT_LT(std::chrono::steady_clock::now() - startedAt, std::chrono::seconds(30)) << "waited too long";
        }
        ZpTest::WriteFileBytes(go, "");
        ASSERT_EQ(waitpid(holder, &status, 0), holder);
    }
}

TEST(ApplicationEnvironmentTest, LaunchPassesTheArgumentIntactWithoutAShell)
{
    const fs::path dir = ZpTest::MakeScratchDir("launch");
    const fs::path record = dir / "record";
    const fs::path script = ZpTest::SourceDir() / "tests/foundation/system/fixtures/record-args.sh";
    setenv("ZP_RECORD_FILE", record.c_str(), 1);

    const std::string argument = "a b; touch " + (dir / "injected").string() + " $(id) 'q' \"d\" * |x";
    const pid_t pid = LaunchApplication(VString(script.c_str()), VString(argument.c_str()));
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_EQ(ZpTest::ReadFileBytes(record), argument + std::string(1, '\0'));
    EXPECT_FALSE(fs::exists(dir / "injected"));
    // The child is reaped: no zombie stays behind.
    EXPECT_TRUE(WaitFor([&] { return kill(pid, 0) != 0; }));

    // An empty argument is not passed at all.
    fs::remove(record);
    ASSERT_GT(LaunchApplication(VString(script.c_str()), VString("")), 0);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_EQ(ZpTest::ReadFileBytes(record), "");

    ZpTest::WriteFileBytes(dir / "plain.txt", "not a program");
    EXPECT_EQ(LaunchApplication(VString((dir / "plain.txt").c_str()), VString("x")), 0);
    EXPECT_EQ(LaunchApplication(VString((dir / "missing").c_str()), VString("x")), 0);
    EXPECT_EQ(LaunchApplication(VString(dir.c_str()), VString("x")), 0);
    unsetenv("ZP_RECORD_FILE");
}

// A program started for the user (a product, an uninstaller) reads nothing of the application's
// own input: started from a terminal, it would read that terminal beside the shell. The
// application's input here is a pipe, as a terminal would be, so that the row does not pass just
// because the test runner gives it the null device; each start writes what its input is.
TEST(ApplicationEnvironmentTest, ALaunchedProgramsInputIsTheNullDevice)
{
    const fs::path dir = ZpTest::MakeScratchDir("launch-input");
    ZpTest::WriteFileBytes(dir / "which-input.sh",
                           "#!/bin/sh\nreadlink /proc/self/fd/0 > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    fs::permissions(dir / "which-input.sh", fs::perms(0755));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int ownInput = dup(STDIN_FILENO);
    ASSERT_EQ(dup2(ends[0], STDIN_FILENO), STDIN_FILENO);
    const fs::path launched = dir / "launched", held = dir / "held";
    const pid_t pid = LaunchApplication(VString((dir / "which-input.sh").c_str()), VString(launched.c_str()));
    const int folder = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int file = open((dir / "which-input.sh").c_str(), O_RDONLY | O_CLOEXEC);
    const pid_t heldPid = LaunchApplicationFile(folder, file, VString("which-input.sh"), VString(held.c_str()));
    dup2(ownInput, STDIN_FILENO);
    for (int fd : {ownInput, ends[0], ends[1], folder, file})
        close(fd);
    ASSERT_GT(pid, 0);
    ASSERT_GT(heldPid, 0);
    for (const fs::path& record : {launched, held}) {
        SCOPED_TRACE(record.filename().string());
        ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
        EXPECT_EQ(ZpTest::ReadFileBytes(record), "/dev/null\n");
    }
}

// A held script in a folder: whoever may write in the folder may swap its name for another file at
// any moment, between the last look at the name and the start too. The interpreter reads a script
// by the name it is given, so a script starts by its own name ("./setup.sh", its $0, so that it
// finds its package beside itself) in a folder only the user may change (with a group of the
// user's alone, too), and in a folder others may write in it is not started at all, however its
// name is swapped (a child exchanges it with another script's name, or with a link, as fast as it
// can): started through its descriptor, it would run under a name not its own. The probe holds the
// script and starts it; each script writes who it is and its $0 into a pipe the probe reads until
// it has ended.
constexpr const char* kOthersMayChangeItsFolder =
    "Others may put another file in its place in its folder, so it is not started by its name.";

TEST(ApplicationEnvironmentTest, AHeldScriptStartsByItsNameOrNotAtAllWhereOthersMayWrite)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    constexpr int kStarts = 150;
    const std::string answer = " > /dev/fd/50\n"; // the descriptor the probe reads the answers from
    enum class Swap { kNone, kAnotherFile, kALink };
    const struct {
        const char* what;
        mode_t folderMode;
        Swap swap;
    } cases[] = {
        {"others may write, the name swapped with another file's", 0777, Swap::kAnotherFile},
        {"others may write, the name swapped with a link", 0777, Swap::kALink},
        {"only the user may write", 0755, Swap::kNone},
        {"only the user and the user's own group may write", 0775, Swap::kNone},
    };
    const struct passwd* const user = getpwuid(geteuid());
    const struct group* const group = getgrgid(getegid());
    const std::string othersInGroup = CommandOutput("getent passwd | awk -F: '$4 == " + std::to_string(getegid()) +
                                                    " && $3 != " + std::to_string(geteuid()) + "'");
    const bool ownGroup =
        user && group && std::string(user->pw_name) == group->gr_name && !group->gr_mem[0] && othersInGroup.empty();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if ((c.folderMode & S_IWGRP) != 0 && c.swap == Swap::kNone && !ownGroup) {
            std::printf("Not covered: this user's group is not the user's alone\n");
            continue;
        }
        const fs::path dir = ZpTest::MakeScratchDir("launch-swap");
        ZpTest::WriteFileBytes(dir / "setup.sh", "#!/bin/sh\nprintf 'checked %s' \"$0\"" + answer);
        ZpTest::WriteFileBytes(dir / "other.sh", "#!/bin/sh\nprintf 'other %s' \"$0\"" + answer);
        fs::permissions(dir / "setup.sh", fs::perms(0755));
        fs::permissions(dir / "other.sh", fs::perms(0755));
        if (c.swap == Swap::kALink)
            fs::create_symlink("other.sh", dir / "swap");
        fs::permissions(dir, static_cast<fs::perms>(c.folderMode));
        const char* const partner = c.swap == Swap::kALink ? "swap" : "other.sh";
        pid_t swapper = 0;
        if (c.swap != Swap::kNone) {
            swapper = StartProbe({"swap", dir, "setup.sh", partner});
            ASSERT_GT(swapper, 0);
        }
        // Stopped however the case ends.
        const std::unique_ptr<const pid_t, void (*)(const pid_t*)> stopSwapper(&swapper, [](const pid_t* pid) {
            if (*pid > 0) {
                kill(*pid, SIGKILL);
                waitpid(*pid, nullptr, 0);
            }
        });
        std::string said;
        ASSERT_EQ(RunProbe({"starts", dir, "setup.sh", std::to_string(c.swap == Swap::kNone ? 1 : kStarts)}, &said), 0)
            << said;
        const auto lines = Lines(said);
        EXPECT_EQ(ValueOf(lines, "wrong"), "0")
            << "of " << ValueOf(lines, "started") << " starts, another file than the one held ran";
        if (c.swap == Swap::kNone) {
            EXPECT_EQ(ValueOf(lines, "first"), "checked ./setup.sh");
        } else {
            EXPECT_EQ(ValueOf(lines, "started"), "0");
            EXPECT_EQ(ValueOf(lines, "reason"), kOthersMayChangeItsFolder);
        }
        fs::permissions(dir, fs::perms(0755));
    }
}

// The same where the mode bits of a folder do not tell who may write there: a folder with an
// access list granting another user write (its group bits show the list's mask, and its group may
// be the user's own), or whose group, named after the user and listing nobody, is another user's
// primary group (such users are not listed in the group). Two made-up users (in passwd and group
// files of the test's own, which the probe puts in place of the system's for itself alone) act:
// one holds the folder and starts its script there, while the other exchanges its name with the
// other's own script as fast as it can. No start runs the other's file, and none runs at all.
// Without the list or the other user, or with a list that names the user alone, the user's
// folders keep the script's name; so does the sticky bit of a folder the two share, where the
// other user still writes but cannot exchange the user's name with theirs.
TEST(ApplicationEnvironmentTest, AHeldScriptIsNotStartedWhereTheModeBitsHideWhoMayWrite)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    constexpr uid_t kUser = 64410, kOther = 64411;
    constexpr gid_t kUsersGroup = 64410, kOthersGroup = 64411;
    enum class List { kNone, kOtherUserWrites, kUserAlone };
    enum class Swapper { kNone, kSwaps, kHeldBack };
    const struct {
        const char* what;
        mode_t folderMode;
        List list;
        gid_t othersPrimaryGroup;
        Swapper swapper;
    } cases[] = {
        {"0755, with an access list granting another user write", 0755, List::kOtherUserWrites, kOthersGroup,
         Swapper::kSwaps},
        {"0775, the user's group another user's primary group", 0775, List::kNone, kUsersGroup, Swapper::kSwaps},
        {"the user's own 0755", 0755, List::kNone, kOthersGroup, Swapper::kNone},
        {"0775, the user's group the user's alone", 0775, List::kNone, kOthersGroup, Swapper::kNone},
        {"0755, with an access list naming the user alone", 0755, List::kUserAlone, kOthersGroup, Swapper::kNone},
        {"03775, the user's group another user's primary group", 03775, List::kNone, kUsersGroup, Swapper::kHeldBack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = ZpTest::MakeScratchDir("launch-hidden-writers");
        const fs::path passwd = dir / "passwd", group = dir / "group", folder = dir / "package";
        ZpTest::WriteFileBytes(passwd, "root:x:0:0::/root:/bin/sh\n"
                                       "zpuser:x:64410:64410::/nonexistent:/bin/sh\n"
                                       "zpother:x:64411:" +
                                           std::to_string(c.othersPrimaryGroup) + "::/nonexistent:/bin/sh\n");
        ZpTest::WriteFileBytes(group, "root:x:0:\nzpuser:x:64410:\nzpother:x:64411:\n");
        ZpTest::WriteFileBytes(folder / "setup.sh", "#!/bin/sh\nprintf 'checked %s' \"$0\" > /dev/fd/50\n");
        ZpTest::WriteFileBytes(folder / "other.sh", "#!/bin/sh\nprintf 'other %s' \"$0\" > /dev/fd/50\n");
        for (const auto& [name, owner] : {std::pair{"setup.sh", kUser}, std::pair{"other.sh", kOther}}) {
            ASSERT_EQ(chown((folder / name).c_str(), owner, owner), 0);
            ASSERT_EQ(chmod((folder / name).c_str(), 0755), 0);
        }
        ASSERT_EQ(chown(folder.c_str(), kUser, kUsersGroup), 0);
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
        const bool listed =
            c.list == List::kNone || ZpTest::GrantWriteByAccessList(folder, c.list == List::kUserAlone ? kUser : kOther,
                                                                    ZpTest::AccessListOf::kFolder);
        if (!listed) {
            std::printf("Not covered: this file system keeps no access lists (%s)\n", std::strerror(errno));
            continue;
        }
        pid_t swapper = 0;
        if (c.swapper != Swapper::kNone) {
            swapper = StartProbe({"as", std::to_string(kOther), std::to_string(c.othersPrimaryGroup), folder, "-", "-",
                                  "swap", ".", "setup.sh", "other.sh"});
            ASSERT_GT(swapper, 0);
        }
        // Stopped however the case ends.
        const std::unique_ptr<const pid_t, void (*)(const pid_t*)> stopSwapper(&swapper, [](const pid_t* pid) {
            if (*pid > 0) {
                kill(*pid, SIGKILL);
                waitpid(*pid, nullptr, 0);
            }
        });
        if (c.swapper == Swapper::kSwaps) {
            ASSERT_TRUE(WaitFor([&] {
                return ZpTest::ReadFileBytes(folder / "setup.sh").find("other") != std::string::npos;
            })) << "the other user does not exchange the names";
        }
        if (c.swapper == Swapper::kHeldBack) {
            int refused = 0;
            ASSERT_EQ(waitpid(swapper, &refused, 0), swapper);
            swapper = 0;
            ASSERT_TRUE(WIFEXITED(refused) && WEXITSTATUS(refused) == 9) << "the exchange was not refused";
        }
        const bool swaps = c.swapper == Swapper::kSwaps;
        std::string said;
        const int status = RunProbe({"as", std::to_string(kUser), std::to_string(kUsersGroup), folder, passwd, group,
                                     "starts", ".", "setup.sh", swaps ? "150" : "1"},
                                    &said);
        if (status == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        ASSERT_EQ(status, 0) << said;
        if (swaps) {
            EXPECT_EQ(waitpid(swapper, nullptr, WNOHANG), 0) << "the other user stopped exchanging the names";
        }
        const auto lines = Lines(said);
        EXPECT_EQ(ValueOf(lines, "wrong"), "0")
            << "of " << ValueOf(lines, "started") << " starts, another file than the one held ran";
        if (!swaps) {
            EXPECT_EQ(ValueOf(lines, "first"), "checked ./setup.sh");
        } else {
            EXPECT_EQ(ValueOf(lines, "started"), "0");
            EXPECT_EQ(ValueOf(lines, "reason"), kOthersMayChangeItsFolder);
        }
    }
}

TEST(ApplicationEnvironmentTest, EventLoopRunsUntilStopped)
{
    // Stopped from inside: the loop dispatches its sources, and returns once one of them stops it.
    int ticks = 0;
    g_timeout_add(
        5,
        [](gpointer data) -> gboolean {
            int& count = *static_cast<int*>(data);
            if (++count < 3)
                return G_SOURCE_CONTINUE;
            StopApplicationLoop();
            return G_SOURCE_REMOVE;
        },
        &ticks);
    RunApplicationLoop();
    EXPECT_EQ(ticks, 3);

    // Stopped from another thread, once the loop is seen dispatching: it returns only then.
    std::atomic<bool> dispatched{false}, stopped{false};
    g_idle_add(
        [](gpointer data) -> gboolean {
            static_cast<std::atomic<bool>*>(data)->store(true);
            return G_SOURCE_REMOVE;
        },
        &dispatched);
    std::thread stopper([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!dispatched && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        stopped = true;
        StopApplicationLoop();
    });
    RunApplicationLoop();
    stopper.join();
    EXPECT_TRUE(dispatched);
    EXPECT_TRUE(stopped) << "the loop returned before it was stopped";
}

// ---------------------------------------------------------------------------------------------

TEST(URLTest, PercentEncoding)
{
    struct Case {
        const char* text;
        const char* encoded;
    } cases[] = {
        {"a b/c~d", "a%20b%2Fc%7Ed"},           {"AZaz09-._", "AZaz09-._"}, {"\xE9", "%E9"}, {"", ""},
        {"100%+&=?#", "100%25%2B%26%3D%3F%23"},
    };
    for (const Case& c : cases) {
        VString out("previous");
        VInternet::UrlEncode(VString(c.text), out);
        EXPECT_EQ(out, c.encoded) << c.text;
        std::string appended = "https://host/base/";
        VInternet::AppendUrlEncoded(c.text, appended);
        EXPECT_EQ(appended, std::string("https://host/base/") + c.encoded) << c.text;
    }
}

TEST(URLTest, ValueBehaviour)
{
    using VInternet::VURL;
    VURL a, b;
    a.SetText("https://example.test/a");
    b.SetText("https://example.test/a");
    EXPECT_TRUE(a.IsEqual(&b));
    EXPECT_TRUE(a == b);
    VString sameText("https://example.test/a");
    EXPECT_FALSE(a.IsEqual(&sameText));

    auto clone = VObjectRef<VURL>::CastFrom(a.Clone());
    ASSERT_TRUE(clone);
    clone->SetText("https://example.test/changed");
    EXPECT_EQ(a.GetText(), "https://example.test/a");
    EXPECT_FALSE(a.IsEqual(clone.Get()));
    VURL copy(a);
    b = *clone;
    EXPECT_EQ(copy.GetText(), "https://example.test/a");
    EXPECT_EQ(b.GetText(), "https://example.test/changed");

    VObjectRef<VObject> made;
    VClass::CreateInstance(made, VClass::FindClass("VURL"));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetClass()->GetParent(), VObject::GetStaticClass());
}

TEST(URLTest, BrowserTargets)
{
    using VInternet::VURL;
    const fs::path dir = ZpTest::MakeScratchDir("help pages");
    gchar* uri = g_filename_to_uri(dir.c_str(), nullptr, nullptr);
    const std::string dirUri = uri;
    g_free(uri);
    struct Case {
        const char* base;
        const char* file;
        std::string target;
    } cases[] = {
        {nullptr, "a\\b.html", "file:///a/b.html"},
        {nullptr, "/abs/page.html", "file:///abs/page.html"},
        {"https://example.test/help", "page.html", "https://example.test/help/page.html"},
        {"https://example.test/x\\y", nullptr, "https://example.test/x\\y"},
        {dir.c_str(), "index #1.html", dirUri + "/index%20%231.html"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VURL::MakeBrowserTarget(c.base, c.file).Str(), c.target) << (c.base ? c.base : "null");
}

} // namespace
