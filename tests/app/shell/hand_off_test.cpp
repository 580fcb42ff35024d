// What the application hands to the desktop on the user's behalf, when the desktop fails it: the
// user is told in a box, with the path and the reason, whichever hand-off it was.

#include "app/DesktopHandOff.h"
#include "app/MessageBox.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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
        EXPECT_EQ(RunPackageInstaller(file.c_str(), folder.c_str(), nullptr), ok); // not executable: opened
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
        EXPECT_FALSE(RunPackageInstaller(refusal.installer.c_str(), folder.c_str(), nullptr));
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
