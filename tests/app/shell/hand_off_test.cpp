// What the application hands to the desktop on the user's behalf, when the desktop fails it: the
// user is told in a box, with the path and the reason, whichever hand-off it was.

#include "app/DesktopHandOff.h"
#include "app/MessageBox.h"
#include "app/downloads/InstallerRule.h"
#include "tests/support/TestEnvironment.h"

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

class HandOff : public testing::Test {
protected:
    void SetUp() override
    {
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { m_boxes.push_back(title.Str() + ": " + text.Str()); });
    }
    void TearDown() override
    {
        SetDesktopHandOff({});
        SetMessageBoxFunction(nullptr);
    }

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
        struct stat info {};
        ASSERT_EQ(lstat(c.swapped.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << "the file put in its place gains no execute bit";
        EXPECT_EQ(m_boxes, std::vector<std::string>{});
    }
}

// An installer does what installers do: it changes into its own folder and reads the files of its
// package there. It starts in the folder that holds it, and a script's $0 names it there, spaces
// and all. Each installer answers through a pipe the test holds, read until it has ended: a script
// what it read beside itself and the folder it then stood in, a program (a copy of pwd) its
// working folder.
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
        // A program's answer is its standard output, which it takes from ours.
        const int ourOutput = dup(STDOUT_FILENO);
        if (!c.script)
            dup2(answer[1], STDOUT_FILENO);
        const bool started = RunPackageInstaller(installer.c_str(), c.folder.c_str(), location.c_str(), nullptr);
        dup2(ourOutput, STDOUT_FILENO);
        close(ourOutput);
        close(answer[1]);
        std::string said;
        char chunk[256];
        for (ssize_t got; (got = read(answer[0], chunk, sizeof chunk)) > 0;)
            said.append(chunk, static_cast<size_t>(got));
        close(answer[0]);
        EXPECT_TRUE(started);
        const std::string own = fs::canonical(installer.parent_path()).string();
        EXPECT_EQ(said, c.script ? "payload " + own : own + "\n");
        EXPECT_EQ(m_boxes, std::vector<std::string>{});
    }
}
