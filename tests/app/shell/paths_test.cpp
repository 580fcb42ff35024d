// The well-known folders in a temporary home: where each one is, which are created and with
// which modes, and how the download location reads its preference.

#include "app/DownloadLocation.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/HistoryLog.h"
#include "foundation/files/VFileSystem.h"
#include "tests/app/downloads/UnusableFolderCases.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using VFoundation::SString;

namespace {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// The process's file-creation mask for the scope, the one before restored however the test ends.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_saved); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t m_saved;
};

class Paths : public testing::Test {
protected:
    void SetUp() override
    {
        ShellTest::ClearAppPreferences();
        fs::remove_all(Env("XDG_DATA_HOME") + "/Zarnworks");
        fs::remove_all(Env("XDG_STATE_HOME") + "/Zarnworks");
    }
};

} // namespace

TEST_F(Paths, EachPathIsWhereTheLayoutPutsIt)
{
    const fs::path executable = fs::read_symlink("/proc/self/exe");
    const std::string prefix = executable.parent_path().parent_path().string();
    const std::string data = Env("XDG_DATA_HOME") + "/Zarnworks/Zarn Pellucor";
    const std::string logs = Env("XDG_STATE_HOME") + "/Zarnworks";

    const struct {
        const char* name;
        VFoundation::SString (*function)();
        std::string expected;
    } cases[] = {
        {"ResourcesPath", ResourcesPath, prefix + "/Resources"},
        {"LanguagesPath", LanguagesPath, prefix + "/Resources/Languages"},
        {"AppSupportPath", AppSupportPath, data},
        {"RunningDownloadsPath", RunningDownloadsPath, data + "/RunningDownloads"},
        {"ScrapeURLPath", ScrapeURLPath, data + "/ScrapeURL"},
        {"LogsFolderPath", LogsFolderPath, logs},
        {"LogFilePath", LogFilePath, logs + "/Zarn Pellucor.log"},
        {"HistoryLogPath", HistoryLogPath, logs + "/Zarn Pellucor History.log"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.function().Str(), c.expected) << c.name;
}

TEST_F(Paths, TheDataFolderIsPrivateAndMadeAgainWhenRemoved)
{
    const std::string vendor = Env("XDG_DATA_HOME") + "/Zarnworks";
    const std::string running = RunningDownloadsPath().Str();
    EXPECT_EQ(ModeOf(vendor), 0700u);
    EXPECT_EQ(ModeOf(vendor + "/Zarn Pellucor"), 0700u);
    EXPECT_FALSE(fs::exists(running)) << "only the data folder itself is created";
    EXPECT_FALSE(fs::exists(ScrapeURLPath().Str()));

    fs::remove_all(vendor);
    EXPECT_TRUE(fs::is_directory(AppSupportPath().Str()));
    EXPECT_EQ(ModeOf(vendor + "/Zarn Pellucor"), 0700u);
}

// With detailed logging on the log holds the account's answers, and the history names the user's
// folders: nobody else reads them, whatever the umask, and a folder and files an older version
// left readable are made private at the start.
TEST_F(Paths, TheLogsAreTheUsersAloneWhateverTheUmask)
{
    const ScopedUmask umask(022);
    const std::string logs = Env("XDG_STATE_HOME") + "/Zarnworks";
    const std::string errors = logs + "/Package-Errors.log";
    {
        LogFile log;
        ASSERT_TRUE(log.IsOpen());
    }
    EXPECT_EQ(ModeOf(logs), 0700u);
    EXPECT_EQ(ModeOf(LogFilePath().Str()), 0600u);
    EXPECT_FALSE(fs::exists(HistoryLogPath().Str()));
    ASSERT_TRUE(HistoryLog::Append(HistoryLogPath(), "Pads", "/dl/Pads", "/dl/Pads/Setup.pkg"));
    ASSERT_TRUE(LogFile::WritePrivateFile(errors, "https://host/a.bin -> 404\n"));
    EXPECT_EQ(ModeOf(HistoryLogPath().Str()), 0600u);
    EXPECT_EQ(ModeOf(errors), 0600u);

    // As an older version left them.
    const std::pair<std::string, mode_t> earlier[] = {
        {logs, 0755}, {LogFilePath().Str(), 0644}, {HistoryLogPath().Str(), 0644}, {errors, 0644}};
    for (const auto& [path, mode] : earlier)
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    {
        LogFile log;
        ASSERT_TRUE(log.IsOpen());
    }
    EXPECT_EQ(ModeOf(logs), 0700u);
    EXPECT_EQ(ModeOf(LogFilePath().Str()), 0600u);
    EXPECT_EQ(ModeOf(HistoryLogPath().Str()), 0600u);
    ASSERT_TRUE(LogFile::WritePrivateFile(errors, "again\n"));
    EXPECT_EQ(ModeOf(errors), 0600u);

    // A link in a file's place is neither written through nor has its target's mode changed.
    const std::string target = Env("XDG_STATE_HOME") + "/elsewhere.txt";
    ZpTest::WriteFileBytes(target, "kept");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    fs::remove(errors);
    fs::create_symlink(target, errors);
    EXPECT_FALSE(LogFile::WritePrivateFile(errors, "secret\n"));
    EXPECT_EQ(ZpTest::ReadFileBytes(target), "kept");
    EXPECT_EQ(ModeOf(target), 0644u);
    fs::remove(target);
}

TEST_F(Paths, TheDownloadLocationIsTheStoredAbsolutePathOrTheDefault)
{
    const std::string fallback = VFoundation::GetDownloadsDirectory().Str() + "/Zarnworks";
    EXPECT_EQ(DownloadLocationPath().Str(), fallback);
    EXPECT_FALSE(fs::exists(fallback)) << "the default is neither created nor written back";
    EXPECT_EQ(ReadAppPreference(kDownloadLocationKey, "unset").Str(), "unset");

    const std::string stored = ZpTest::MakeScratchDir("music downloads").string() + "/";
    EXPECT_TRUE(StoreDownloadLocationPath(stored));
    EXPECT_EQ(ReadAppPreference(kDownloadLocationKey, "unset").Str(), stored);
    EXPECT_EQ(DownloadLocationPath().Str(), stored);

    // A relative path would depend on the working folder: ignored, and said once in the log.
    LogFile log;
    LogFile::AttachApplicationLog(&log);
    WriteAppPreference(kDownloadLocationKey, "Music/Downloads");
    EXPECT_EQ(DownloadLocationPath().Str(), fallback);
    EXPECT_EQ(DownloadLocationPath().Str(), fallback);
    LogFile::AttachApplicationLog(nullptr);
    log.FlushQueue();
    EXPECT_EQ(ShellTest::LogLines(),
              std::vector<std::string>{
                  "DownloadLocation: \"Music/Downloads\" is not the full path of a folder. The default is used."});
}

// The preference file may be edited by hand: a stored folder that no chooser would take is not
// used, and at start the user is told why, once.
TEST_F(Paths, AStoredLocationThatCannotHoldDownloadsFallsBackToTheDefaultAndTheUserIsTold)
{
    const std::string fallback = DefaultDownloadLocationPath().Str();
    std::vector<std::pair<std::string, std::string>> boxes;
    SetMessageBoxFunction(
        [&](const SString& title, const SString& text) { boxes.emplace_back(title.Str(), text.Str()); });
    for (const ZpTest::UnusableFolderCase& c : ZpTest::UnusableFolderCases()) {
        if (!c.storable)
            continue;
        SCOPED_TRACE(c.what);
        boxes.clear();
        WriteAppPreference(kDownloadLocationKey, c.folder);
        EXPECT_EQ(DownloadLocationPath().Str(), fallback);
        ReportUnusableDownloadLocation();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].first, "Your download location cannot be used");
        EXPECT_EQ(boxes[0].second, c.reason + " Downloads go to \"" + fallback +
                                       "\" until you choose another location in the preferences.");
        EXPECT_EQ(ReadAppPreference(kDownloadLocationKey, "").Str(), c.folder) << "kept for the user to mend";
    }

    boxes.clear();
    const std::string usable = ZpTest::MakeScratchDir("usable").string();
    WriteAppPreference(kDownloadLocationKey, usable);
    ReportUnusableDownloadLocation();
    EXPECT_EQ(DownloadLocationPath().Str(), usable);
    ShellTest::ClearAppPreferences();
    ReportUnusableDownloadLocation();
    EXPECT_TRUE(boxes.empty()) << "a usable folder, or none stored, says nothing";
    SetMessageBoxFunction(nullptr);
}

// Names that are not UTF-8 cannot be kept in the preference file: storing one says so.
TEST_F(Paths, StoringALocationTheFileCannotHoldReportsIt)
{
    const std::string kept = ZpTest::MakeScratchDir("kept").string();
    ASSERT_TRUE(StoreDownloadLocationPath(kept));
    EXPECT_FALSE(StoreDownloadLocationPath(kept + "/caf\xE9"));
    EXPECT_EQ(ReadAppPreference(kDownloadLocationKey, "").Str(), kept);
}

// The build tree is laid out like an installation: an executable one folder below the build
// root finds the source tree's resources through the root's "Resources" link.
TEST_F(Paths, TheBuildTreeHasItsResourcesLink)
{
    const char* binaryDir = std::getenv("ZP_BINARY_DIR");
    ASSERT_NE(binaryDir, nullptr);
    const fs::path resources = fs::path(binaryDir) / "Resources";
    EXPECT_TRUE(fs::exists(resources / "Languages" / "en.zarnlang")) << resources;
    EXPECT_TRUE(fs::equivalent(resources, ZpTest::SourceDir() / "resources"));
}
