// What the application hands to the desktop on the user's behalf, when the desktop fails it: the
// user is told in a box, with the path and the reason, whichever hand-off it was.

#include "app/DesktopHandOff.h"
#include "app/InstallerOutput.h"
#include "app/InstallerWatch.h"
#include "app/MessageBox.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/InstallerRule.h"
#include "app/products/QuietShellServices.h"
#include "foundation/internet/Crc32.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/support/MadeUpUsers.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using VFoundation::SString;

namespace {

// The shell as the hand-off sees it: the lines it logs are kept.
class LoggingShell final : public QuietShellServices {
public:
    std::vector<std::string> lines;
    SString logsFolder = ::LogsFolderPath();

    void WriteLogLine(const SString& line) override { lines.push_back(line.Str()); }
    SString LogsFolderPath() override { return logsFolder; }
};

class HandOff : public testing::Test {
protected:
    void SetUp() override
    {
        SetShellServices(&m_shell);
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { m_boxes.push_back(title.Str() + ": " + text.Str()); });
    }
    void TearDown() override
    {
        Settle(); // a row that ended early leaves nothing to the next
        SetDesktopHandOff({});
        SetMessageBoxFunction(nullptr);
        SetShellServices(nullptr);
    }

    // Tells what waits on the pipe to go on: a blocking open, so the line is written only once
    // the reader has opened its end.
    static void Release(const std::filesystem::path& pipe)
    {
        const int waiting = open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(waiting, 0) << pipe;
        ASSERT_EQ(write(waiting, "\n", 1), 1);
        close(waiting);
    }

    // A package folder "Pack" in a download location of its own, with the installer setup.sh: a
    // script, not marked executable, started as the shell's.
    static std::filesystem::path MakePack(const char* scratch, const std::string& script)
    {
        const std::filesystem::path folder = ZpTest::MakeScratchDir(scratch) / "Downloads" / "Pack";
        ZpTest::WriteFileBytes(folder / "setup.sh", script);
        std::filesystem::permissions(folder / "setup.sh", std::filesystem::perms(0644));
        return folder;
    }

    // The desktop's start of a program recorded in m_started in its place: nothing runs.
    DesktopHandOff RecordingStarts()
    {
        DesktopHandOff desktop;
        desktop.startProgram = [this](const SString& program, const SString&) {
            m_started.push_back(program.Str());
            return pid_t(1);
        };
        return desktop;
    }

    // RecordingStarts, with the folders the file manager is asked to show recorded in m_shown.
    DesktopHandOff RecordingStartsAndShows()
    {
        DesktopHandOff desktop = RecordingStarts();
        desktop.showInFileManager = [this](const SString& path) {
            m_shown.push_back(path.Str());
            return true;
        };
        return desktop;
    }

    // Runs the main loop until every press on Run has been judged beside it and acted on.
    static void Settle()
    {
        while (InstallerChecksUnderWay())
            g_main_context_iteration(nullptr, TRUE);
    }

    // Runs the main loop until a started installer's end is in the log; the lines from there on.
    // Each row waits for its installer's end, and clears the lines before it starts one.
    std::vector<std::string> LoggedEnd()
    {
        const auto ended = [this] {
            for (size_t i = 0; i < m_shell.lines.size(); ++i)
                if (m_shell.lines[i].find("The installer ") == 0 &&
                    m_shell.lines[i].find(" ended with ") != std::string::npos)
                    return i;
            return m_shell.lines.size();
        };
        while (ended() == m_shell.lines.size())
            g_main_context_iteration(nullptr, TRUE);
        // The line that says so comes with the lines it announces.
        return std::vector<std::string>(m_shell.lines.begin() + static_cast<std::ptrdiff_t>(ended()),
                                        m_shell.lines.end());
    }

    LoggingShell m_shell;
    std::vector<std::string> m_boxes;
    std::vector<std::string> m_started; // by RecordingStarts
    std::vector<std::string> m_shown;   // by RecordingStartsAndShows
};

// The files of the logs folder that hold an installer's output.
std::vector<std::filesystem::path> OutputFiles()
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(::LogsFolderPath().Str()))
        if (entry.path().filename().string().rfind(InstallerWatch::kOutputFilePrefix, 0) == 0)
            files.push_back(entry.path());
    return files;
}

// What a copy of the application (installer_run_helper) logged and showed while it ran the
// installer and quit as soon as the installer had ended, with `input` as its standard input; and
// whether it had ended within the limit. One that has not is given `late` (a way to end its
// installer), then awaited.
struct ApplicationRun {
    std::string said;
    bool endedInTime = false;
};

ApplicationRun RunApplication(const std::filesystem::path& installer, const std::filesystem::path& folder,
                              const std::filesystem::path& location, int input, std::chrono::seconds limit,
                              const std::function<void()>& late = {})
{
    ApplicationRun run;
    int output[2] = {-1, -1};
    if (pipe2(output, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    const char* const argv[] = {ZP_INSTALLER_RUN_HELPER, installer.c_str(), folder.c_str(), location.c_str(), nullptr};
    pid_t pid = 0;
    const int started =
        posix_spawn(&pid, ZP_INSTALLER_RUN_HELPER, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(output[1]);
    if (started != 0) {
        close(output[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    run.endedInTime = true;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable{output[0], POLLIN, 0};
        const int ready = !run.endedInTime    ? 1
                          : left.count() <= 0 ? 0
                                              : poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            run.endedInTime = false;
            if (late)
                late();
            continue;
        }
        char chunk[4096];
        const ssize_t got = read(output[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        run.said.append(chunk, static_cast<size_t>(got));
    }
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return run;
}

// The same for the package folder's "setup.sh", the download location its parent, with the null
// device as its input and 30 s to end.
ApplicationRun RunApplication(const std::filesystem::path& folder)
{
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ApplicationRun run =
        RunApplication(folder / "setup.sh", folder, folder.parent_path(), input, std::chrono::seconds(30));
    close(input);
    return run;
}

// Whether the file appears within the limit: awaited on the creation events of its folder.
bool AwaitFile(const std::filesystem::path& path, std::chrono::seconds limit)
{
    const int events = inotify_init1(IN_CLOEXEC);
    if (events < 0)
        return false;
    inotify_add_watch(events, path.parent_path().c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool seen = false;
    while (!(seen = std::filesystem::exists(path))) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd ready{events, POLLIN, 0};
        if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            break;
        char event[4096];
        if (read(events, event, sizeof event) < 0)
            break;
    }
    close(events);
    return seen || std::filesystem::exists(path);
}

// Work the code under test does on a thread of its own, held where a seam of it calls HoldHere() until
// released (at the latest with the scope). Work on the main thread is noted and never held: holding
// it there would hold the test too.
class HeldOffTheMainThread {
public:
    HeldOffTheMainThread(const HeldOffTheMainThread&) = delete;
    HeldOffTheMainThread& operator=(const HeldOffTheMainThread&) = delete;

    void Release()
    {
        if (!m_released)
            m_go.set_value();
        m_released = true;
    }
    // Whether work is held now, or was.
    bool Held() const { return m_held; }
    // Whether the seam was met on the main thread.
    bool MetOnTheMainThread() const { return m_onTheMainThread; }

protected:
    HeldOffTheMainThread() = default;
    ~HeldOffTheMainThread() { Release(); }

    // Called by the seam, on whichever thread meets it.
    void HoldHere()
    {
        if (std::this_thread::get_id() == m_main) {
            m_onTheMainThread = true;
            return;
        }
        m_held = true;
        g_main_context_wakeup(nullptr);
        m_goes.wait();
    }

private:
    const std::thread::id m_main = std::this_thread::get_id();
    std::atomic<bool> m_held{false};
    std::atomic<bool> m_onTheMainThread{false};
    std::promise<void> m_go;
    const std::shared_future<void> m_goes = m_go.get_future().share();
    bool m_released = false;
};

// A package's judgement held as the walk of its contents begins, on its thread: before its
// installer's CRC is read.
class HeldJudgement : public HeldOffTheMainThread {
public:
    HeldJudgement()
    {
        InstallerRule::SetContentsHook([this] { HoldHere(); });
    }
    ~HeldJudgement()
    {
        Release();
        InstallerRule::SetContentsHook(nullptr);
    }
};

// The output's disk work (InstallerOutput::DiskWork) as it is done: on which thread each piece
// was, and, where asked, the first trim held there until released (at the latest with the scope).
// Work done on the main thread is counted and never held: holding it there would hold the test too.
class HeldDiskWork : public HeldOffTheMainThread {
public:
    enum class Hold { kFirstTrim, kNothing };
    explicit HeldDiskWork(Hold hold = Hold::kFirstTrim)
    {
        InstallerOutput::SetDiskWorkHook([this, hold](InstallerOutput::DiskWork work) {
            const bool onMain = std::this_thread::get_id() == m_main;
            bool holds = false;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                (work == InstallerOutput::DiskWork::kTrim ? m_trims : m_closes)++;
                m_onMain += onMain ? 1 : 0;
                holds = hold == Hold::kFirstTrim && work == InstallerOutput::DiskWork::kTrim && !onMain && !m_holding;
                m_holding = m_holding || holds;
            }
            // A close may come after the last file was let go, when nothing else turns the loop.
            g_main_context_wakeup(nullptr);
            if (holds)
                HoldHere();
        });
    }
    ~HeldDiskWork()
    {
        Release();
        InstallerOutput::SetDiskWorkHook(nullptr);
    }
    int Trims() const { return Read(m_trims); }
    int Closes() const { return Read(m_closes); }
    int DoneOnTheMainThread() const { return Read(m_onMain); }

private:
    template <typename T>
    T Read(const T& value) const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return value;
    }

    const std::thread::id m_main = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    bool m_holding = false; // the one trim held is chosen
    int m_trims = 0;
    int m_closes = 0;
    int m_onMain = 0;
};

} // namespace

TEST_F(HandOff, EveryFailedHandOffShowsABoxAndEverySuccessNone)
{
    bool succeed = false;
    DesktopHandOff desktop;
    desktop.showInFileManager = [&](const SString&) { return succeed; };
    desktop.openWithDefaultApplication = [&](const SString&) { return succeed; };
    desktop.startProgram = [&](const SString&, const SString&) { return succeed ? pid_t(77) : pid_t(0); };
    SetDesktopHandOff(desktop);

    const std::filesystem::path folder = ZpTest::MakeScratchDir("hand-off");
    const std::string file = (folder / "Guide.pdf").string();
    std::ofstream(file) << "pdf";
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "the desktop takes it" : "the desktop fails");
        succeed = ok;
        m_boxes.clear();
        EXPECT_EQ(ShowInFileManager(folder.c_str()), ok);
        EXPECT_EQ(OpenFileWithDefaultApplication(file.c_str()), ok);
        EXPECT_EQ(StartProgram("/opt/vendor/Setup", "--quiet") != 0, ok);
        EXPECT_TRUE(RunPackageInstaller(file.c_str(), folder.c_str(), folder.c_str(), nullptr)); // opened
        Settle();
        const std::string title = "Something went wrong!: Zarn Pellucor could not ";
        const std::vector<std::string> failures = {
            title + "show \"" + folder.string() + "\".",
            title + "open \"" + file + "\".",
            title + "start \"/opt/vendor/Setup\".",
            title + "open \"" + file + "\".",
        };
        EXPECT_EQ(m_boxes, ok ? std::vector<std::string>{} : failures);
    }

    // An installer the rule refuses never reaches the desktop, and the box says why. A small
    // installer's CRC is checked as a large one's is.
    succeed = true;
    const std::filesystem::path outside = ZpTest::MakeScratchDir("hand-off-outside") / "tool.sh";
    std::ofstream(outside) << "#!/bin/sh\n";
    std::filesystem::create_hard_link(outside, folder / "tool.sh");
    std::ofstream(folder / "setup.sh") << "#!/bin/sh\nexit 0\n";
    uint32_t setupCrc = 0;
    uint64_t length = 0;
    ASSERT_TRUE(VInternet::Crc32OfFile(SString((folder / "setup.sh").string()), setupCrc, length));
    const uint32_t otherCrc = setupCrc + 1;
    const struct {
        std::filesystem::path installer;
        const uint32_t* crc;
        std::string reason;
    } refusals[] = {
        {folder / "missing.sh", nullptr, "it is missing"},
        {folder / "tool.sh", nullptr, "it has another name elsewhere (a hard link)"},
        {folder / "setup.sh", &otherCrc, "its CRC does not match"},
    };
    for (const auto& refusal : refusals) {
        m_boxes.clear();
        EXPECT_TRUE(RunPackageInstaller(refusal.installer.c_str(), folder.c_str(), folder.c_str(), refusal.crc));
        Settle();
        EXPECT_EQ(m_boxes, std::vector<std::string>{"Something went wrong!: Zarn Pellucor could not run \"" +
                                                    refusal.installer.string() +
                                                    "\". It was not started: " + refusal.reason + "."});
    }
}

TEST_F(HandOff, TheRealDesktopsReasonIsShown)
{
    const std::filesystem::path folder = ZpTest::MakeScratchDir("hand-off-real");
    const std::string text = (folder / "notes.txt").string();
    std::ofstream(text) << "not a program";
    const struct {
        std::string program;
        std::string reason;
    } cases[] = {
        {text, "The file is not a program that can be started."},
        {(folder / "gone").string(), "The file does not exist."},
        {folder.string(), "The folder is not a program that can be started."},
    };
    for (const auto& c : cases) {
        m_boxes.clear();
        EXPECT_EQ(StartProgram(c.program.c_str(), ""), 0) << c.program;
        EXPECT_EQ(m_boxes, std::vector<std::string>{"Something went wrong!: Zarn Pellucor could not start \"" +
                                                    c.program + "\". " + c.reason});
    }
}

// A package Run refuses because others may put another folder in the place of its location (its
// location below a folder that lets anyone rename in it) is not shown in the file manager by its
// path, nor offered to be from the history: once Run has let it go, whoever else put their folder
// there would have the user shown their files under the installer's name. The box says why it
// was not started, and where it is.
TEST_F(HandOff, ARefusedPackageIsShownOnlyWhereNobodyElseMayPutTheirFolderInItsPlace)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path open = ZpTest::MakeScratchDir("hand-off-shown") / "open";
    const fs::path location = open / "Downloads", folder = location / "Pack", installer = folder / "setup.sh";
    ZpTest::WriteFileBytes(installer, "#!/bin/sh\nexit 0\n");
    fs::permissions(open, fs::perms(0777));
    SetDesktopHandOff(RecordingStartsAndShows());
    const std::vector<std::string>& shown = m_shown;
    std::vector<std::string> questions;
    SetConfirmFunction([&questions](const SString& question) {
        questions.push_back(question.Str());
        return true;
    });
    const std::string refused = "Something went wrong!: Zarn Pellucor could not run \"" + installer.string() +
                                "\". It was not started: the folder \"" + open.string() +
                                "\" lets anyone put another folder in the place of \"" + location.string() + "\"";
    for (const bool fromHistory : {false, true}) {
        SCOPED_TRACE(fromHistory ? "from the history" : "from the row");
        m_boxes.clear();
        EXPECT_TRUE(fromHistory ? RunRecordedInstaller(installer.c_str(), folder.c_str(), location.c_str())
                                : RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), nullptr));
        Settle();
        ASSERT_EQ(m_boxes.size(), 1u) << (questions.empty() ? "" : questions.front());
        EXPECT_EQ(m_boxes[0].rfind(refused, 0), 0u) << m_boxes[0];
        EXPECT_TRUE(questions.empty()) << questions.front();
        EXPECT_TRUE(shown.empty()) << shown.front();
        EXPECT_TRUE(m_started.empty());
    }
    SetConfirmFunction(nullptr);
}

// On an NFSv4 home every file and folder carries an access list, most of them restating the mode.
// Both Runs, the downloads row's and the history's, read the installer's list and its folder's as
// the mode: the user's own 0755 installer starts as itself, "./setup.sh", finding its package
// beside it, while one whose list lets another user write, or whose package folder's list lets
// another user put files in it, is refused, saying who. The lists are given through the seam every
// list is read by.
TEST_F(HandOff, BothRunsReadTheNfs4ListsOfAnInstallerAndItsFolder)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path folder = MakePack(
        "hand-off-nfs4", "#!/bin/sh\ncd \"$(dirname \"$0\")\" && printf '%s %s' \"$0\" \"$(cat payload)\" > said\n");
    const fs::path installer = folder / "setup.sh", location = folder.parent_path();
    ZpTest::WriteFileBytes(folder / "payload", "found");
    fs::permissions(installer, fs::perms(0755));
    DesktopHandOff desktop;
    desktop.showInFileManager = [](const SString&) { return true; };
    SetDesktopHandOff(desktop);
    std::vector<std::string> questions;
    SetConfirmFunction([&questions](const SString& question) {
        questions.push_back(question.Str());
        return false;
    });
    using ZpTest::Nfs4Entry;
    const Nfs4Entry otherWrites{ZpTest::kNfs4Allow, 0, ZpTest::kNfs4Write | ZpTest::kNfs4DeleteChild, "zpother"};
    std::vector<Nfs4Entry> file = ZpTest::Nfs4ModeEntries(0755, false), inFolder = ZpTest::Nfs4ModeEntries(0755, true);
    const std::string restated = ZpTest::Nfs4AccessList(file), folderRestated = ZpTest::Nfs4AccessList(inFolder);
    file.insert(file.begin() + 1, otherWrites);
    inFolder.insert(inFolder.begin() + 1, otherWrites);
    const struct {
        const char* what;
        std::string list, folderList;
        std::string refused; // what the refusal says, empty for a start
    } cases[] = {
        {"both lists restating the mode", restated, folderRestated, ""},
        {"the installer's list lets another user write", ZpTest::Nfs4AccessList(file), folderRestated,
         "It was not started: an access list lets the user \"zpother\" write to it, so "},
        {"its package folder's list lets another user put files in it", restated, ZpTest::Nfs4AccessList(inFolder),
         "It was not started: an access list of its package folder \"" + folder.string() +
             "\" lets the user \"zpother\" put files in it, so "},
    };
    enum class From { kDownloadsRow, kHistory };
    for (const auto& c : cases) {
        for (const From from : {From::kDownloadsRow, From::kHistory}) {
            SCOPED_TRACE(std::string(c.what) + (from == From::kHistory ? ", from the history" : ", from the row"));
            const ZpTest::GivenNfs4Lists lists({{installer, c.list}, {folder, c.folderList}});
            fs::remove(folder / "said");
            m_boxes.clear();
            questions.clear();
            m_shell.lines.clear();
            EXPECT_TRUE(from == From::kHistory
                            ? RunRecordedInstaller(installer.c_str(), folder.c_str(), location.c_str())
                            : RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), nullptr));
            Settle();
            if (c.refused.empty()) {
                LoggedEnd();
                EXPECT_EQ(ZpTest::ReadFileBytes(folder / "said"), "./setup.sh found");
                continue;
            }
            const std::vector<std::string>& told = from == From::kHistory ? questions : m_boxes;
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].find(c.refused), std::string::npos) << told[0];
            EXPECT_FALSE(fs::exists(folder / "said"));
        }
    }
    SetConfirmFunction(nullptr);
}

// The file started is the file that was checked, whatever its path stands for by then: between the
// check and the start a folder of the path becomes a link to a folder outside, and the checked
// file starts in its own folder. Where the file itself is replaced by another, nothing starts: the
// script would start by its name, which names the other file now, and through the file held it
// would run under a name not its own; the box says so. Each script writes its own name into a
// pipe the test holds, read until the script has ended.
TEST_F(HandOff, TheInstallerThatStartsIsTheFileThatWasChecked)
{
    namespace fs = std::filesystem;
    const fs::path dir = ZpTest::MakeScratchDir("hand-off-swap");
    const fs::path location = dir / "Downloads";
    const fs::path folder = location / "Pack";
    const fs::path installer = folder / "bin" / "setup.sh";
    const fs::path stranger = dir / "outside" / "bin" / "setup.sh";
    DesktopHandOff desktop; // the package folder shown in place of an installer that did not start
    desktop.showInFileManager = [](const SString&) { return true; };
    SetDesktopHandOff(desktop);
    int answer[2] = {-1, -1};
    const auto script = [&](const fs::path& path, const std::string& name) {
        ZpTest::WriteFileBytes(path, "#!/bin/sh\nprintf " + name + " > /dev/fd/" + std::to_string(answer[1]) + "\n");
        fs::permissions(path, fs::perms(0644));
    };
    const struct {
        const char* what;
        std::function<void()> swap;
        fs::path swapped; // what the installer's path names after the swap
        std::string said; // what started said, empty when nothing started
    } cases[] = {
        {"a folder of the path becomes a link leading out",
         [&] {
             fs::rename(folder / "bin", folder / "bin-checked");
             fs::create_directory_symlink(stranger.parent_path(), folder / "bin");
         },
         stranger, "checked"},
        {"the file is replaced by another",
         [&] {
             script(folder / "bin" / "other.sh", "stranger");
             fs::rename(folder / "bin" / "other.sh", installer);
         },
         installer, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir);
        ASSERT_EQ(pipe(answer), 0); // not close-on-exec: the scripts answer through it
        script(installer, "checked");
        script(stranger, "stranger");
        m_boxes.clear();
        m_shell.lines.clear();
        InstallerRule::SetJudgedHook(c.swap);
        ASSERT_TRUE(RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), nullptr));
        Settle();
        InstallerRule::SetJudgedHook(nullptr);
        const bool started = m_boxes.empty();
        close(answer[1]);
        std::string said;
        char chunk[64];
        for (ssize_t got; (got = read(answer[0], chunk, sizeof chunk)) > 0;)
            said.append(chunk, static_cast<size_t>(got));
        close(answer[0]);
        EXPECT_EQ(started, !c.said.empty());
        EXPECT_EQ(said, c.said);
        if (started)
            LoggedEnd();
        struct stat info {};
        ASSERT_EQ(lstat(c.swapped.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << "the file put in its place gains no execute bit";
        EXPECT_EQ(m_boxes, started
                               ? std::vector<std::string>{}
                               : std::vector<std::string>{"Something went wrong!: Zarn Pellucor could not start \"" +
                                                          installer.string() +
                                                          "\". Its name in its folder no longer names the file "
                                                          "that was checked."});
    }
}

// A press on Run while one installer runs starts another of the same name from another package
// folder: only the same file is the same installer. Each waits on a pipe of its own the test holds.
TEST_F(HandOff, AnInstallerOfTheSameNameInAnotherPackageStartsBesideOneRunning)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path location = ZpTest::MakeScratchDir("hand-off-same-name") / "Downloads";
    std::vector<fs::path> installers, pipes;
    fs::create_directories(location);
    for (const char* name : {"Pack", "Other Pack"}) {
        pipes.push_back(location / (std::string(name) + " goes on"));
        installers.push_back(location / name / "setup.sh");
        ASSERT_EQ(mkfifo(pipes.back().c_str(), 0600), 0);
        ZpTest::WriteFileBytes(installers.back(), "#!/bin/sh\nread line < '" + pipes.back().string() + "'\n");
        fs::permissions(installers.back(), fs::perms(0644));
    }
    for (const fs::path& installer : installers)
        ASSERT_TRUE(RunPackageInstaller(installer.c_str(), installer.parent_path().c_str(), location.c_str(), nullptr));
    Settle();
    EXPECT_NE(InstallerWatch::Running(installers[1].c_str()), InstallerWatch::Running(installers[0].c_str()));
    for (const std::string& line : m_shell.lines)
        EXPECT_EQ(line.find("still running"), std::string::npos) << line;
    for (const fs::path& pipe : pipes)
        Release(pipe);
    while (InstallerWatch::Running(installers[0].c_str()) != 0 || InstallerWatch::Running(installers[1].c_str()) != 0)
        g_main_context_iteration(nullptr, TRUE);
}

// A large installer's CRC, read cold from disk, may take seconds: it is read on a thread of its
// own, which the main loop never waits for. Here the judgement is held on that thread before the
// read begins, while the main loop turns: the row says the installer is being checked meanwhile, and a second
// press then is part of the same request. Let go, the read ends and the installer starts once.
// The installer is just over what is read at once, 2 MiB, sparse. How long the main loop's turns
// are beside a long read is bench_installer_output's to measure.
TEST_F(HandOff, AnInstallersCrcIsReadBesideTheMainLoop)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path folder = MakePack("hand-off-crc-beside", "#!/bin/sh\nexit 0\n");
    const fs::path location = folder.parent_path(), installer = folder / "setup.sh";
    ASSERT_EQ(truncate(installer.c_str(), off_t(2) << 20), 0);
    uint32_t crc = 0;
    uint64_t length = 0;
    ASSERT_TRUE(VInternet::Crc32OfFile(SString(installer.string()), crc, length));
    std::vector<std::string>& started = m_started;
    SetDesktopHandOff(RecordingStarts());
    HeldJudgement judgement;

    EXPECT_TRUE(RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), &crc));
    ASSERT_FALSE(judgement.MetOnTheMainThread()) << "judged on the main thread";
    EXPECT_TRUE(InstallerBeingChecked(installer.c_str()));
    // The judgement is held; the loop turns: a 10 ms timer fires on it three times.
    int ticks = 0;
    const guint timer = g_timeout_add(
        10,
        [](gpointer data) -> gboolean {
            ++*static_cast<int*>(data);
            return G_SOURCE_CONTINUE;
        },
        &ticks);
    while (!judgement.Held() || ticks < 3)
        g_main_context_iteration(nullptr, TRUE);
    g_source_remove(timer);
    EXPECT_TRUE(RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), &crc));
    EXPECT_TRUE(InstallerBeingChecked(installer.c_str()));
    EXPECT_TRUE(started.empty()) << "started before its CRC was read";

    judgement.Release();
    while (started.empty() || InstallerBeingChecked(installer.c_str()))
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(started, std::vector<std::string>{installer.string()}) << "two presses while it was checked";
    EXPECT_TRUE(m_boxes.empty());
}

// A press on Run while its installer is judged joins that judgement only where it asks the same
// thing: the same file, package folder, location and CRC (or none), from the row or the history
// alike. In each row a press of the row's, without a CRC, is held at its package's walk, and a
// second press made meanwhile differs from it in one of those alone: judged on its own, it is
// answered by its own judgement, here a second start (the desktop only records them, so nothing
// runs to be found running) or a refusal with its box; the very same ask is part of the first's
// request, and starts nothing more. Really started, a row's press with the right CRC and the
// history's for the same installer, judged apart, both find it the user's, and one copy starts:
// the other finds it running, as a press while it runs would.
TEST_F(HandOff, APressJoinsAJudgementUnderWayOnlyWhereItAsksTheSameThing)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    // The installer one folder below its package folder, so that another package folder inside the
    // location holds it as well; beside it, another file of the same bytes, so of the same CRC.
    const fs::path folder = MakePack("hand-off-asks", "");
    const fs::path location = folder.parent_path(), above = location.parent_path(), bin = folder / "Bin";
    const fs::path installer = bin / "setup.sh", twin = bin / "twin.sh";
    const fs::path starts = location / "starts", goesOn = location / "goes on";
    ASSERT_EQ(mkfifo(goesOn.c_str(), 0600), 0);
    for (const fs::path& file : {installer, twin}) {
        ZpTest::WriteFileBytes(file, "#!/bin/sh\necho started >> '" + starts.string() + "'\nread line < '" +
                                         goesOn.string() + "'\n");
        fs::permissions(file, fs::perms(0644));
    }
    uint32_t crc = 0;
    uint64_t length = 0;
    ASSERT_TRUE(VInternet::Crc32OfFile(SString(installer.string()), crc, length));
    const uint32_t wrongCrc = 0xdeadbeef;
    ASSERT_NE(crc, wrongCrc);

    struct Ask {
        fs::path installer, folder, location;
        std::optional<uint32_t> crc;
        bool history = false;
    };
    const auto press = [](const Ask& ask) {
        if (ask.history)
            return RunRecordedInstaller(ask.installer.c_str(), ask.folder.c_str(), ask.location.c_str(), {});
        return RunPackageInstaller(ask.installer.c_str(), ask.folder.c_str(), ask.location.c_str(),
                                   ask.crc ? &*ask.crc : nullptr);
    };
    // The second press made while the first is held at its package's walk.
    const auto pressBoth = [&](const Ask& first, const Ask& second) {
        HeldJudgement judgement;
        EXPECT_TRUE(press(first));
        while (!judgement.Held())
            g_main_context_iteration(nullptr, TRUE);
        EXPECT_TRUE(press(second));
        judgement.Release();
        Settle();
    };
    const Ask asked{installer, folder, location, std::nullopt, false};
    const auto askedWith = [&asked](const std::function<void(Ask&)>& change) {
        Ask ask = asked;
        change(ask);
        return ask;
    };
    const std::string crcRefusal = "Something went wrong!: Zarn Pellucor could not run \"" + installer.string() +
                                   "\". It was not started: its CRC does not match.";
    const struct {
        const char* what;
        Ask second;
        std::vector<std::string> started; // in any order
        std::vector<std::string> boxes, shown;
    } cases[] = {
        {"another file", askedWith([&](Ask& ask) { ask.installer = twin; }), {installer, twin}, {}, {}},
        {"another package folder", askedWith([&](Ask& ask) { ask.folder = bin; }), {installer, installer}, {}, {}},
        {"another location", askedWith([&](Ask& ask) { ask.location = above; }), {installer, installer}, {}, {}},
        {"a CRC", askedWith([&](Ask& ask) { ask.crc = wrongCrc; }), {installer}, {crcRefusal}, {folder}},
        {"from the history", askedWith([&](Ask& ask) { ask.history = true; }), {installer, installer}, {}, {}},
        {"the same ask", asked, {installer}, {}, {}},
    };
    SetDesktopHandOff(RecordingStartsAndShows());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_started.clear();
        m_shown.clear();
        m_boxes.clear();
        pressBoth(asked, c.second);
        std::vector<std::string> started = m_started;
        std::sort(started.begin(), started.end());
        std::vector<std::string> expected = c.started;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(started, expected);
        EXPECT_EQ(m_boxes, c.boxes);
        EXPECT_EQ(m_shown, c.shown) << "a refused press shows its folder";
    }

    m_boxes.clear();
    m_shell.lines.clear();
    SetDesktopHandOff({}); // the installer really starts
    pressBoth(askedWith([](Ask& ask) { ask.history = true; }), askedWith([&](Ask& ask) { ask.crc = crc; }));
    EXPECT_NE(InstallerWatch::Running(installer.c_str()), 0);
    Release(goesOn);
    while (InstallerWatch::Running(installer.c_str()) != 0)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(ZpTest::ReadFileBytes(starts), "started\n") << "two copies started";
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// A package of 20,000 files is judged beside the main loop, which goes on turning (drawing the
// window, answering the user) meanwhile: the judgement of its contents, on a thread of its own,
// holds until the main loop has turned, and a press on Run then is part of the same request: the
// installer starts once. A quit while the package is judged starts nothing, and tells nothing.
TEST_F(HandOff, APackageIsJudgedBesideTheMainLoopWhichGoesOnTurning)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(120));
    const fs::path folder = MakePack("hand-off-judged-beside", "#!/bin/sh\nexit 0\n");
    const fs::path location = folder.parent_path(), installer = folder / "setup.sh";
    for (int i = 0; i < 100; ++i) {
        const fs::path data = folder / "data" / std::to_string(i);
        fs::create_directories(data);
        for (int j = 0; j < 200; ++j)
            ZpTest::WriteFileBytes(data / (std::to_string(j) + ".bin"), "");
    }
    std::vector<std::string>& started = m_started;
    SetDesktopHandOff(RecordingStarts());

    // What a turn of the main loop does while the judgement holds, and whether it came.
    std::function<void()> onTurn;
    std::mutex lock;
    std::condition_variable turnedSignal;
    bool turned = false, judgedOnTheMainLoop = false;
    const std::thread::id mainLoop = std::this_thread::get_id();
    InstallerRule::SetContentsHook([&] {
        if (std::this_thread::get_id() == mainLoop) {
            judgedOnTheMainLoop = true; // nothing could turn it meanwhile
            return;
        }
        g_idle_add(
            [](gpointer data) {
                (*static_cast<std::function<void()>*>(data))();
                return G_SOURCE_REMOVE;
            },
            &onTurn);
        std::unique_lock<std::mutex> hold(lock);
        turnedSignal.wait(hold, [&turned] { return turned; });
    });
    const auto turnWith = [&](std::function<void()> act) {
        turned = false;
        // The judgement goes on once the loop has turned; it is acted on at a later turn.
        onTurn = [&, act] {
            {
                const std::lock_guard<std::mutex> hold(lock);
                turned = true;
                turnedSignal.notify_all();
            }
            act();
        };
    };

    turnWith([&] {
        EXPECT_TRUE(InstallerBeingChecked(installer.c_str()));
        EXPECT_TRUE(RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), nullptr));
    });
    EXPECT_TRUE(RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), nullptr));
    Settle();
    EXPECT_FALSE(judgedOnTheMainLoop) << "the package was judged on the main loop";
    EXPECT_TRUE(turned) << "the main loop did not turn while the package was judged";
    EXPECT_EQ(started, std::vector<std::string>{installer.string()}) << "two presses while it was judged";
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

    started.clear();
    m_shell.lines.clear();
    turnWith([] { EndInstallerChecks(); });
    EXPECT_TRUE(RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), nullptr));
    Settle();
    InstallerRule::SetContentsHook(nullptr);
    EXPECT_TRUE(turned);
    EXPECT_TRUE(started.empty()) << "started for a quitting application";
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
    EXPECT_NE(std::find_if(m_shell.lines.begin(), m_shell.lines.end(),
                           [](const std::string& line) {
                               return line.find("no press that asked for it stands any more") != std::string::npos;
                           }),
              m_shell.lines.end());
}

// The user may move on while a large installer is read: clear its row, remove it or its folder,
// put another file in its place. What was read is acted on only while a press it answers stands
// (the row's, or the history's pressed meanwhile), and only on the file that was read, as a press
// then would find it. Each case moves on as the read ends, before its result is acted on; the
// installer is just over what is read at once, 2 MiB, sparse.
TEST_F(HandOff, WhatWasReadIsActedOnOnlyWhileItsPressStandsAndOnTheFileItRead)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    std::vector<std::string>& started = m_started;
    DesktopHandOff desktop = RecordingStarts();
    desktop.showInFileManager = [](const SString&) { return true; };
    SetDesktopHandOff(desktop);
    struct Pack {
        fs::path folder, installer;
        bool rowStands = true;
    };
    const struct {
        const char* what;
        std::function<void(Pack&)> meanwhile;
        bool historyPress; // the history's Run pressed for the same installer while it is read
        bool starts;
        std::string refusal; // the box's reason; none when empty
    } cases[] = {
        {"nothing", [](Pack&) {}, false, true, ""},
        {"the installer removed", [](Pack& pack) { fs::remove(pack.installer); }, false, false, "it is missing"},
        {"its package folder removed", [](Pack& pack) { fs::remove_all(pack.folder); }, false, false, "it is missing"},
        {"another file put in its place",
         [](Pack& pack) {
             ZpTest::WriteFileBytes(pack.folder / "other.sh", "#!/bin/sh\nexit 0\n");
             fs::rename(pack.folder / "other.sh", pack.installer);
         },
         false, false, "it was replaced while it was being checked"},
        {"its row cleared", [](Pack& pack) { pack.rowStands = false; }, false, false, ""},
        {"its row cleared, the history's press standing", [](Pack& pack) { pack.rowStands = false; }, true, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pack pack;
        pack.folder = MakePack("hand-off-moved-on", "#!/bin/sh\nexit 0\n");
        pack.installer = pack.folder / "setup.sh";
        const SString installer(pack.installer.string());
        ASSERT_EQ(truncate(pack.installer.c_str(), off_t(2) << 20), 0);
        uint32_t crc = 0;
        uint64_t length = 0;
        ASSERT_TRUE(VInternet::Crc32OfFile(installer, crc, length));
        started.clear();
        m_boxes.clear();
        SetInstallerReadHook([&] { c.meanwhile(pack); });
        const SString folder(pack.folder.string()), location(pack.folder.parent_path().string());
        EXPECT_TRUE(RunPackageInstaller(installer, folder, location, &crc, {[&pack] { return pack.rowStands; }, {}}));
        if (c.historyPress) {
            EXPECT_TRUE(RunRecordedInstaller(installer, folder, location, {[] { return true; }, {}}));
        }
        while (InstallerBeingChecked(installer))
            g_main_context_iteration(nullptr, TRUE);
        SetInstallerReadHook(nullptr);
        EXPECT_EQ(started, c.starts ? std::vector<std::string>{installer.Str()} : std::vector<std::string>{});
        EXPECT_EQ(m_boxes, c.refusal.empty() ? std::vector<std::string>{}
                                             : std::vector<std::string>{
                                                   "Something went wrong!: Zarn Pellucor could not run \"" +
                                                   installer.Str() + "\". It was not started: " + c.refusal + "."});
    }
}

// An installer does what installers do: it changes into its own folder and reads the files of its
// package there. It starts in the folder that holds it, and a script's $0 names it there, spaces
// and all. A script answers through a pipe the test holds, read until it has ended, with what it
// read beside itself and the folder it then stood in; a program (a copy of pwd) writes its working
// folder, which the log keeps.
TEST_F(HandOff, AnInstallerStartsInItsOwnFolderAndFindsItsPackageBesideIt)
{
    namespace fs = std::filesystem;
    const fs::path location = ZpTest::MakeScratchDir("hand-off-own-folder") / "Downloads";
    const struct {
        const char* what;
        fs::path folder;
        std::string installer; // inside the folder
        bool script;
    } cases[] = {
        {"a script in its package folder", location / "Pack", "setup.sh", true},
        {"a script in a folder of its package", location / "Pack Two", "Install Me/setup tool.sh", true},
        {"a program in its package folder", location / "Pack Three", "setup", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int answer[2] = {-1, -1};
        ASSERT_EQ(pipe(answer), 0); // not close-on-exec: the installers answer through it
        const fs::path installer = c.folder / c.installer;
        const std::string to = " >> /dev/fd/" + std::to_string(answer[1]);
        if (c.script) {
            ZpTest::WriteFileBytes(installer, "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\ncat Payload/data.txt" +
                                                  to + " || exit 1\nprintf ' %s' \"$(pwd -P)\"" + to + "\n");
            ZpTest::WriteFileBytes(installer.parent_path() / "Payload" / "data.txt", "payload");
        } else {
            ZpTest::WriteFileBytes(installer, ZpTest::ReadFileBytes("/bin/pwd"));
        }
        fs::permissions(installer, fs::perms(0644));
        m_boxes.clear();
        m_shell.lines.clear();
        const bool started = RunPackageInstaller(installer.c_str(), c.folder.c_str(), location.c_str(), nullptr);
        Settle();
        close(answer[1]);
        std::string said;
        char chunk[256];
        for (ssize_t got; (got = read(answer[0], chunk, sizeof chunk)) > 0;)
            said.append(chunk, static_cast<size_t>(got));
        close(answer[0]);
        EXPECT_TRUE(started);
        // A program's answer is its standard output, whose last lines the log keeps.
        const std::vector<std::string> logged = LoggedEnd();
        if (!c.script && logged.size() == 2)
            said = logged[1].substr(4);
        const std::string own = fs::canonical(installer.parent_path()).string();
        EXPECT_EQ(said, c.script ? "payload " + own : own);
        EXPECT_EQ(m_boxes, std::vector<std::string>{});
    }
}

// An installer that fails is not silent: its exit status and the last lines it wrote (standard
// output and error alike, a private key it spread over lines left out) reach the log for every
// installer, and one that fails as it starts (its payload moved away; a program it needs missing,
// which the shell answers with 127) is told to the user in the box every failed hand-off shows.
TEST_F(HandOff, AnInstallerThatFailsAsItStartsIsLoggedAndTold)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(30));
    const fs::path location = ZpTest::MakeScratchDir("hand-off-outcome") / "Downloads";
    const fs::path folder = location / "Pack";
    const std::string count = "i=1; while [ $i -le 14 ]; do echo \"step $i\"; i=$((i+1)); done\n";
    const std::string name = "\"" + (folder / "setup.sh").string() + "\"";
    const struct {
        const char* what;
        std::string script;
        std::vector<std::string> logged;
        std::vector<std::string> told;
    } cases[] = {
        {"it succeeds",
         "#!/bin/sh\n" + count + "echo done\n",
         {"ended with exit status 0. The last lines it wrote:", "    step 6", "    step 7", "    step 8", "    step 9",
          "    step 10", "    step 11", "    step 12", "    step 13", "    step 14", "    done"},
         {}},
        {"its payload was moved away",
         "#!/bin/sh\n" + count + "echo 'Payload/data.bin is missing' >&2\nexit 1\n",
         {"ended with exit status 1. The last lines it wrote:", "    step 6", "    step 7", "    step 8", "    step 9",
          "    step 10", "    step 11", "    step 12", "    step 13", "    step 14", "    Payload/data.bin is missing"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 1. Its last words: \"Payload/data.bin is missing\". The "
          "application log holds the lines before them."}},
        {"a program it needs is missing",
         "#!/bin/sh\nzp-no-such-program --install\n",
         {"ended with exit status 127. The last lines it wrote:", "    ./setup.sh: 2: zp-no-such-program: not found"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 127: a program it needs is not installed. Its last words: "
          "\"./setup.sh: 2: zp-no-such-program: not found\". The application log holds the lines before them."}},
        {"it wrote a private key and nothing after it",
         "#!/bin/sh\necho '-----BEGIN PRIVATE KEY-----'\n" + count + "echo '-----END PRIVATE KEY-----'\nexit 3\n",
         {"ended with exit status 3. The last lines it wrote:", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    -----END PRIVATE KEY-----"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 3. Its last words: \"-----END PRIVATE KEY-----\". The "
          "application log holds the lines before them."}},
        {"its last line holds a token, which the log and the box leave out",
         "#!/bin/sh\necho 'Fetching with token ghp_0123456789abcdefghijABCDEFGHIJ012345 failed' >&2\nexit 4\n",
         {"ended with exit status 4. The last lines it wrote:", "    Fetching with token [redacted] failed"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 4. Its last words: \"Fetching with token [redacted] failed\". The "
          "application log holds the lines before them."}},
        {"a long line is cut between characters",
         "#!/bin/sh\nprintf '%399s\\303\\251 and more\\n' '' | tr ' ' a\nexit 5\n",
         {"ended with exit status 5. The last lines it wrote:", "    " + std::string(399, 'a')},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 5. Its last words: \"" + std::string(399, 'a') +
          "\". The application log holds the lines before them."}},
        {"a private key opens past the cut of its line",
         "#!/bin/sh\nprintf '%500s' '' | tr ' ' x\necho '-----BEGIN RSA PRIVATE KEY-----'\n"
         "echo MIIEpAIBAAKCAQEA7bq98lUeyNeSGxKeq2bQz5AwqcGxYz7hA9ofNq\n"
         "echo '-----END RSA PRIVATE KEY-----'\nexit 3\n",
         {"ended with exit status 3. The last lines it wrote:", "    " + std::string(400, 'x'),
          "    [private key redacted]", "    -----END RSA PRIVATE KEY-----"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 3. Its last words: \"-----END RSA PRIVATE KEY-----\". The "
          "application log holds the lines before them."}},
        {"a private key longer than the output kept, opened long before its last lines",
         "#!/bin/sh\necho '-----BEGIN PRIVATE KEY-----'\ni=1; while [ $i -le 1000 ]; do "
         "echo MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKj; i=$((i+1)); done\n"
         "echo '-----END PRIVATE KEY-----'\necho 'Key written.'\nexit 3\n",
         {"ended with exit status 3. The last lines it wrote:", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    -----END PRIVATE KEY-----", "    Key written."},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 3. Its last words: \"Key written.\" The "
          "application log holds the lines before them."}},
        {"its one line is longer than all that is read of it",
         "#!/bin/sh\nprintf '%40000s' '' | tr ' ' x\nexit 6\n",
         {"ended with exit status 6. The last lines it wrote:", "    [the end of a line too long to keep]"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 6. Its last words: \"[the end of a line too long to keep]\". The "
          "application log holds the lines before them."}},
        {"an armoured private key block longer than the output kept, opened long before its last lines",
         "#!/bin/sh\necho '-----BEGIN PGP PRIVATE KEY BLOCK-----'\ni=1; while [ $i -le 1000 ]; do "
         "echo lQdGBGRqZJoBEAC7VJTUt9Us8cKjMzEfYyjiWA4R4wbwqg8WZ9y3AhbT0b2eGM; i=$((i+1)); done\n"
         "echo '-----END PGP PRIVATE KEY BLOCK-----'\necho 'Key written.'\nexit 3\n",
         {"ended with exit status 3. The last lines it wrote:", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    -----END PGP PRIVATE KEY BLOCK-----", "    Key written."},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 3. Its last words: \"Key written.\" The "
          "application log holds the lines before them."}},
        {"two private keys back to back, the second opening on the first one's closing line",
         "#!/bin/sh\necho '-----BEGIN PRIVATE KEY-----'\necho MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9\n"
         "echo '-----END PRIVATE KEY----------BEGIN PRIVATE KEY-----'\necho MIIEpAIBAAKCAQEA7bq98lUeyNeSGxKeq2bQz5\n"
         "echo '-----END PRIVATE KEY-----'\nexit 3\n",
         {"ended with exit status 3. The last lines it wrote:", "    -----BEGIN PRIVATE KEY-----",
          "    [private key redacted]", "    -----END PRIVATE KEY----------BEGIN PRIVATE KEY-----",
          "    [private key redacted]", "    -----END PRIVATE KEY-----"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 3. Its last words: \"-----END PRIVATE KEY-----\". The "
          "application log holds the lines before them."}},
        {"two private keys back to back, the first opened long before the last lines",
         "#!/bin/sh\necho '-----BEGIN PRIVATE KEY-----'\ni=1; while [ $i -le 1000 ]; do "
         "echo MIIEvQIBADANBgkqhkiG9w0BAQEFAASCBKcwggSjAgEAAoIBAQC7VJTUt9Us8cKj; i=$((i+1)); done\n"
         "echo '-----END PRIVATE KEY----------BEGIN PRIVATE KEY-----'\necho MIIEpAIBAAKCAQEA7bq98lUeyNeSGxKeq2bQz5\n"
         "echo '-----END PRIVATE KEY-----'\necho 'Key written.'\nexit 3\n",
         {"ended with exit status 3. The last lines it wrote:", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]",
          "    -----END PRIVATE KEY----------BEGIN PRIVATE KEY-----", "    [private key redacted]",
          "    -----END PRIVATE KEY-----", "    Key written."},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 3. Its last words: \"Key written.\" The "
          "application log holds the lines before them."}},
        {"its last line holds C1 control characters and bidirectional overrides, which are replaced",
         "#!/bin/sh\nprintf 'Done\\302\\233[31m red \\342\\200\\256dne \\302\\205 end \\342\\201\\246x\\342\\201\\251 "
         "\\342\\200\\252 caf\\303\\251\\n'\nexit 7\n",
         {"ended with exit status 7. The last lines it wrote:", "    Done?[31m red ?dne ? end ?x? ? caf\u00e9"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 7. Its last words: \"Done?[31m red ?dne ? end ?x? ? "
          "caf\u00e9\". The application log holds the lines before them."}},
        {"its last line holds bidirectional marks, invisible format characters and line separators, which are "
         "replaced",
         "#!/bin/sh\nprintf 'Done\\342\\200\\216 a\\342\\200\\217b\\342\\200\\250c\\342\\200\\251d "
         "\\342\\201\\240e \\357\\273\\277f \\302\\255g caf\\303\\251\\n'\nexit 7\n",
         {"ended with exit status 7. The last lines it wrote:", "    Done? a?b?c?d ?e ?f ?g caf\u00e9"},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 7. Its last words: \"Done? a?b?c?d ?e ?f ?g caf\u00e9\". The "
          "application log holds the lines before them."}},
        {"its last words end a sentence, which no second full stop follows",
         "#!/bin/sh\necho 'The disk is full.'\nexit 8\n",
         {"ended with exit status 8. The last lines it wrote:", "    The disk is full."},
         {"Something went wrong!: The installer " + name +
          " ended just after it started, with exit status 8. Its last words: \"The disk is full.\" The application "
          "log holds the lines before them."}},
        {"it wrote nothing",
         "#!/bin/sh\nexit 2\n",
         {"ended with exit status 2. It wrote nothing."},
         {"Something went wrong!: The installer " + name + " ended just after it started, with exit status 2."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ZpTest::WriteFileBytes(folder / "setup.sh", c.script);
        fs::permissions(folder / "setup.sh", fs::perms(0644));
        m_boxes.clear();
        m_shell.lines.clear();
        ASSERT_TRUE(RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), location.c_str(), nullptr));
        std::vector<std::string> logged = LoggedEnd();
        ASSERT_FALSE(logged.empty());
        const std::string start = "The installer " + name + " (process ";
        EXPECT_EQ(logged[0].compare(0, start.size(), start), 0) << logged[0];
        logged[0] = logged[0].substr(logged[0].find(") ") + 2);
        EXPECT_EQ(logged, c.logged);
        EXPECT_EQ(m_boxes, c.told);
    }
}

// An installer that writes faster than anything can read (a verbose archive listing, here `yes`)
// never keeps the window from being drawn: nothing of its output is read while it runs, and its
// file is kept small, and let go, on the thread that bounds every output file, never on the main
// thread, whose rounds of the bound go on turning meanwhile. Here it writes until its file has
// been trimmed three times beside the main loop, then it is let end (its `yes` stopped, mid-line
// as like as not): its last lines are logged, and its output file goes. How long the main loop's
// turns are meanwhile is bench_installer_output's to measure.
TEST_F(HandOff, AChattyInstallerNeverHoldsTheMainLoop)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path folder = MakePack("hand-off-chatty", "#!/bin/sh\nyes 'Unpacking a file' &\nread go < waiting\n"
                                                        "kill $!\nwait $! 2>/dev/null\n");
    const fs::path location = folder.parent_path();
    ASSERT_EQ(mkfifo((folder / "waiting").c_str(), 0600), 0);
    const std::vector<fs::path> before = OutputFiles(); // a row before may leave its own

    const HeldDiskWork work(HeldDiskWork::Hold::kNothing);
    ASSERT_TRUE(RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), location.c_str(), nullptr));
    while (InstallerBeingChecked((folder / "setup.sh").c_str())) // judged beside the loop, then started
        g_main_context_iteration(nullptr, TRUE);
    std::vector<fs::path> made;
    for (const fs::path& file : OutputFiles())
        if (std::find(before.begin(), before.end(), file) == before.end())
            made.push_back(file);
    ASSERT_EQ(made.size(), 1u) << "its output goes to a file of the logs folder";
    while (work.Trims() < 3 && work.DoneOnTheMainThread() == 0)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(work.DoneOnTheMainThread(), 0) << "a file was trimmed on the main thread";
    Release(folder / "waiting");
    const std::vector<std::string> logged = LoggedEnd();

    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find(" ended with exit status 143. The last lines it wrote:"), std::string::npos) << logged[0];
    ASSERT_EQ(logged.size(), 1 + InstallerWatch::kTailLines);
    for (size_t i = 1; i + 1 < logged.size(); ++i)
        EXPECT_EQ(logged[i], "    Unpacking a file");
    const std::string stopped = "    Unpacking a file"; // mid-line, as like as not
    EXPECT_EQ(stopped.compare(0, logged.back().size(), logged.back()), 0) << logged.back();
    // Whether anything else holds it is looked at beside the main loop: the file goes soon after.
    while (fs::exists(made[0]))
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(work.DoneOnTheMainThread(), 0) << "of " << work.Trims() << " trims and " << work.Closes() << " closes";
}

// An installer's output is a file of the logs folder that takes little space however much the
// installer writes, and still gives the last lines it wrote. The installer writes 22 MB, says so
// by a file, and waits on a pipe the test opens once the output file takes little space again.
TEST_F(HandOff, AnInstallersOutputFileStaysSmall)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path folder =
        MakePack("hand-off-output-size", "#!/bin/sh\nyes 0123456789 | head -n 2000000\n: > written\n"
                                         "read go < waiting\necho 'All files unpacked.'\n");
    const fs::path location = folder.parent_path();
    ASSERT_EQ(mkfifo((folder / "waiting").c_str(), 0600), 0);

    ASSERT_TRUE(RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), location.c_str(), nullptr));
    while (!fs::exists(folder / "written"))
        g_main_context_iteration(nullptr, TRUE);
    const auto small = [] {
        const std::vector<fs::path> files = OutputFiles();
        struct stat info {};
        return files.size() == 1 && stat(files[0].c_str(), &info) == 0 &&
               off_t(info.st_blocks) * 512 <= InstallerWatch::kOutputFileLimit;
    };
    while (!small())
        g_main_context_iteration(nullptr, TRUE);
    struct stat mode {};
    ASSERT_EQ(stat(OutputFiles().at(0).c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 07777, 0600u) << "the output file is the user's alone";
    Release(folder / "waiting");

    const std::vector<std::string> logged = LoggedEnd();
    std::vector<std::string> expected(InstallerWatch::kTailLines - 1, "    0123456789");
    expected.push_back("    All files unpacked.");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()), expected);
}

// A program an installer starts and leaves running (the installed product, started as its
// installation ends) writes to the output it inherited long after the installer, and the
// application, have gone: it is neither killed nor held. Here the application quits as soon as
// the installer has ended; once it has, the program is told through a pipe to write to both its
// outputs, then to make a marker file.
TEST_F(HandOff, AProgramAnInstallerLeavesRunningOutlivesTheApplication)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path folder =
        MakePack("hand-off-left-running", "#!/bin/sh\n(read go < waiting; echo 'The product runs.'; "
                                          "echo 'It warns.' >&2; : > marker) &\necho 'Started the product.'\n");
    const fs::path location = folder.parent_path();
    ASSERT_EQ(mkfifo((folder / "waiting").c_str(), 0600), 0);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);

    const ApplicationRun run = RunApplication(folder / "setup.sh", folder, location, input, std::chrono::seconds(30));
    close(input);
    EXPECT_NE(run.said.find(" ended with exit status 0. The last lines it wrote:\nlog:     Started the product.\n"),
              std::string::npos)
        << run.said;
    Release(folder / "waiting");
    EXPECT_TRUE(AwaitFile(folder / "marker", std::chrono::seconds(10)));
}

// A program that leaves the installer's process group (through setsid, as a daemon does) and
// still holds its output keeps the output file named and within its limit: taken away from under
// it, the file would grow where nobody sees it. Once the program has let go, the file goes.
TEST_F(HandOff, AnOutputFileStaysWhileAProgramThatLeftTheGroupHoldsIt)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    // The installer ends only once the program has left its group.
    const fs::path folder = MakePack(
        "hand-off-left-group", "#!/bin/sh\nsetsid sh -c 'echo $$ > program.pid; read go < waiting; echo Goodbye.' &\n"
                               "while [ ! -s program.pid ]; do :; done\necho 'Started the product.'\n");
    ASSERT_EQ(mkfifo((folder / "waiting").c_str(), 0600), 0);
    const std::vector<fs::path> before = OutputFiles(); // a row before may leave its own

    ASSERT_TRUE(
        RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), folder.parent_path().c_str(), nullptr));
    Settle();
    std::vector<fs::path> made; // those of rows before may go meanwhile
    for (const fs::path& file : OutputFiles())
        if (std::find(before.begin(), before.end(), file) == before.end())
            made.push_back(file);
    ASSERT_EQ(made.size(), 1u);
    LoggedEnd();
    // Its group is empty now: several rounds of the file's upkeep pass with only the program
    // holding it.
    bool waited = false;
    g_timeout_add(
        5 * 100,
        [](gpointer done) {
            *static_cast<bool*>(done) = true;
            return G_SOURCE_REMOVE;
        },
        &waited);
    while (!waited)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_TRUE(fs::exists(made[0])) << "taken away while a program still writes into it";

    Release(folder / "waiting");
    while (fs::exists(made[0]))
        g_main_context_iteration(nullptr, TRUE);
}

// Output files an earlier run left behind go when a later run starts an installer, but one that a
// program still holds open keeps its name: taken away, it would grow where nobody sees it.
TEST_F(HandOff, ALaterRunRemovesLeftOverOutputFilesButOneStillHeld)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path logs = ::LogsFolderPath().Str();
    const fs::path held = logs / (std::string(InstallerWatch::kOutputFilePrefix) + "Held01.log");
    const fs::path done = logs / (std::string(InstallerWatch::kOutputFilePrefix) + "Ended1.log");
    ZpTest::WriteFileBytes(held, "still written by a program an installer left running\n");
    ZpTest::WriteFileBytes(done, "written by a program that has ended\n");
    const int holder = open(held.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    const fs::path folder = MakePack("hand-off-left-overs", "#!/bin/sh\necho 'Installed.'\n");

    const ApplicationRun run = RunApplication(folder);
    EXPECT_TRUE(run.endedInTime) << run.said;
    EXPECT_TRUE(fs::exists(held)) << "taken away while a program still holds it";
    EXPECT_FALSE(fs::exists(done));
    close(holder);
    fs::remove(held);
}

// The application's own standard input is no installer's: started from a terminal, or with a pipe
// nobody writes to, the application would leave an installer's question waiting where nobody
// sees it. Here the application's input is such a pipe; the installer asks, finds no answer and
// ends at once, saying so.
TEST_F(HandOff, AnInstallersQuestionFindsNoAnswerAndEnds)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path folder =
        MakePack("hand-off-question", "#!/bin/sh\nprintf 'Install now? [y/N] '\nif read answer; then echo "
                                      "\"answered $answer\"; exit 0; fi\necho\necho 'No answer: nothing "
                                      "installed.'\nexit 1\n");
    const fs::path location = folder.parent_path();
    int input[2] = {-1, -1};
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0); // held open, never written

    const ApplicationRun run = RunApplication(folder / "setup.sh", folder, location, input[0], std::chrono::seconds(15),
                                              [&] { close(input[1]); }); // a late installer ends then
    close(input[0]);
    if (run.endedInTime)
        close(input[1]);
    EXPECT_TRUE(run.endedInTime) << "the installer waited for an answer";
    EXPECT_NE(run.said.find(" ended with exit status 1. The last lines it wrote:\nlog:     Install now? [y/N] \n"
                            "log:     No answer: nothing installed.\n"),
              std::string::npos)
        << run.said;
}

// Where its output cannot be kept (no logs folder), an installer still starts, and its end is
// still logged and told, saying why its output is missing.
TEST_F(HandOff, AnInstallerWhoseOutputCannotBeKeptStillStartsAndIsReported)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(30));
    const fs::path folder = MakePack("hand-off-unkept", "#!/bin/sh\necho 'Payload/data.bin is missing'\nexit 1\n");
    const fs::path location = folder.parent_path();
    m_shell.logsFolder = (location / "no logs here").c_str();

    ASSERT_TRUE(RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), location.c_str(), nullptr));
    Settle();
    const std::string unkept =
        "The output of the installer " + (folder / "setup.sh").string() + " is not kept: No such file or directory";
    EXPECT_EQ(m_shell.lines.at(0), unkept);
    const std::vector<std::string> logged = LoggedEnd();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find(" ended with exit status 1. Its output was not kept: No such file or directory."),
              std::string::npos)
        << logged[0];
    EXPECT_EQ(m_boxes,
              std::vector<std::string>{"Something went wrong!: The installer \"" + (folder / "setup.sh").string() +
                                       "\" ended just after it started, with exit status 1. Its output was not kept: "
                                       "No such file or directory."});
}

namespace {

// A small tmpfs mounted on a folder for the scope, unmounted however the row ends. Mounting
// needs the superuser: elsewhere the row skips, saying why.
class ScratchTmpfs {
public:
    ScratchTmpfs(const std::filesystem::path& folder, const char* options) : m_folder(folder)
    {
        std::filesystem::create_directories(folder);
        m_mounted = mount("zp-hand-off", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options) == 0;
        if (!m_mounted)
            m_whyNot = std::string("mounting a tmpfs is not permitted here (") + std::strerror(errno) +
                       "): run as root to cover this case";
    }
    ~ScratchTmpfs()
    {
        if (m_mounted) {
            EXPECT_EQ(umount2(m_folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
    }
    ScratchTmpfs(const ScratchTmpfs&) = delete;
    ScratchTmpfs& operator=(const ScratchTmpfs&) = delete;

    bool IsMounted() const { return m_mounted; }
    const std::string& WhyNot() const { return m_whyNot; }

private:
    std::filesystem::path m_folder;
    bool m_mounted = false;
    std::string m_whyNot;
};

// Writes zeros into the file until its drive is full.
void FillDrive(const std::filesystem::path& file)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const std::string block(4096, '\0');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
}

// A process group of its own running `sh -c script` with the arguments, ended with the scope.
class ShellProgram {
public:
    explicit ShellProgram(const std::string& script, const std::vector<std::string>& arguments = {})
    {
        std::vector<const char*> argv = {"/bin/sh", "-c", script.c_str(), "zp-program"};
        for (const std::string& argument : arguments)
            argv.push_back(argument.c_str());
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&m_pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv.data()), environ) != 0)
            m_pid = 0;
        posix_spawnattr_destroy(&attributes);
    }
    ~ShellProgram()
    {
        if (m_pid > 0) {
            kill(-m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    ShellProgram(const ShellProgram&) = delete;
    ShellProgram& operator=(const ShellProgram&) = delete;

    bool Started() const { return m_pid > 0; }

private:
    pid_t m_pid = 0;
};

} // namespace

// Right after a large download the drive of the logs folder may be full, with files still to be
// made. An installer that checks its writes (set -e) still does its work there, and the log says
// why its output is missing. One that fills the drive itself as it runs finds its writes refused:
// the log says its output was not kept, not that it wrote nothing.
TEST_F(HandOff, AFullDriveUnderTheLogsFolderNeverFailsAnInstaller)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(30));
    const fs::path folder = MakePack("hand-off-full-drive", "");
    const fs::path logs = folder.parent_path().parent_path() / "logs";
    const ScratchTmpfs drive(logs, "size=24m,mode=0700");
    if (!drive.IsMounted())
        GTEST_SKIP() << drive.WhyNot();
    m_shell.logsFolder = logs.c_str();
    const fs::path download = logs / "download.bin";
    const struct {
        const char* what;
        bool fullBefore;
        std::string script;
    } cases[] = {
        {"full before it starts", true, "#!/bin/sh\nset -e\necho 'Unpacking.'\n: > marker\necho 'Done.'\n"},
        {"filled as it runs", false,
         "#!/bin/sh\nhead -c 30000000 /dev/zero > '" + download.string() +
             "' || true\necho 'Unpacking.' || true\n: > marker\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(download);
        fs::remove(folder / "marker");
        if (c.fullBefore)
            FillDrive(download);
        ZpTest::WriteFileBytes(folder / "setup.sh", c.script);
        fs::permissions(folder / "setup.sh", fs::perms(0644));
        m_boxes.clear();
        m_shell.lines.clear();
        ASSERT_TRUE(
            RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), folder.parent_path().c_str(), nullptr));
        const std::vector<std::string> logged = LoggedEnd();
        EXPECT_TRUE(fs::exists(folder / "marker")) << "the installer did not do its work";
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_NE(logged[0].find(" ended with exit status 0. Its output was not kept: "), std::string::npos)
            << logged[0];
        EXPECT_NE(logged[0].find(" free on the drive of the logs folder"), std::string::npos) << logged[0];
        EXPECT_EQ(m_boxes, std::vector<std::string>{});
    }
    fs::remove(download);
}

// An installer that writes faster than its output is kept within its bound, on a logs drive that
// holds little of what it writes between two rounds of the bound, would find its own later writes
// refused: its output is not kept there, and an installer that checks its writes (set -e) ends
// well. One installer on a 40 MiB drive writing as fast as it can for two seconds (`yes`), then
// ten on a 300 MiB drive that, once all have started, each write 64 MiB in one write, which no
// round of the bound cuts short on a machine of any speed.
TEST_F(HandOff, AFastInstallerIsNeverFailedByItsOwnOutput)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path scratch = ZpTest::MakeScratchDir("hand-off-fast-writer");
    const fs::path location = scratch / "Downloads";
    const struct {
        const char* options;
        int installers;
        const char* writes;
    } cases[] = {
        {"size=40m,mode=0700", 1, "timeout 2 yes Unpacking"},
        {"size=300m,mode=0700", 10, "read go < ../go; dd if=/dev/zero bs=64M count=1 iflag=fullblock 2>/dev/null"},
    };
    fs::create_directories(location);
    ASSERT_EQ(mkfifo((location / "go").c_str(), 0600), 0);
    // Held open for reading and writing: what is written waits there for an installer not yet reading.
    const int go = open((location / "go").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(go, 0) << std::strerror(errno);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const ScratchTmpfs drive(scratch / ("logs " + std::to_string(c.installers)), c.options);
        if (!drive.IsMounted())
            GTEST_SKIP() << drive.WhyNot();
        m_shell.logsFolder = (scratch / ("logs " + std::to_string(c.installers))).c_str();
        m_shell.lines.clear();
        m_boxes.clear();
        for (int i = 0; i < c.installers; ++i) {
            const fs::path folder = location / ("Pack " + std::to_string(c.installers) + "." + std::to_string(i));
            ZpTest::WriteFileBytes(folder / "setup.sh",
                                   "#!/bin/sh\nset -e\n" + std::string(c.writes) + " || true\necho Installed.\n");
            fs::permissions(folder / "setup.sh", fs::perms(0644));
            EXPECT_TRUE(RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), location.c_str(), nullptr));
        }
        const std::string all(static_cast<size_t>(c.installers), '\n');
        ASSERT_EQ(write(go, all.data(), all.size()), static_cast<ssize_t>(all.size()));
        std::vector<std::string> ends;
        while (ends.size() < static_cast<size_t>(c.installers)) {
            g_main_context_iteration(nullptr, TRUE);
            ends.clear();
            for (const std::string& line : m_shell.lines)
                if (line.find("The installer ") == 0 && line.find(" ended with ") != std::string::npos)
                    ends.push_back(line);
        }
        for (const std::string& end : ends)
            EXPECT_NE(end.find(" ended with exit status 0."), std::string::npos) << end;
        EXPECT_EQ(m_boxes, std::vector<std::string>{});
    }
    close(go);
}

// A logs drive with room for the output of a few installers: each started while that room is
// kept for theirs is told why its own output is not kept, in those words, never that too little
// is free on a drive with hundreds of megabytes free, and with figures that add up: what it says is
// kept for the others is what they keep, 256 MiB each, or all that is free when that is less.
// Installers on a 1 GiB drive and on a 600 MiB one (whose third finds 88 MiB beside the room of
// the two before), each failing as it starts, so that each box says what became of its output.
TEST_F(HandOff, AnOutputNotKeptForTheRoomKeptForOthersSaysSo)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(30));
    const fs::path scratch = ZpTest::MakeScratchDir("hand-off-room-kept");
    const fs::path location = scratch / "Downloads";
    fs::create_directories(location);
    ASSERT_EQ(mkfifo((location / "go").c_str(), 0600), 0);
    // Held open for reading and writing: what is written waits there for an installer not yet reading.
    const int go = open((location / "go").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(go, 0) << std::strerror(errno);
    constexpr unsigned long long kRoomKiB = InstallerOutput::kFreeSpaceNeeded / 1024;
    // The free KiB, then those kept for the others and how many others there are; or, where
    // something is left beside them, those kept, the others and the KiB left.
    const std::regex allKept(".* Its output was not kept: the ([0-9]+) KiB free on the drive of the logs folder are "
                             "all kept for the output of the ([0-9]+) installers \\(or programs they left running\\) "
                             "whose output is kept there already\\.");
    const std::regex someKept(".* Its output was not kept: of the ([0-9]+) KiB free on the drive of the logs folder, "
                              "([0-9]+) KiB are kept for the output of the ([0-9]+) installers \\(or programs they "
                              "left running\\) whose output is kept there already, and the ([0-9]+) KiB left are too "
                              "few for another\\.");
    const struct {
        const char* size;
        int installers;
    } cases[] = {{"size=1g", 5}, {"size=600m", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const fs::path logs = scratch / (std::string("logs ") + c.size);
        const ScratchTmpfs drive(logs, (std::string(c.size) + ",mode=0700").c_str());
        if (!drive.IsMounted())
            GTEST_SKIP() << drive.WhyNot();
        m_shell.logsFolder = logs.c_str();
        m_shell.lines.clear();
        m_boxes.clear();
        const auto installer = [&](int i) {
            return location / (std::string("Pack ") + c.size + " " + std::to_string(i)) / "setup.sh";
        };
        for (int i = 0; i < c.installers; ++i) {
            ZpTest::WriteFileBytes(installer(i), "#!/bin/sh\nread go < ../go\nexit 1\n");
            fs::permissions(installer(i), fs::perms(0644));
            const fs::path folder = installer(i).parent_path();
            EXPECT_TRUE(RunPackageInstaller(installer(i).c_str(), folder.c_str(), location.c_str(), nullptr));
        }
        // Each is judged beside the loop, then started: all of them run, keeping their room, before
        // any is let end and gives its room back.
        const auto judging = [&] {
            for (int i = 0; i < c.installers; ++i)
                if (InstallerBeingChecked(installer(i).c_str()))
                    return true;
            return false;
        };
        while (judging())
            g_main_context_iteration(nullptr, TRUE);
        const std::string all(static_cast<size_t>(c.installers), '\n');
        ASSERT_EQ(write(go, all.data(), all.size()), static_cast<ssize_t>(all.size()));
        while (m_boxes.size() < size_t(c.installers))
            g_main_context_iteration(nullptr, TRUE);
        size_t unkept = 0;
        for (const std::string& box : m_boxes) {
            EXPECT_EQ(box.find(" are free"), std::string::npos) << box;
            if (box.find(" Its output was not kept: ") == std::string::npos)
                continue;
            ++unkept;
            std::smatch figures;
            unsigned long long free = 0, kept = 0, others = 0, left = 0;
            if (std::regex_match(box, figures, allKept)) {
                free = kept = std::stoull(figures[1]);
                others = std::stoull(figures[2]);
            } else if (std::regex_match(box, figures, someKept)) {
                free = std::stoull(figures[1]);
                kept = std::stoull(figures[2]);
                others = std::stoull(figures[3]);
                left = std::stoull(figures[4]);
            } else {
                ADD_FAILURE() << box;
                continue;
            }
            EXPECT_EQ(kept, std::min(free, others * kRoomKiB)) << box;
            EXPECT_EQ(left, free - kept) << box;
            EXPECT_LT(left, kRoomKiB) << box;
        }
        EXPECT_GE(unkept, 1u);
        // The room is given back as the outputs go, once nothing writes into them.
        const auto outputs = [&logs] {
            return std::distance(std::filesystem::directory_iterator(logs), std::filesystem::directory_iterator());
        };
        while (outputs() > 0)
            g_main_context_iteration(nullptr, TRUE);
    }
    close(go);
}

// A program an earlier run's installer left running still writes into that run's output file. A
// later run that starts an installer keeps the file within its bound while it runs, as it keeps
// its own, from its start on: here the program (this test) writes past the bound at once, then
// again each time the file has been brought back within it, five times over, while the later
// run's installer waits; then the installer is let end. Nothing but the later run brings the file
// back: a run that left it alone would leave it growing, and the row would fail at its first wait.
TEST_F(HandOff, ALaterRunBoundsALeftOverAProgramStillWritesInto)
{
    namespace fs = std::filesystem;
    using namespace std::chrono_literals;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(120));
    const fs::path leftOver =
        fs::path(::LogsFolderPath().Str()) / (std::string(InstallerWatch::kOutputFilePrefix) + "Grows1.log");
    ZpTest::WriteFileBytes(leftOver, "");
    const int writer = open(leftOver.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const fs::path folder = MakePack("hand-off-left-over-bound", "#!/bin/sh\nread go < waiting\n");
    ASSERT_EQ(mkfifo((folder / "waiting").c_str(), 0600), 0);
    const auto space = [&leftOver] {
        struct stat info {};
        return stat(leftOver.c_str(), &info) == 0 ? off_t(info.st_blocks) * 512 : off_t(0);
    };

    // The installer is let end once, by the row or, where the row never came to it, by the run's
    // own limit.
    std::once_flag released;
    const auto letEnd = [&released, &folder] { std::call_once(released, [&folder] { Release(folder / "waiting"); }); };
    std::future<ApplicationRun> later = std::async(std::launch::async, [&folder, &letEnd] {
        const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ApplicationRun run =
            RunApplication(folder / "setup.sh", folder, folder.parent_path(), input, std::chrono::seconds(100), letEnd);
        close(input);
        return run;
    });
    const std::string burst(size_t(6) << 20, 'y'); // past the bound at once
    for (int round = 1; round <= 5; ++round) {
        if (write(writer, burst.data(), burst.size()) != ssize_t(burst.size())) {
            ADD_FAILURE() << "write " << round << ": " << std::strerror(errno);
            break;
        }
        // The bound is kept at the later run's rounds, a tenth of a second apart; the first comes
        // once it has started and found the file still held.
        const auto limit = std::chrono::steady_clock::now() + 60s;
        while (space() > InstallerWatch::kOutputFileLimit && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(2ms);
        if (space() > InstallerWatch::kOutputFileLimit) {
            ADD_FAILURE() << "the left-over grew unbounded: " << space() << " bytes after write " << round;
            break;
        }
    }
    letEnd();
    const ApplicationRun run = later.get();
    EXPECT_TRUE(run.endedInTime) << run.said;
    close(writer);
    fs::remove(leftOver);
}

// A later run takes away only the output files of earlier runs: names of its own pattern, files of
// the user's with no other name. A copy the user kept (for a support request), a note, a link
// named alike, another user's file, the logs beside them all stay.
TEST_F(HandOff, ALaterRunTakesAwayOnlyItsOwnLeftOvers)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path logs = ::LogsFolderPath().Str();
    const std::string prefix = InstallerWatch::kOutputFilePrefix;
    const fs::path kept = ZpTest::MakeScratchDir("hand-off-own-left-overs") / "kept.log";
    ZpTest::WriteFileBytes(kept, "the user's own\n");
    const struct {
        std::string name;
        std::function<void(const fs::path&)> make;
    } staying[] = {
        {prefix + "Ab12Cd (copy).log", {}},
        {prefix + "notes.txt", {}},
        {prefix + "link.log", [&](const fs::path& path) { fs::create_symlink(kept, path); }},
        {prefix + "Link01.log", [&](const fs::path& path) { fs::create_symlink(kept, path); }},
        {prefix + "Hard01.log", [&](const fs::path& path) { fs::create_hard_link(kept, path); }},
        {prefix + "Other1.log",
         [](const fs::path& path) {
             ZpTest::WriteFileBytes(path, "another user's\n");
             if (geteuid() == 0) {
                 ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
             }
         }},
        {prefix + "Ab12Cd.log.txt", {}},
        {prefix + "Ab12C.log", {}},
        {"Zarn Pellucor.log", {}},
        {"Zarn Pellucor History.log", {}},
    };
    for (const auto& entry : staying) {
        if (entry.make)
            entry.make(logs / entry.name);
        else
            ZpTest::WriteFileBytes(logs / entry.name, "kept\n");
    }
    const fs::path gone = logs / (prefix + "Ended2.log");
    ZpTest::WriteFileBytes(gone, "written by a program that has ended\n");
    const fs::path folder = MakePack("hand-off-own-left-overs-pack", "#!/bin/sh\necho 'Installed.'\n");

    const ApplicationRun run = RunApplication(folder);
    EXPECT_TRUE(run.endedInTime) << run.said;
    for (const auto& entry : staying) {
        EXPECT_TRUE(fs::is_symlink(logs / entry.name) || fs::exists(logs / entry.name)) << entry.name << " was taken";
        fs::remove(logs / entry.name);
    }
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(ZpTest::ReadFileBytes(kept), "the user's own\n");
}

// An installer that fails just past the bound (a little over 4 MiB of output) and waits before
// its end, so that the file's space is given back after its last lines were written: those lines
// are read whole, and what the box shows of them too. Its output ends on a whole 4 KiB block, so
// that no block of the last lines would be spared a hole made over them.
TEST_F(HandOff, AnInstallersLastLinesOutlastTheBound)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const fs::path folder = MakePack("hand-off-last-lines-bound",
                                     "#!/bin/sh\nyes 0123456789 | head -n 394701\necho 'Copying the payload.'\n"
                                     "echo 'Payload/data.bin is missing'\n: > written\nread go < waiting\nexit 1\n");
    ASSERT_EQ(mkfifo((folder / "waiting").c_str(), 0600), 0);
    const std::vector<fs::path> before = OutputFiles(); // a row before may leave its own

    ASSERT_TRUE(
        RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), folder.parent_path().c_str(), nullptr));
    Settle();
    std::vector<fs::path> made;
    for (const fs::path& file : OutputFiles())
        if (std::find(before.begin(), before.end(), file) == before.end())
            made.push_back(file);
    ASSERT_EQ(made.size(), 1u);
    while (!fs::exists(folder / "written"))
        g_main_context_iteration(nullptr, TRUE);
    const auto small = [&made] {
        struct stat info {};
        return stat(made[0].c_str(), &info) == 0 && off_t(info.st_blocks) * 512 <= InstallerWatch::kOutputFileLimit;
    };
    while (!small())
        g_main_context_iteration(nullptr, TRUE);
    Release(folder / "waiting");

    const std::vector<std::string> logged = LoggedEnd();
    std::vector<std::string> expected(InstallerWatch::kTailLines - 2, "    0123456789");
    expected.push_back("    Copying the payload.");
    expected.push_back("    Payload/data.bin is missing");
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(std::vector<std::string>(logged.begin() + 1, logged.end()), expected);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_NE(m_boxes[0].find(" Its last words: \"Payload/data.bin is missing\""), std::string::npos) << m_boxes[0];
}

namespace {

// Processes that each hold many files open, as a busy desktop's do; ended with the scope.
class ManyOpenFiles {
public:
    ManyOpenFiles(int processes, int filesEach)
    {
        const std::filesystem::path ready = ZpTest::MakeScratchDir("hand-off-open-files");
        const std::string script = "exec bash -c 'for i in $(seq " + std::to_string(filesEach) +
                                   "); do exec {f}</dev/null; done; : > \"$0\"; sleep 600; :' \"$1\"";
        for (int i = 0; i < processes; ++i) {
            const std::filesystem::path marker = ready / std::to_string(i);
            m_programs.push_back(std::make_unique<ShellProgram>(script, std::vector<std::string>{marker}));
            m_markers.push_back(marker);
        }
    }

    // Whether every process holds its files, awaited for at most the limit.
    bool AllHold(std::chrono::seconds limit) const
    {
        for (const std::filesystem::path& marker : m_markers)
            if (!AwaitFile(marker, limit))
                return false;
        return true;
    }

private:
    std::vector<std::unique_ptr<ShellProgram>> m_programs;
    std::vector<std::filesystem::path> m_markers;
};

// The look for left-overs held as it begins, and `atEnd` done as it ends, both on the thread that
// looks.
class HeldLook : public HeldOffTheMainThread {
public:
    explicit HeldLook(std::function<void()> atEnd = {})
    {
        InstallerOutput::SetLeftOverLookHook([this, atEnd = std::move(atEnd)](InstallerOutput::LookMoment moment) {
            if (moment == InstallerOutput::LookMoment::kBegins)
                HoldHere();
            else if (atEnd)
                atEnd();
        });
    }
    ~HeldLook()
    {
        Release();
        InstallerOutput::SetLeftOverLookHook(nullptr);
    }
};

} // namespace

// What earlier runs left in the logs folder is taken up as the application starts, while the
// user may already press Run: looking for the programs that still hold a left-over reads every
// open file of every process (here 60,000), on the thread that bounds the output files, and the
// main loop never waits for it. Here the look is held as it begins, on its thread, while an
// installer is started and its end logged; then it goes on and takes the left-over away. How long
// the main loop's turns are meanwhile is bench_installer_output's to measure.
TEST_F(HandOff, TheLookForLeftOversNeverHoldsTheMainLoop)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(120));
    const ManyOpenFiles busy(30, 2000);
    ASSERT_TRUE(busy.AllHold(std::chrono::seconds(60)));
    const fs::path folder = MakePack("hand-off-left-over-look", "#!/bin/sh\necho 'Installed.'\n");
    const fs::path logs = ZpTest::MakeScratchDir("hand-off-look-left-over");
    const fs::path file = logs / (std::string(InstallerWatch::kOutputFilePrefix) + "Left01.log");
    ZpTest::WriteFileBytes(file, "written by an earlier run's installer\n");
    m_shell.logsFolder = logs.c_str();
    m_shell.lines.clear();

    HeldLook look;
    InstallerWatch::TakeUpLeftOvers();
    ASSERT_TRUE(
        RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), folder.parent_path().c_str(), nullptr));
    ASSERT_FALSE(look.MetOnTheMainThread()) << "the look was on the main thread";
    const std::vector<std::string> logged = LoggedEnd();
    ASSERT_FALSE(logged.empty());
    EXPECT_NE(logged[0].find(" ended with exit status 0."), std::string::npos) << logged[0];
    EXPECT_TRUE(InstallerWatch::TakingUpLeftOvers()) << "the look was not held";
    EXPECT_TRUE(fs::exists(file)) << "taken away before the look";

    look.Release();
    while (InstallerWatch::TakingUpLeftOvers())
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_FALSE(fs::exists(file)) << "the left-over stayed";
}

// This run's own output file, once its installer has ended and the file is closed, leaves its
// number to the file system, which gives it to the next file made: there, an earlier run's
// left-over (a copy of the application that quit meanwhile). The look for left-overs takes that
// one away too, never taking it for this run's own. The logs folder is a fresh ext4 drive, which
// gives the lowest free number to the next file made; the file is closed on the thread that
// looks, before the look: left-overs are made as the look begins until one has its number.
TEST_F(HandOff, ALeftOverGivenTheNumberOfThisRunsEndedFileIsTakenAway)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    const std::string prefix = InstallerWatch::kOutputFilePrefix;
    const fs::path scratch = ZpTest::MakeScratchDir("hand-off-number-again");
    const fs::path logs = scratch / "logs";
    // Room for an output file to be kept, beside those rows before may still keep: a sparse image
    // with few inodes, which mkfs fills little.
    const fs::path image = scratch / "logs.img";
    ZpTest::WriteFileBytes(image, "");
    fs::resize_file(image, uintmax_t(4) << 30);
    fs::create_directories(logs);
    ASSERT_EQ(ZpTest::RunTool({"mkfs.ext4", "-q", "-F", "-N", "256", image.c_str()}), 0);
    const ZpTest::LoopDevice device(image);
    if (device.Path().empty())
        GTEST_SKIP() << device.WhyNot() << ": run as root to cover this case";
    const ZpTest::ScopedMount drive(device.Path(), logs, "ext4");
    ASSERT_TRUE(drive.IsMounted()) << drive.WhyNot();
    m_shell.logsFolder = logs.c_str();
    m_shell.lines.clear();
    const auto outputs = [&] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(logs))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                files.push_back(entry.path());
        return files;
    };
    const fs::path folder = MakePack("hand-off-number-again-pack", "#!/bin/sh\nread go < waiting\n");
    ASSERT_EQ(mkfifo((folder / "waiting").c_str(), 0600), 0);
    ASSERT_TRUE(
        RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), folder.parent_path().c_str(), nullptr));
    Settle();
    ASSERT_EQ(outputs().size(), 1u);
    struct stat own {};
    ASSERT_EQ(stat(outputs()[0].c_str(), &own), 0);
    std::ofstream(folder / "waiting") << "go\n";
    LoggedEnd();
    while (!outputs().empty())
        g_main_context_iteration(nullptr, TRUE);

    std::vector<fs::path> leftOvers;
    bool numberGivenAgain = false;
    InstallerOutput::SetLeftOverLookHook([&](InstallerOutput::LookMoment moment) {
        for (int i = 10; moment == InstallerOutput::LookMoment::kBegins && i < 60 && !numberGivenAgain; ++i) {
            leftOvers.push_back(logs / (prefix + "Numb" + std::to_string(i) + ".log"));
            ZpTest::WriteFileBytes(leftOvers.back(), "written by an earlier run's installer\n");
            struct stat made {};
            numberGivenAgain = stat(leftOvers.back().c_str(), &made) == 0 && made.st_ino == own.st_ino;
        }
    });
    InstallerWatch::TakeUpLeftOvers();
    while (InstallerWatch::TakingUpLeftOvers())
        g_main_context_iteration(nullptr, TRUE);
    InstallerOutput::SetLeftOverLookHook(nullptr);
    ASSERT_TRUE(numberGivenAgain) << "the drive gave the freed number to none of " << leftOvers.size() << " new files";
    for (const fs::path& leftOver : leftOvers)
        EXPECT_FALSE(fs::exists(leftOver)) << leftOver.filename() << " stayed";
}

// The look for what earlier runs left goes on beside the main loop and, on a busy machine, takes
// longer than a round of the bound. The rounds go on meanwhile, though nothing else is followed,
// so that a left-over a program still holds open is kept within its bound once the look has found
// it. Here the look is held until a round has passed; the left-over takes 16 MiB.
TEST_F(HandOff, ALeftOverFoundAfterARoundOfTheBoundIsStillBounded)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(30));
    const fs::path scratch = ZpTest::MakeScratchDir("hand-off-look-past-a-round");
    const fs::path logs = scratch / "logs";
    const fs::path leftOver = logs / (std::string(InstallerWatch::kOutputFilePrefix) + "Held01.log");
    ZpTest::WriteFileBytes(leftOver, std::string(size_t(16) << 20, 'y'));
    m_shell.logsFolder = logs.c_str();
    const ShellProgram holder("exec 3>>\"$1\" </dev/null >/dev/null 2>&1; : > \"$2\"; exec sleep 600",
                              {leftOver, scratch / "holding"});
    ASSERT_TRUE(holder.Started());
    ASSERT_TRUE(AwaitFile(scratch / "holding", std::chrono::seconds(20)));
    const auto space = [&leftOver] {
        struct stat info {};
        return stat(leftOver.c_str(), &info) == 0 ? off_t(info.st_blocks) * 512 : off_t(0);
    };
    ASSERT_GT(space(), InstallerWatch::kOutputFileLimit);

    HeldLook look;
    bool rounded = false;
    InstallerWatch::SetBoundRoundHook([&rounded] { rounded = true; });
    InstallerWatch::TakeUpLeftOvers();
    while (!rounded)
        g_main_context_iteration(nullptr, TRUE);
    look.Release();
    while (space() > InstallerWatch::kOutputFileLimit)
        g_main_context_iteration(nullptr, TRUE);
    InstallerWatch::SetBoundRoundHook(nullptr);
}

// A Run pressed while the look for left-overs goes on makes its output file in the folder looked
// at: the look never takes it for a left-over, though its installer has ended and holds it no
// longer (it stays while the application looks whether a program the installer left holds it, a
// look that waits behind this one). Here the look is held until the installer has ended.
TEST_F(HandOff, ARunPressedWhileTheLookForLeftOversGoesOnKeepsItsOutput)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(30));
    const fs::path logs = ZpTest::MakeScratchDir("hand-off-run-during-look");
    const fs::path leftOver = logs / (std::string(InstallerWatch::kOutputFilePrefix) + "Ended3.log");
    ZpTest::WriteFileBytes(leftOver, "written by an earlier run's installer\n");
    m_shell.logsFolder = logs.c_str();
    m_shell.lines.clear();
    const auto outputs = [&logs] {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(logs))
            files.push_back(entry.path());
        return files;
    };
    std::vector<fs::path> atLookEnd;
    HeldLook look([&] { atLookEnd = outputs(); });
    InstallerWatch::TakeUpLeftOvers();
    const fs::path folder = MakePack("hand-off-run-during-look-pack", "#!/bin/sh\necho 'Installed.'\n");
    ASSERT_TRUE(
        RunPackageInstaller((folder / "setup.sh").c_str(), folder.c_str(), folder.parent_path().c_str(), nullptr));
    LoggedEnd();
    std::vector<fs::path> own = outputs();
    own.erase(std::remove(own.begin(), own.end(), leftOver), own.end());
    ASSERT_EQ(own.size(), 1u);

    look.Release();
    while (InstallerWatch::TakingUpLeftOvers())
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(atLookEnd, own) << "the look took the run's own output, or left the left-over";
}

// The desktop's reason for a failed hand-off is a sentence without its full stop: the box ends it.
TEST_F(HandOff, TheDesktopsReasonEndsItsSentence)
{
    const std::filesystem::path missing = ZpTest::MakeScratchDir("hand-off-reason") / "Guide.pdf";
    EXPECT_FALSE(OpenFileWithDefaultApplication(missing.c_str()));
    ASSERT_EQ(m_boxes.size(), 1u);
    const std::string opening = "Something went wrong!: Zarn Pellucor could not open \"" + missing.string() + "\". ";
    EXPECT_EQ(m_boxes[0].compare(0, opening.size(), opening), 0) << m_boxes[0];
    EXPECT_GT(m_boxes[0].size(), opening.size() + 1) << "no reason given";
    EXPECT_EQ(m_boxes[0].back(), '.') << m_boxes[0];
}

// Many chatty installers at once (a bundle's installers, each unpacking with a verbose listing)
// never hold the main loop with their output: keeping their files small (giving back their space,
// which a drive may first write out) and letting go of each file are done on a thread of their
// own, which the main loop never waits for. Here each installer writes 150 MB, then waits on a
// pipe that the test opens once the first trim has begun; that trim is held until every installer
// has ended and been reported on the main loop. Then the work goes on, and every file is let go.
// How long the main loop's turns are meanwhile, beside the same installers with their output
// unkept, is for bench_installer_output to measure: on a busy machine it is the installers' own
// writing that takes the cores.
TEST_F(HandOff, ManyChattyInstallersOutputIsKeptSmallBesideTheMainLoop)
{
    namespace fs = std::filesystem;
    const ZpTest::RowDeadline deadline(std::chrono::seconds(120));
    constexpr int kInstallers = 10;
    const fs::path location = ZpTest::MakeScratchDir("hand-off-many-chatty") / "Downloads";
    const auto pack = [&location](int i) { return location / ("Pack " + std::to_string(i)); };
    for (int i = 0; i < kInstallers; ++i) {
        ZpTest::WriteFileBytes(pack(i) / "setup.sh", "#!/bin/sh\nhead -c 150000000 /dev/zero\nread go < waiting\n");
        fs::permissions(pack(i) / "setup.sh", fs::perms(0644));
        ASSERT_EQ(mkfifo((pack(i) / "waiting").c_str(), 0600), 0);
    }
    const std::vector<fs::path> before = OutputFiles(); // a row before may leave its own
    m_shell.lines.clear();
    HeldDiskWork work;
    for (int i = 0; i < kInstallers; ++i)
        ASSERT_TRUE(RunPackageInstaller((pack(i) / "setup.sh").c_str(), pack(i).c_str(), location.c_str(), nullptr));
    // The files are followed, so the rounds of their bound turn the main loop meanwhile.
    while (!work.Held() && work.DoneOnTheMainThread() == 0)
        g_main_context_iteration(nullptr, TRUE);
    ASSERT_EQ(work.DoneOnTheMainThread(), 0) << "a file was trimmed on the main thread";
    // Each is judged beside the main loop, then started by it: every one has started, and so
    // opened its pipe, before the pipes are opened to let them go on.
    const auto judging = [&] {
        for (int i = 0; i < kInstallers; ++i)
            if (InstallerBeingChecked((pack(i) / "setup.sh").c_str()))
                return true;
        return false;
    };
    while (judging())
        g_main_context_iteration(nullptr, TRUE);
    for (int i = 0; i < kInstallers; ++i)
        Release(pack(i) / "waiting");
    const auto ended = [this] {
        return std::count_if(m_shell.lines.begin(), m_shell.lines.end(), [](const std::string& line) {
            return line.find("The installer ") == 0 && line.find(" ended with exit status 0.") != std::string::npos;
        });
    };
    while (ended() < kInstallers)
        g_main_context_iteration(nullptr, TRUE);

    work.Release();
    const auto ours = [&before] {
        const std::vector<fs::path> files = OutputFiles();
        return std::count_if(files.begin(), files.end(), [&before](const fs::path& file) {
            return std::find(before.begin(), before.end(), file) == before.end();
        });
    };
    while (ours() > 0 || work.Closes() < kInstallers)
        g_main_context_iteration(nullptr, TRUE);
    EXPECT_GE(work.Trims(), 1);
    EXPECT_EQ(work.DoneOnTheMainThread(), 0) << "of " << work.Trims() << " trims and " << work.Closes() << " closes";
}
