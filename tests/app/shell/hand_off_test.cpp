// What the application hands to the desktop on the user's behalf, when the desktop fails it: the
// user is told in a box, with the path and the reason, whichever hand-off it was.

#include "app/DesktopHandOff.h"
#include "app/MessageBox.h"
#include "app/downloads/InstallerRule.h"
#include "app/products/ShellServices.h"
#include "tests/support/RowDeadline.h"
#include "tests/support/TestEnvironment.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using VFoundation::SString;

namespace {

// The shell as the hand-off sees it: the lines it logs are kept.
class LoggingShell final : public IShellServices {
public:
    std::vector<std::string> lines;

    SString ContentServerUrl() override { return {}; }
    void GetRegisteredSoftware(RegistrationsCallback) override {}
    void WriteLogLine(const SString& line) override { lines.push_back(line.Str()); }
    bool IsDetailedErrorLoggingEnabled() override { return false; }
    void ShowMessageBox(const SString&, const SString&) override {}
    SString Translate(const char*) override { return {}; }
    SString ResourcesPath() override { return {}; }
    SString AppSupportPath() override { return {}; }
    SString RunningDownloadsPath() override { return {}; }
    SString ScrapeURLPath() override { return {}; }
    SString LogsFolderPath() override { return {}; }
    SString HistoryLogPath() override { return {}; }
    SString DownloadLocationPath() override { return {}; }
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
        SetDesktopHandOff({});
        SetMessageBoxFunction(nullptr);
        SetShellServices(nullptr);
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
        EXPECT_EQ(RunPackageInstaller(file.c_str(), folder.c_str(), folder.c_str(), nullptr),
                  ok); // not executable: opened
        const std::string title = "Something went wrong!: Zarn Pellucor could not ";
        const std::vector<std::string> failures = {
            title + "show \"" + folder.string() + "\".",
            title + "open \"" + file + "\".",
            title + "start \"/opt/vendor/Setup\".",
            title + "open \"" + file + "\".",
        };
        EXPECT_EQ(m_boxes, ok ? std::vector<std::string>{} : failures);
    }

    // An installer the rule refuses never reaches the desktop, and the box says why.
    succeed = true;
    const std::filesystem::path outside = ZpTest::MakeScratchDir("hand-off-outside") / "tool.sh";
    std::ofstream(outside) << "#!/bin/sh\n";
    std::filesystem::create_hard_link(outside, folder / "tool.sh");
    const struct {
        std::filesystem::path installer;
        std::string reason;
    } refusals[] = {
        {folder / "missing.sh", "it is missing"},
        {folder / "tool.sh", "it has another name elsewhere (a hard link)"},
    };
    for (const auto& refusal : refusals) {
        m_boxes.clear();
        EXPECT_FALSE(RunPackageInstaller(refusal.installer.c_str(), folder.c_str(), folder.c_str(), nullptr));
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
        {folder.string(), "The file is not a program that can be started."},
    };
    for (const auto& c : cases) {
        m_boxes.clear();
        EXPECT_EQ(StartProgram(c.program.c_str(), ""), 0) << c.program;
        EXPECT_EQ(m_boxes, std::vector<std::string>{"Something went wrong!: Zarn Pellucor could not start \"" +
                                                    c.program + "\". " + c.reason});
    }
}

// The file started is the file that was checked, whatever its path stands for by then: between the
// check and the start a folder of the path becomes a link to a folder outside, or the file is
// replaced by another. Each script writes its own name into a pipe the test holds, read until the
// script has ended.
TEST_F(HandOff, TheInstallerThatStartsIsTheFileThatWasChecked)
{
    namespace fs = std::filesystem;
    const fs::path dir = ZpTest::MakeScratchDir("hand-off-swap");
    const fs::path location = dir / "Downloads";
    const fs::path folder = location / "Pack";
    const fs::path installer = folder / "bin" / "setup.sh";
    const fs::path stranger = dir / "outside" / "bin" / "setup.sh";
    int answer[2] = {-1, -1};
    const auto script = [&](const fs::path& path, const std::string& name) {
        ZpTest::WriteFileBytes(path, "#!/bin/sh\nprintf " + name + " > /dev/fd/" + std::to_string(answer[1]) + "\n");
        fs::permissions(path, fs::perms(0644));
    };
    const struct {
        const char* what;
        std::function<void()> swap;
        fs::path swapped; // what the installer's path names after the swap
    } cases[] = {
        {"a folder of the path becomes a link leading out",
         [&] {
             fs::rename(folder / "bin", folder / "bin-checked");
             fs::create_directory_symlink(stranger.parent_path(), folder / "bin");
         },
         stranger},
        {"the file is replaced by another",
         [&] {
             script(folder / "bin" / "other.sh", "stranger");
             fs::rename(folder / "bin" / "other.sh", installer);
         },
         installer},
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
        const bool started = RunPackageInstaller(installer.c_str(), folder.c_str(), location.c_str(), nullptr);
        InstallerRule::SetJudgedHook(nullptr);
        close(answer[1]);
        std::string said;
        char chunk[64];
        for (ssize_t got; (got = read(answer[0], chunk, sizeof chunk)) > 0;)
            said.append(chunk, static_cast<size_t>(got));
        close(answer[0]);
        EXPECT_TRUE(started);
        EXPECT_EQ(said, "checked");
        LoggedEnd();
        struct stat info {};
        ASSERT_EQ(lstat(c.swapped.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << "the file put in its place gains no execute bit";
        EXPECT_EQ(m_boxes, std::vector<std::string>{});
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
          " ended as it started, with exit status 1. Its last words: \"Payload/data.bin is missing\". The "
          "application log holds the lines before them."}},
        {"a program it needs is missing",
         "#!/bin/sh\nzp-no-such-program --install\n",
         {"ended with exit status 127. The last lines it wrote:", "    ./setup.sh: 2: zp-no-such-program: not found"},
         {"Something went wrong!: The installer " + name +
          " ended as it started, with exit status 127: a program it needs is not installed. Its last words: "
          "\"./setup.sh: 2: zp-no-such-program: not found\". The application log holds the lines before them."}},
        {"it wrote a private key and nothing after it",
         "#!/bin/sh\necho '-----BEGIN PRIVATE KEY-----'\n" + count + "echo '-----END PRIVATE KEY-----'\nexit 3\n",
         {"ended with exit status 3. The last lines it wrote:", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    [private key redacted]",
          "    [private key redacted]", "    [private key redacted]", "    -----END PRIVATE KEY-----"},
         {"Something went wrong!: The installer " + name +
          " ended as it started, with exit status 3. Its last words: \"-----END PRIVATE KEY-----\". The "
          "application log holds the lines before them."}},
        {"it wrote nothing",
         "#!/bin/sh\nexit 2\n",
         {"ended with exit status 2. It wrote nothing."},
         {"Something went wrong!: The installer " + name + " ended as it started, with exit status 2."}},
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
