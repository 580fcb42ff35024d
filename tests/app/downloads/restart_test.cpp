// The engine runner killed mid-transfer and started again: the unfinished package comes back,
// its partial file is resumed where it stopped, every file arrives intact, and once it is
// complete nothing comes back any more. Killed after a USB stick took with it bytes of files that
// had arrived, it fetches those files again.

#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using namespace ZpTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The runners a row starts on a USB stick mount it in this program's own mount namespace.
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

// The environment with the home's folders (preferences, unfinished downloads, history) below
// `home`; as it is for an empty one.
std::vector<std::string> EnvironmentWithHome(const fs::path& home)
{
    const std::pair<const char*, const char*> folders[] = {{"HOME", ""},
                                                           {"XDG_CONFIG_HOME", ".config"},
                                                           {"XDG_DATA_HOME", ".local/share"},
                                                           {"XDG_STATE_HOME", ".local/state"},
                                                           {"XDG_CACHE_HOME", ".cache"}};
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        const bool moved = !home.empty() && std::any_of(std::begin(folders), std::end(folders), [&](const auto& f) {
            return text.rfind(std::string(f.first) + "=", 0) == 0;
        });
        if (!moved)
            variables.push_back(text);
    }
    if (!home.empty())
        for (const auto& [name, below] : folders)
            variables.push_back(std::string(name) + "=" + (home / below).string());
    return variables;
}

// Starts the runner with its output in a file (its home's folders below `home`, where given); -1
// when it could not start.
pid_t StartRunner(const std::vector<std::string>& arguments, const fs::path& output, const fs::path& home = {})
{
    std::vector<std::string> args = {ZP_ENGINE_RUNNER};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables = EnvironmentWithHome(home);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (output.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

// The runner's exit status, -1 when it did not exit by itself within the time.
int WaitForRunner(pid_t pid, std::chrono::seconds timeout = 60s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RestartTest : public RigTest {
protected:
    static void SetUpTestSuite()
    {
        // Slow enough to be killed mid-file, quick enough for the rest to follow in seconds.
        setenv("ZP_RIG_SLOW_RATE", "1m", 1);
        RigTest::SetUpTestSuite();
    }
    void SetUp() override
    {
        RigTest::SetUp();
        dir = MakeScratchDir("restart");
        location = dir / "Downloads";
        std::error_code ignored;
        fs::remove_all(RunningDownloads(), ignored);
    }
    // The runner's arguments for downloads into `into` (the test's location unless given).
    std::vector<std::string> Common(const fs::path& into = {}) const
    {
        return {"--ca", rig->CaFile().string(), "--download-location", (into.empty() ? location : into).string()};
    }
    // What a row adds: its ticket, written beside the test under the name `item`, or where it has
    // none, the address `item` alone.
    std::string ItemToAdd(const std::string& ticket, const std::string& item) const
    {
        if (ticket.empty())
            return item;
        WriteFileBytes(dir / item, ticket);
        return (dir / item).string();
    }
    int Run(std::vector<std::string> arguments, const fs::path& output)
    {
        std::vector<std::string> all = Common();
        all.insert(all.end(), arguments.begin(), arguments.end());
        const pid_t pid = StartRunner(all, output);
        return pid < 0 ? -1 : WaitForRunner(pid);
    }
    static fs::path RunningDownloads() { return TestHome() / ".local/share/Zarnworks/Zarn Pellucor/RunningDownloads"; }
    fs::path dir, location;
};

TEST_F(RestartTest, KilledRunnerResumesAfterARestartAndFinishesOnce)
{
    const std::string big = RandomBytes(3000000, 11);
    const std::string small = RandomBytes(20000, 12);
    rig->PutFile("restart/big.bin", big);
    rig->PutFile("restart/small.bin", small);
    const fs::path ticket = dir / "Resume.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->HttpsUrl("slow/restart"), "Resume", "",
                                         {{"big.bin", true, ZlibCrc(big)}, {"small.bin", true, ZlibCrc(small)}}));
    const fs::path package = location / "Resume";

    // First run: killed once the big file is partly there, past its record's first chunk end.
    std::vector<std::string> first = Common();
    first.push_back(ticket.string());
    const pid_t pid = StartRunner(first, dir / "first.out");
    ASSERT_GT(pid, 0);
    fs::path partial;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& name : FilesBelow(package))
            if (name.rfind("big.bin.partdownload.", 0) == 0)
                partial = package / name;
        std::error_code ec;
        if (!partial.empty() && fs::file_size(partial, ec) >= 300000)
            break;
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    ASSERT_FALSE(partial.empty()) << "no partial file appeared";
    const uintmax_t kept = fs::file_size(partial);
    ASSERT_LT(kept, big.size()) << "killed too late";
    EXPECT_TRUE(fs::exists(RunningDownloads() / "Resume.zarndownload"));

    // Second run: restores the package and resumes the big file from the last chunk end its
    // record holds.
    ASSERT_EQ(Run({}, dir / "second.out"), 0) << ReadFileBytes(dir / "second.out.err");
    const std::string key = (RunningDownloads() / "Resume.zarndownload").string();
    EXPECT_EQ(ReadFileBytes(dir / "second.out"), "complete 2/2 " + key + "\n");
    EXPECT_EQ(ReadFileBytes(package / "big.bin"), big);
    EXPECT_EQ(ReadFileBytes(package / "small.bin"), small);
    EXPECT_EQ(FilesBelow(package), (std::vector<std::string>{"big.bin", "small.bin"}));
    EXPECT_TRUE(rig->WaitForRequest("/slow/restart/big.bin",
                                    [&](const AccessEntry& e) {
                                        uintmax_t from = 0;
                                        return e.status == 206 && IsAResumeRangeFor(e.range, kept, from) && from > 0 &&
                                               e.sent == big.size() - from;
                                    }))
        << "no 206 from a chunk end before byte " << kept;

    // Third run: nothing left to restore.
    EXPECT_EQ(Run({}, dir / "third.out"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "third.out"), "");
    EXPECT_TRUE(FilesBelow(RunningDownloads()).empty());
    const auto history = ReadLines(TestHome() / ".local/state/Zarnworks/Zarn Pellucor History.log");
    ASSERT_EQ(history.size(), 1u) << "completed once";
    EXPECT_EQ(history[0].rfind("Test package," + package.string() + ",", 0), 0u) << history[0];
}

// Kills that land right after an event: the saved state must hold at every such moment.
class KillTest : public RestartTest {
protected:
    // Starts the runner and kills it as soon as `happened` holds (checked every millisecond).
    void KillWhen(const std::vector<std::string>& arguments, const fs::path& output,
                  const std::function<bool()>& happened)
    {
        std::vector<std::string> all = Common();
        all.insert(all.end(), arguments.begin(), arguments.end());
        const pid_t pid = StartRunner(all, output);
        ASSERT_GT(pid, 0);
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!happened() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    static size_t CountIn(const fs::path& folder, const std::string& extension)
    {
        size_t count = 0;
        for (const auto& name : FilesBelow(folder))
            if (fs::path(name).extension() == extension && name.find('/') == std::string::npos)
                ++count;
        return count;
    }
    static fs::path History() { return TestHome() / ".local/state/Zarnworks/Zarn Pellucor History.log"; }
};

// At start-up, each saved package is restored while the others wait: a kill just after the
// first one is restored (or has gone to the Trash) loses none of them.
TEST_F(KillTest, KillsDuringTheRestoreLoseNoPackage)
{
    constexpr size_t kPackages = 30;
    rig->PutFile("kill/start.bin", RandomBytes(4000000, 31));
    fs::create_directories(RunningDownloads());
    for (size_t i = 0; i < kPackages; ++i)
        WriteFileBytes(
            RunningDownloads() / ("P" + std::to_string(i) + ".zarndownload"),
            DescriptorXml(rig->HttpsUrl("slow/kill"), "P" + std::to_string(i), "", {{"start.bin", false, 0}}));
    const fs::path trash = TestHome() / ".local/share/Trash/files";
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        const fs::path output = dir / ("start-" + std::to_string(trial) + ".out");
        KillWhen({}, output, [&] {
            const std::string log = ReadFileBytes(output.string() + ".err");
            size_t added = 0;
            for (size_t at = log.find("Downloading data on path"); at != std::string::npos;
                 at = log.find("Downloading data on path", at + 1))
                ++added;
            return added >= 2 || CountIn(trash, ".zarndownload") > 0;
        });
        EXPECT_EQ(CountIn(RunningDownloads(), ".zarndownload"), kPackages);
    }
}

// A package that completes writes its history line once: a kill just after the line, at any
// trial, neither brings it back nor writes the line again.
TEST_F(KillTest, KillAfterTheHistoryLineNeitherRestoresNorRepeats)
{
    rig->PutFile("kill/done.bin", RandomBytes(20000, 32));
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE(trial);
        std::error_code ignored;
        fs::remove(History(), ignored);
        const fs::path ticket = dir / ("Done " + std::to_string(trial) + ".zarndownload");
        WriteFileBytes(ticket, DescriptorXml(rig->HttpsUrl("kill"), "Done " + std::to_string(trial), "",
                                             {{"done.bin", false, 0}}));
        KillWhen({ticket.string()}, dir / "done.out", [&] { return !ReadLines(History()).empty(); });
        ASSERT_EQ(Run({}, dir / "after.out"), 0) << ReadFileBytes(dir / "after.out.err");
        EXPECT_EQ(ReadFileBytes(dir / "after.out"), "") << "the finished package came back";
        EXPECT_EQ(ReadLines(History()).size(), 1u);
        EXPECT_EQ(CountIn(RunningDownloads(), ".zarndownload"), 0u);
    }
}

// A package without CRCs on a USB stick: three of its files arrive, and a few seconds later (once
// its saved state shows them) the stick is pulled (ext4's shutdown) and the program killed before
// it notices, as by a power cut. The stick never holds the bytes of those files, however soon a
// writeback (or another program's `sync`) comes: it is a drive that takes nothing from the first
// write of their bytes on (LosingDrive). Names reach it as they change (dirsync), so it comes back
// with the files emptied under their names (one whose bytes were written out while it arrived,
// without its name). Plugged in again and the program started, the package never completes with a
// file the pull emptied or shortened: once done, every file holds the served bytes, and its
// history line is written once.
TEST_F(KillTest, AKillAfterAPullTakesNoFileItLostAsArrived)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const fs::path images = MakeScratchDir("images");
    const fs::path image = images / "stick.img";
    const fs::path drive = MakeScratchDir("stick");
    // The rig's held files: those it has arrive whole, the two named "stall-<length>" stand still
    // after their first bytes until they are put there for the second run.
    const struct {
        std::string name;
        std::string bytes;
        bool arrives;
    } files[] = {{"durable-setup.bin", RandomBytes(25000, 41), true},
                 {"durable-a.bin", RandomBytes(30000, 42), true},
                 {"durable-b.bin", RandomBytes(20000, 43), true},
                 {"stall-40000", RandomBytes(40000, 44), false},
                 {"stall-50000", RandomBytes(50000, 45), false}};
    std::vector<fs::path> arriving;
    for (const auto& file : files)
        if (file.arrives) {
            arriving.push_back(images / file.name);
            WriteFileBytes(arriving.back(), file.bytes);
        }
    std::string whyNot;
    LosingStick plugged = PlugInLosingStick(ZP_LOSING_DRIVE, image, drive, arriving, LosingDrive::kFromTheWatchedBytes,
                                            whyNot, MS_DIRSYNC);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    LosingDrive& losing = *plugged.losing;
    MountedStick& stick = plugged.stick;
    std::vector<DescriptorEntry> entries;
    for (const auto& file : files) {
        entries.push_back({file.name, false, 0});
        if (file.arrives)
            rig->PutFile(file.name, file.bytes);
        else
            fs::remove(rig->WwwDir() / file.name);
    }
    const fs::path ticket = dir / "Durable.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->PyHttpsUrl("held"), "Durable", "durable-setup.bin", entries));
    const fs::path onStick = drive / "Zarnworks";
    const std::vector<std::string> onTheStick = Common(onStick);
    const fs::path record = RunningDownloads() / "Durable.zarndownload.location";
    const auto arrivalsKept = [&] {
        const auto lines = ReadLines(record);
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("arrived\t", 0) == 0; });
    };
    std::error_code ignored;
    fs::remove(History(), ignored);

    std::vector<std::string> first = onTheStick;
    first.push_back(ticket.string());
    const pid_t pid = StartRunner(first, dir / "pulled.out");
    ASSERT_GT(pid, 0);
    // Shown within the record writer's interval; the bound only keeps a fault from hanging the row.
    bool kept = false;
    const auto deadline = std::chrono::steady_clock::now() + 10 * PlaceRecordWriter::kInterval;
    while (!(kept = arrivalsKept() == 3) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(kept) << "the arrivals never reached the saved state: " << ReadFileBytes(record);
    // Frozen, so that it notices nothing of the pull before it is killed.
    kill(pid, SIGSTOP);
    whyNot = PullOutExt4(drive, true);
    const bool lostBeforeThePull = losing.Pull();
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the runner ended before the pull: " << ReadFileBytes(dir / "pulled.out.err");
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    stick = {};
    losing.Unplug();

    const MountedStick again = MountStick(image, drive, whyNot);
    ASSERT_EQ(whyNot, "") << "plugged in again";
    const fs::path folder = onStick / "Durable";
    for (const auto& file : files)
        ASSERT_TRUE(!file.arrives || ReadFileBytes(folder / file.name) != file.bytes)
            << "the pull took nothing of " << file.name
            << (lostBeforeThePull ? " (though the drive lost its writes from a writeback on)" : "");
    for (const auto& file : files)
        if (!file.arrives)
            rig->PutFile(file.name, file.bytes);
    const pid_t restarted = StartRunner(onTheStick, dir / "after.out");
    ASSERT_GT(restarted, 0);
    ASSERT_EQ(WaitForRunner(restarted), 0) << ReadFileBytes(dir / "after.out.err");
    EXPECT_EQ(ReadFileBytes(dir / "after.out"),
              "complete 5/5 " + (RunningDownloads() / ticket.filename()).string() + "\n");
    for (const auto& file : files) {
        std::error_code absent;
        EXPECT_TRUE(ReadFileBytes(folder / file.name) == file.bytes)
            << file.name << ": " << fs::file_size(folder / file.name, absent) << " bytes";
    }
    EXPECT_EQ(FilesBelow(folder).size(), 5u) << testing::PrintToString(FilesBelow(folder));
    EXPECT_EQ(ReadLines(History()).size(), 1u);
}

// A drive that holds the home (preferences, unfinished downloads, history) beside the download
// location goes, as at a power cut, a moment after its journal's next commit: what the journal
// committed stays, bytes not yet written back are lost (ext4 shut down without its last words).
// Plain ext4 brings such a file back empty; with the journal ordering no data and each block
// placed as it is written, it keeps the file's length over bytes it never held, as xfs does. A
// package of two files with CRCs and a single file by its address cut once the runner says
// `complete`, and a package without CRCs cut once its saved state shows its two arrivals (its
// third file held back by the rig): plugged in again and the runner started, every file holds the
// served bytes, and the package without CRCs completes. Before, the first two came back empty or
// holed with their history line written and nothing left to fetch them again (every run, both
// drives), and the third package took its holed files as arrived on the second drive.
TEST_F(KillTest, WhatTheRecordsVouchForIsOnTheDriveAfterAPowerCut)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string a = RandomBytes(200000, 51), b = RandomBytes(150000, 52), held = RandomBytes(40000, 53);
    rig->PutFile("cut/a.bin", a);
    rig->PutFile("cut/b.bin", b);
    rig->PutFile("cut-a.bin", a);
    rig->PutFile("cut-b.bin", b);
    const struct {
        const char* what;
        const char* options;
    } drives[] = {{"ext4", nullptr}, {"ext4 keeping lengths over lost bytes", "data=writeback,nodelalloc"}};
    struct Served {
        std::string name;
        const std::string* bytes;
    };
    const struct {
        const char* what;
        std::string ticket; // empty: the address alone
        std::string item;
        std::vector<Served> files;
        bool cutAtTheArrivals;
    } cases[] = {
        {"a package of two files with CRCs",
         DescriptorXml(rig->HttpsUrl("cut"), "Cut", "", {{"a.bin", true, ZlibCrc(a)}, {"b.bin", true, ZlibCrc(b)}}),
         "Cut.zarndownload",
         {{"Cut/a.bin", &a}, {"Cut/b.bin", &b}},
         false},
        {"a single file by its address", "", rig->HttpsUrl("cut/a.bin"), {{"a.bin", &a}}, false},
        {"a package without CRCs, cut once its arrivals are kept",
         DescriptorXml(rig->PyHttpsUrl("held"), "Arrivals", "",
                       {{"cut-a.bin", false, 0}, {"cut-b.bin", false, 0}, {"stall-40000", false, 0}}),
         "Arrivals.zarndownload",
         {{"Arrivals/cut-a.bin", &a}, {"Arrivals/cut-b.bin", &b}, {"Arrivals/stall-40000", &held}},
         true},
    };
    for (const auto& kind : drives)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " on " + kind.what);
            const fs::path image = MakeScratchDir("images") / "cut.img";
            const fs::path drive = MakeScratchDir("cut");
            if (const std::string whyNot = MakeExt4Image(image); !whyNot.empty())
                GTEST_SKIP() << whyNot;
            std::string whyNot;
            MountedStick stick = MountStick(image, drive, whyNot, 0, kind.options);
            if (!whyNot.empty())
                GTEST_SKIP() << whyNot;
            const fs::path home = drive / "home", onDrive = drive / "Downloads";
            const std::vector<std::string> common = Common(onDrive);
            fs::remove(rig->WwwDir() / "stall-40000");
            std::vector<std::string> first = common;
            first.push_back(ItemToAdd(c.ticket, c.item));
            const pid_t pid = StartRunner(first, dir / "cut.out", home);
            ASSERT_GT(pid, 0);
            if (c.cutAtTheArrivals) {
                const fs::path record =
                    home / ".local/share/Zarnworks/Zarn Pellucor/RunningDownloads" / (c.item + ".location");
                const auto arrivalsKept = [&] {
                    const auto lines = ReadLines(record);
                    return std::count_if(lines.begin(), lines.end(),
                                         [](const std::string& line) { return line.rfind("arrived\t", 0) == 0; });
                };
                // Shown within the record writer's interval; the bound only keeps a fault from hanging the row.
                const auto deadline = std::chrono::steady_clock::now() + 10 * PlaceRecordWriter::kInterval;
                while (arrivalsKept() != 2 && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(5ms);
                ASSERT_EQ(arrivalsKept(), 2) << ReadFileBytes(record);
                // Frozen, so that it writes nothing more before the cut, and killed after it.
                kill(pid, SIGSTOP);
                whyNot = PowerCutExt4(drive);
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            } else {
                ASSERT_EQ(WaitForRunner(pid), 0) << ReadFileBytes(dir / "cut.out.err");
                const std::string count = std::to_string(c.files.size());
                EXPECT_EQ(ReadFileBytes(dir / "cut.out").rfind("complete " + count + "/" + count + " ", 0), 0u)
                    << ReadFileBytes(dir / "cut.out");
                whyNot = PowerCutExt4(drive);
            }
            if (!whyNot.empty())
                GTEST_SKIP() << whyNot;
            stick = {};
            stick = MountStick(image, drive, whyNot, 0, kind.options);
            ASSERT_EQ(whyNot, "") << "plugged in again";
            rig->PutFile("stall-40000", held);
            const pid_t again = StartRunner(common, dir / "again.out", home);
            ASSERT_GT(again, 0);
            ASSERT_EQ(WaitForRunner(again), 0) << ReadFileBytes(dir / "again.out.err");
            for (const Served& file : c.files) {
                std::error_code absent;
                EXPECT_TRUE(ReadFileBytes(onDrive / file.name) == *file.bytes)
                    << file.name << ": " << fs::file_size(onDrive / file.name, absent) << " bytes";
            }
        }
}

// The home and the download location on one drive, which loses its power as soon as a download
// just added has its first partial file there: what its journal had not committed is lost (ext4
// shut down without its last words), the kept copy's name among it unless its folder was synced.
// Started again, the download is there and completes, and nothing of it is left in the location
// beside its file. So for a package and for a single file by its address. Before, the kept copy
// came back under its temporary name, which the start removes: nothing was restored, and the
// partial file stayed in the location, owned by nothing.
TEST_F(KillTest, ADownloadAddedJustBeforeAPowerCutComesBackAndCompletes)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string bytes = RandomBytes(3000000, 57); // about three seconds at the rig's slow rate
    rig->PutFile("added/big.bin", bytes);
    const struct {
        const char* what;
        std::string ticket; // empty: the address alone
        std::string item;
        std::string file; // in the location
    } cases[] = {
        {"a package", DescriptorXml(rig->HttpsUrl("slow/added"), "Added", "", {{"big.bin", false, 0}}),
         "Added.zarndownload", "Added/big.bin"},
        {"a single file by its address", "", rig->HttpsUrl("slow/added/big.bin"), "big.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path image = MakeScratchDir("images") / "added.img";
        const fs::path drive = MakeScratchDir("added");
        if (const std::string whyNot = MakeExt4Image(image, 16u << 20); !whyNot.empty())
            GTEST_SKIP() << whyNot;
        std::string whyNot;
        MountedStick stick = MountStick(image, drive, whyNot);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        const fs::path home = drive / "home", onDrive = drive / "Downloads";
        const std::vector<std::string> common = Common(onDrive);
        std::vector<std::string> first = common;
        first.push_back(ItemToAdd(c.ticket, c.item));
        const pid_t pid = StartRunner(first, dir / "added.out", home);
        ASSERT_GT(pid, 0);
        const auto partialMade = [&] {
            const auto names = FilesBelow(onDrive);
            return std::any_of(names.begin(), names.end(),
                               [](const std::string& name) { return name.find(".partdownload") != std::string::npos; });
        };
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!partialMade() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        // Frozen, so that it writes nothing more before the cut, and killed after it.
        kill(pid, SIGSTOP);
        ASSERT_TRUE(partialMade()) << ReadFileBytes(dir / "added.out.err");
        whyNot = ShutDownExt4(drive, kExt4NoLogFlush);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        stick = {};
        stick = MountStick(image, drive, whyNot);
        ASSERT_EQ(whyNot, "") << "plugged in again";

        const pid_t again = StartRunner(common, dir / "again.out", home);
        ASSERT_GT(again, 0);
        ASSERT_EQ(WaitForRunner(again), 0) << ReadFileBytes(dir / "again.out.err");
        EXPECT_EQ(ReadFileBytes(dir / "again.out").rfind("complete 1/1 ", 0), 0u)
            << "nothing came back: " << ReadFileBytes(dir / "again.out");
        EXPECT_TRUE(ReadFileBytes(onDrive / c.file) == bytes);
        EXPECT_EQ(FilesBelow(onDrive), (std::vector<std::string>{c.file}));
    }
}

// A package without CRCs onto a stick pulled mid-file, as a power cut takes it: the stick had
// written out the first part of the partial file (its writeback, or another program's sync) and
// its journal the partial file's length, while the bytes after that part never reached it (a drive
// that places each block as it is written and orders no data keeps the length over them, as xfs
// does). Plugged in again and the runner started, the file holds the served bytes: its partial
// file is resumed only from bytes its record vouches for, and the rest is fetched again, where
// the resume went on from the partial file's length and the file completed with the hole inside
// (every run).
TEST_F(KillTest, APartialFileCutMidFileIsResumedOnlyFromBytesOnTheDrive)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const std::string big = RandomBytes(3000000, 55);
    rig->PutFile("cut/big.bin", big);
    const char* const keepsLengths = "data=writeback,nodelalloc";
    const fs::path image = MakeScratchDir("images") / "cut.img";
    const fs::path drive = MakeScratchDir("cut");
    if (const std::string whyNot = MakeExt4Image(image, 16u << 20); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    std::string whyNot;
    MountedStick stick = MountStick(image, drive, whyNot, 0, keepsLengths);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    const fs::path home = drive / "home", onDrive = drive / "Downloads";
    const std::vector<std::string> common = Common(onDrive);
    const fs::path ticket = dir / "Holed.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->HttpsUrl("slow/cut"), "Holed", "", {{"big.bin", false, 0}}));
    std::vector<std::string> first = common;
    first.push_back(ticket.string());
    const pid_t pid = StartRunner(first, dir / "holed.out", home);
    ASSERT_GT(pid, 0);
    fs::path partial;
    std::error_code ec;
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while ((partial.empty() || fs::file_size(partial, ec) < 600000) && std::chrono::steady_clock::now() < deadline) {
        for (const auto& name : FilesBelow(onDrive / "Holed"))
            if (name.rfind("big.bin.partdownload.", 0) == 0)
                partial = onDrive / "Holed" / name;
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGSTOP);
    ASSERT_FALSE(partial.empty()) << "no partial file appeared";
    // The first part written out, as a writeback would, then the cut.
    const int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::sync_file_range(fd, 0, 300000,
                                SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER),
              0);
    ::close(fd);
    whyNot = PowerCutExt4(drive);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!whyNot.empty())
        GTEST_SKIP() << whyNot;
    stick = {};
    stick = MountStick(image, drive, whyNot, 0, keepsLengths);
    ASSERT_EQ(whyNot, "") << "plugged in again";
    const std::string left = ReadFileBytes(partial);
    ASSERT_GE(left.size(), 600000u) << "the drive kept the partial file's length";
    ASSERT_TRUE(left != big.substr(0, left.size())) << "the cut left the partial file whole: no hole to resume past";

    const pid_t again = StartRunner(common, dir / "again.out", home);
    ASSERT_GT(again, 0);
    ASSERT_EQ(WaitForRunner(again), 0) << ReadFileBytes(dir / "again.out.err");
    EXPECT_TRUE(ReadFileBytes(onDrive / "Holed" / "big.bin") == big)
        << fs::file_size(onDrive / "Holed" / "big.bin", ec) << " bytes";
}

// Killed right after 24 small files without CRCs arrived, before its saved state showed them all
// (it follows the arrivals within seconds), the program started again fetches the unrecorded ones
// again, as nothing says they are the download's. Each copy it finds in place holds the download's
// very bytes: it is not kept beside the file (where every one stayed as "<name>.kept" for good),
// and the log says so.
TEST_F(KillTest, FilesFetchedAgainAfterAKillLeaveNoCopiesOfTheirOwnBytes)
{
    constexpr int kFiles = 24;
    std::vector<DescriptorEntry> entries;
    std::vector<std::pair<std::string, std::string>> served;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "crash-" + std::to_string(i) + ".bin";
        served.emplace_back(name, RandomBytes(4000 + 100 * i, 60 + i));
        rig->PutFile(name, served.back().second);
        entries.push_back({name, false, 0});
    }
    // A file the rig holds back after its first bytes, until it is there for the second run.
    const std::string held = RandomBytes(50000, 99);
    fs::remove(rig->WwwDir() / "stall-50000");
    entries.push_back({"stall-50000", false, 0});
    const fs::path ticket = dir / "Crash.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->PyHttpsUrl("held"), "Crash", "", entries));
    const fs::path folder = location / "Crash";
    const fs::path record = RunningDownloads() / "Crash.zarndownload.location";
    const auto arrivalsKept = [&] {
        const auto lines = ReadLines(record);
        return std::count_if(lines.begin(), lines.end(),
                             [](const std::string& line) { return line.rfind("arrived\t", 0) == 0; });
    };
    KillWhen({ticket.string()}, dir / "crash.out", [&] {
        return std::all_of(served.begin(), served.end(), [&](const auto& file) {
            std::error_code absent;
            return fs::file_size(folder / file.first, absent) == file.second.size();
        });
    });
    const auto unrecorded = kFiles - arrivalsKept();
    ASSERT_GT(unrecorded, 0) << "the saved state showed every arrival before the kill";

    rig->PutFile("stall-50000", held);
    ASSERT_EQ(Run({}, dir / "after.out"), 0) << ReadFileBytes(dir / "after.out.err");
    EXPECT_EQ(ReadFileBytes(dir / "after.out"),
              "complete 25/25 " + (RunningDownloads() / ticket.filename()).string() + "\n");
    for (const auto& [name, bytes] : served)
        EXPECT_TRUE(ReadFileBytes(folder / name) == bytes) << name;
    EXPECT_EQ(FilesBelow(folder).size(), static_cast<size_t>(kFiles + 1)) << testing::PrintToString(FilesBelow(folder));
    const std::string log = ReadFileBytes(dir / "after.out.err");
    size_t notKept = 0;
    for (size_t at = log.find("the copy is not kept"); at != std::string::npos;
         at = log.find("the copy is not kept", at + 1))
        ++notKept;
    EXPECT_EQ(notKept, static_cast<size_t>(unrecorded)) << log;
}

// Questions come from the command line: a ticket larger than the disk is refused with No, and
// a URL that fails makes the exit status 1, as does a ticket refused or unreadable, with a line
// of its own that a script can tell from success.
TEST_F(RestartTest, RunnerAnswersFromItsCommandLineAndReportsFailures)
{
    const fs::path refused = dir / "Refused.zarndownload";
    WriteFileBytes(refused, DescriptorXml(rig->HttpUrl("restart"), "Refused", "", {{"x.bin", false, 0}}));
    const fs::path broken = dir / "Broken.zarndownload";
    WriteFileBytes(broken, "<root><VString");
    for (const fs::path& ticket : {refused, broken, dir / "Missing.zarndownload"}) {
        SCOPED_TRACE(ticket.filename().string());
        EXPECT_EQ(Run({ticket.string()}, dir / "refused.out"), 1);
        EXPECT_EQ(ReadFileBytes(dir / "refused.out"), "failed 0/0 " + ticket.string() + "\n");
    }

    const fs::path huge = dir / "Huge.zarndownload";
    WriteFileBytes(huge, DescriptorXml(rig->HttpsUrl("restart"), "Huge", "", {}, "Huge", "1152921504606846976"));
    EXPECT_EQ(Run({huge.string()}, dir / "huge.out"), 0);
    EXPECT_EQ(ReadFileBytes(dir / "huge.out"), "") << "No: nothing added";
    EXPECT_NE(ReadFileBytes(dir / "huge.out.err").find("answer: No"), std::string::npos);

    const std::string missing = rig->HttpsUrl("restart/missing.bin");
    EXPECT_EQ(Run({missing}, dir / "missing.out"), 1);
    EXPECT_EQ(ReadFileBytes(dir / "missing.out"), "failed 0/1 " + missing + "\n");
}

} // namespace
