// The well-known folders in a temporary home: where each one is, which are created and with
// which modes, how the download location reads its preference, and how its drive's going is told
// with the downloads it stopped.

#include "app/DownloadLocation.h"
#include "app/LocalShellServices.h"
#include "app/LogFile.h"
#include "app/MessageBox.h"
#include "app/WellKnownPaths.h"
#include "app/downloads/DownloadFolderRule.h"
#include "app/downloads/DownloadManager.h"
#include "app/downloads/HistoryLog.h"
#include "foundation/files/VFileSystem.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/app/downloads/UnusableFolderCases.h"
#include "tests/app/shell/ShellTestSupport.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/loop.h>
#include <memory>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using VFoundation::SString;
using ZpTest::EnterPrivateMountNamespace;
using ZpTest::LoopDevice;
using ZpTest::MakeExt4Image;
using ZpTest::PlugInStick;
using ZpTest::ScopedMount;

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

// A variable of the environment set for the scope, the value before put back however the test ends.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* before = std::getenv(name))
            m_before = before;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        if (m_before)
            ::setenv(m_name, m_before->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_before;
};

// The process's working folder for the scope, the one before restored however the test ends.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const fs::path& folder) : m_saved(fs::current_path()) { fs::current_path(folder); }
    ~ScopedWorkingFolder() { fs::current_path(m_saved); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    fs::path m_saved;
};

// The verdict of the location rule on each folder, judged inside `root` as the root of the file
// system (chroot, in a child process), one line each: "usable" or the reason.
std::vector<std::string> VerdictsInsideRoot(const fs::path& root, const std::vector<std::string>& folders)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        if (::chroot(root.c_str()) != 0 || ::chdir("/") != 0)
            ::_exit(2);
        std::string verdicts;
        for (const std::string& folder : folders) {
            SString problem;
            verdicts += (IsUsableDownloadFolder(folder, problem) ? std::string("usable") : problem.Str()) + "\n";
        }
        const bool written = ::write(pipeEnds[1], verdicts.data(), verdicts.size()) == ssize_t(verdicts.size());
        ::_exit(written ? 0 : 3);
    }
    ::close(pipeEnds[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child judging inside the root failed";
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

dev_t DeviceOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_dev;
}

// Records every message box (title, text) instead of showing it, while it lives.
class BoxRecorder {
public:
    BoxRecorder()
    {
        SetMessageBoxFunction(
            [this](const SString& title, const SString& text) { boxes.emplace_back(title.Str(), text.Str()); });
    }
    ~BoxRecorder() { SetMessageBoxFunction(nullptr); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    std::vector<std::pair<std::string, std::string>> boxes;
};

class Paths : public testing::Test {
protected:
    static void SetUpTestSuite() { EnterPrivateMountNamespace(); }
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
        // A missing folder is taken again once it is there; the others only when chosen anew.
        const std::string until = c.what == "missing" ? "until the folder is there again."
                                                      : "until you choose another location in the preferences.";
        EXPECT_EQ(boxes[0].second, c.reason + " Downloads go to \"" + fallback + "\" " + until);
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

// A backslash is a byte of a folder's name: a location named with one is kept, read back and
// remembered with its drive as named.
TEST_F(Paths, ALocationNamedWithBackslashesIsKeptAsNamed)
{
    const std::string base = ZpTest::MakeScratchDir("named").string();
    for (const std::string name : {"AC\\DC", "x\\..\\..\\.config", "ends\\"}) {
        SCOPED_TRACE(name);
        const std::string location = base + "/" + name;
        ASSERT_TRUE(fs::create_directory(location));
        SString problem;
        EXPECT_TRUE(IsUsableDownloadFolder(location, problem)) << problem.Str();
        ASSERT_TRUE(StoreDownloadLocationPath(location));
        EXPECT_EQ(DownloadLocationPath().Str(), location);
        SString remembered;
        VFoundation::SMountedDrive drive;
        ASSERT_TRUE(ReadDriveRecord(ReadAppPreference(kDownloadLocationDriveKey, ""), remembered, drive));
        EXPECT_EQ(remembered.Str(), location);
    }
}

// The drive record keeps a folder and its drive on one line of six fields, whatever bytes their
// names hold: each comes back as written. A line of another shape is no record.
TEST_F(Paths, TheDriveRecordReadsBackEveryNameAndRefusesOtherShapes)
{
    const struct {
        const char* what;
        std::string name;
    } names[] = {
        {"a tab", "/media/a\tb"},
        {"a line feed", "/media/a\nb"},
        {"a backslash before a t and an n", "/media/AC\\DC\\t\\n"},
        {"a backslash at the end", "/media/ends\\"},
        {"bytes that are not UTF-8", "/media/caf\xE9\xFF"},
        {"4,000 bytes", "/" + std::string(3999, 'n')},
        {"all of them", "/media/\t\n\\\xE9" + std::string(4000, '\\')},
    };
    const auto driveNamed = [](const std::string& name) {
        VFoundation::SMountedDrive drive;
        drive.m_mountPoint = name;
        drive.m_root = name + "/root";
        drive.m_type = name + "type";
        drive.m_source = name + "source";
        drive.m_uuid = name + "uuid";
        return drive;
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.what);
        const VFoundation::SMountedDrive written = driveNamed(n.name);
        const SString record = DriveRecord(n.name, written);
        EXPECT_EQ(record.FindChar('\n'), -1) << "one line";
        SString folder;
        VFoundation::SMountedDrive read;
        ASSERT_TRUE(ReadDriveRecord(record, folder, read));
        EXPECT_EQ(folder.Str(), n.name);
        EXPECT_EQ(read.m_mountPoint, written.m_mountPoint);
        EXPECT_EQ(read.m_root, written.m_root);
        EXPECT_EQ(read.m_type, written.m_type);
        EXPECT_EQ(read.m_source, written.m_source);
        EXPECT_EQ(read.m_uuid, written.m_uuid);
    }

    const std::string whole = DriveRecord("/media/usb/Downloads", driveNamed("/media/usb")).Str();
    const struct {
        const char* what;
        std::string record;
    } refused[] = {
        {"five fields", whole.substr(0, whole.rfind('\t'))},
        {"seven fields", whole + "\textra"},
        {"no folder", DriveRecord("", driveNamed("/media/usb")).Str()},
        {"nothing", ""},
    };
    for (const auto& r : refused) {
        SString folder;
        VFoundation::SMountedDrive drive;
        EXPECT_FALSE(ReadDriveRecord(SString(r.record), folder, drive)) << r.what;
    }
    SString folder;
    VFoundation::SMountedDrive unknown;
    ASSERT_TRUE(ReadDriveRecord(DriveRecord("/media/usb/Downloads", VFoundation::SMountedDrive()), folder, unknown))
        << "a drive that could not be found is kept with empty fields";
    EXPECT_TRUE(unknown.m_mountPoint.empty());
}

// The kernel gives a mount the lowest number free, so a drive unmounted and mounted again at its
// place (pulled out and plugged in) usually gets the number it had: it is a new mounting all the
// same, as what was written before may not have reached it. Mounts elsewhere on the machine may
// take the number first, so drives are mounted there one after another until two in a row share
// it.
TEST_F(Paths, ADriveMountedAgainUnderTheNumberItHadIsANewMounting)
{
    ASSERT_EQ(EnterPrivateMountNamespace(), "");
    const fs::path place = ZpTest::MakeScratchDir("mountings");
    std::unique_ptr<FolderDriveWatch> watch;
    uint64_t previousNumber = 0;
    uint64_t previousMounting = 0;
    bool numberReused = false;
    for (int attempt = 0; attempt < 50 && !numberReused; ++attempt) {
        SCOPED_TRACE(attempt);
        const ScopedMount mount("zp-mounting-" + std::to_string(attempt), place, "tmpfs");
        ASSERT_TRUE(mount.IsMounted()) << mount.WhyNot();
        fs::create_directory(place / "Downloads");
        if (!watch)
            watch = std::make_unique<FolderDriveWatch>((place / "Downloads").string());
        struct statx info {};
        ASSERT_EQ(::statx(AT_FDCWD, place.c_str(), 0, STATX_MNT_ID, &info), 0);
        ASSERT_TRUE(info.stx_mask & STATX_MNT_ID) << "the kernel numbers no mounts";
        const uint64_t mounting = watch->GetMounting();
        EXPECT_NE(mounting, 0u);
        if (attempt > 0) {
            EXPECT_NE(mounting, previousMounting) << "taken for the mounting before";
        }
        numberReused = info.stx_mnt_id == previousNumber;
        previousNumber = info.stx_mnt_id;
        previousMounting = mounting;
    }
    EXPECT_TRUE(numberReused) << "no mount got the number of the one before: nothing was checked";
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

// The settings folders are wherever the environment puts them, hidden or not, in the home or
// not, made or not yet: each is judged as "~/.config" is, with the folders in it and those
// holding it, and so are the usual ones. "." and ".." in a name hide nothing: such a name is the
// folder it leads to.
TEST_F(Paths, TheLocationRuleKnowsEverySettingsFolderAndEverySpelling)
{
    const fs::path home = ZpTest::TestHome();
    const fs::path config = home / "conf";
    const fs::path elsewhere = ZpTest::MakeScratchDir("elsewhere");
    const fs::path state = ZpTest::MakeScratchDir("state");
    const fs::path toConfig = ZpTest::MakeScratchDir("links") / "to-conf";
    fs::create_directories(config / "autostart");
    fs::create_directories(home / ".config" / "autostart");
    fs::create_directories(home / "Downloads");
    fs::create_directories(home / "Pads, Vol. 2");
    fs::create_directory_symlink(config, toConfig);
    const ScopedVariable configHome("XDG_CONFIG_HOME", config.string());
    const ScopedVariable dataHome("XDG_DATA_HOME", (elsewhere / "not made yet" / "data").string());
    const ScopedVariable stateHome("XDG_STATE_HOME", state.string());

    const std::string risk = ", where downloads could replace your own settings.";
    const auto is = [&](const fs::path& folder) {
        return "\"" + folder.string() + "\" is one of your settings folders" + risk;
    };
    const auto holds = [&](const fs::path& folder) {
        return "\"" + folder.string() + "\" holds one of your settings folders" + risk;
    };
    const auto liesIn = [&](const fs::path& folder) {
        return "\"" + folder.string() + "\" lies in one of your settings folders" + risk;
    };
    const struct {
        const char* what;
        std::string folder;
        std::string reason; // empty for a usable folder
    } cases[] = {
        {"the configuration folder the environment names", config.string(), is(config)},
        {"a folder in it", (config / "autostart").string(), liesIn(config / "autostart")},
        {"a link to it", toConfig.string(), is(toConfig)},
        {"a folder holding a data folder not made yet", elsewhere.string(), holds(elsewhere)},
        {"a state folder outside the home", state.string(), is(state)},
        {"a folder in the usual configuration folder", (home / ".config" / "autostart").string(),
         liesIn(home / ".config" / "autostart")},
        {"the folder holding the usual data folder", (home / ".local").string(), holds(home / ".local")},
        {"a name ending in \"/.\"", (home / "Downloads").string() + "/.", ""},
        {"a name with \"/./\"", home.string() + "/./Downloads", ""},
        {"a name with \"..\"", (home / "Downloads").string() + "/../Downloads", ""},
        {"a name through a hidden folder and back", home.string() + "/.config/../Downloads", ""},
        {"a name with commas", (home / "Pads, Vol. 2").string(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SString problem;
        EXPECT_EQ(IsUsableDownloadFolder(c.folder, problem), c.reason.empty());
        EXPECT_EQ(problem.Str(), c.reason);
    }
}

// A location that goes while the application runs (a drive unplugged, a share dropped) gives way
// to the default: said once in the log and, as at the start, once to the user.
TEST_F(Paths, ALocationThatGoesWhileTheApplicationRunsIsToldOnce)
{
    const fs::path drive = ZpTest::MakeScratchDir("drive");
    const std::string fallback = DefaultDownloadLocationPath().Str();
    std::vector<std::pair<std::string, std::string>> boxes;
    SetMessageBoxFunction(
        [&](const SString& title, const SString& text) { boxes.emplace_back(title.Str(), text.Str()); });
    LogFile log;
    LogFile::AttachApplicationLog(&log);
    WriteAppPreference(kDownloadLocationKey, drive.string());
    ReportUnusableDownloadLocation();
    EXPECT_EQ(DownloadLocationPath().Str(), drive.string());
    EXPECT_TRUE(boxes.empty());

    fs::remove(drive);
    EXPECT_EQ(DownloadLocationPath().Str(), fallback);
    EXPECT_EQ(DownloadLocationPath().Str(), fallback);
    LogFile::AttachApplicationLog(nullptr);
    SetMessageBoxFunction(nullptr);
    const std::string problem = "The folder \"" + drive.string() + "\" does not exist.";
    EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{
                         {"Your download location cannot be used",
                          problem + " Downloads go to \"" + fallback + "\" until the folder is there again."}}));
    log.FlushQueue();
    EXPECT_EQ(ShellTest::LogLines(),
              std::vector<std::string>{"DownloadLocation: " + problem + " The default is used."});
}

// The settings folders as GLib and the kernel find them: a relative variable names a folder in
// the working folder (GLib takes it as given), and ".." after a link leads to the parent of the
// link's target, not back to the folder holding the link.
TEST_F(Paths, TheLocationRuleFindsTheSettingsFoldersWhereGLibAndTheKernelDo)
{
    const fs::path work = ZpTest::MakeScratchDir("working folder");
    const fs::path deep = ZpTest::MakeScratchDir("deep");
    const fs::path home = ZpTest::TestHome();
    fs::create_directories(work / "conf" / "autostart");
    fs::create_directories(deep / "inner");
    fs::create_directories(deep / "share");
    fs::create_directories(home / "share");
    fs::create_directory_symlink(deep / "inner", home / "reallink");
    const ScopedWorkingFolder inWork(work);
    const ScopedVariable configHome("XDG_CONFIG_HOME", "conf");
    const ScopedVariable dataHome("XDG_DATA_HOME", (home / "reallink" / ".." / "share").string());

    const std::string risk = ", where downloads could replace your own settings.";
    const struct {
        const char* what;
        fs::path folder;
        std::string reason; // empty for a usable folder
    } cases[] = {
        {"the relative configuration folder", work / "conf",
         "\"" + (work / "conf").string() + "\" is one of your settings folders" + risk},
        {"a folder in it", work / "conf" / "autostart",
         "\"" + (work / "conf" / "autostart").string() + "\" lies in one of your settings folders" + risk},
        {"the data folder through the link", deep / "share",
         "\"" + (deep / "share").string() + "\" is one of your settings folders" + risk},
        {"the folder its name reads as", home / "share", ""},
        {"the working folder's neighbour", work.parent_path() / "conf", ""},
    };
    fs::create_directories(work.parent_path() / "conf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SString problem;
        EXPECT_EQ(IsUsableDownloadFolder(c.folder.string(), problem), c.reason.empty());
        EXPECT_EQ(problem.Str(), c.reason);
    }
}

// The system's folders by their names, as the superuser sees them: judged inside a root of the
// test's own, where folders this machine lacks ("/libx32") or has only as links ("/lib64" to
// "usr/lib64") are real folders, and "/proc" and "/sys" are plain ones.
TEST_F(Paths, AsTheSuperuserEveryFolderOfTheSystemIsRefusedByItsName)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser may write into the system's folders and judge inside a root of its own";
    const fs::path root = ZpTest::MakeScratchDir("root");
    const struct {
        std::string folder;
        bool ofTheSystem;
    } cases[] = {
        {"/lib", true},        {"/lib64", true},       {"/libx32", true},         {"/lib32/i386", true},
        {"/run", true},        {"/run/systemd", true}, {"/proc", true},           {"/sys/kernel", true},
        {"/usr/local", true},  {"/var/lib", true},     {"/srv/downloads", false}, {"/runner", false},
        {"/media/usb", false}, {"/mnt/lib", false},    {"/data/run", false},
    };
    std::vector<std::string> folders;
    for (const auto& c : cases) {
        fs::create_directories(root / c.folder.substr(1));
        folders.push_back(c.folder);
    }
    const std::vector<std::string> verdicts = VerdictsInsideRoot(root, folders);
    ASSERT_EQ(verdicts.size(), folders.size());
    for (size_t i = 0; i < folders.size(); ++i)
        EXPECT_EQ(verdicts[i], cases[i].ofTheSystem ? "\"" + cases[i].folder +
                                                          "\" is a folder of the system, where downloads could "
                                                          "replace its programs and settings."
                                                    : std::string("usable"));
}

// A location on a drive unmounted while the application runs: its folder is still there, the
// one the drive was mounted on, but downloads written into it would go to the disk beneath and
// vanish when the drive comes back. The location is gone, and the user is told so, once.
TEST_F(Paths, ALocationWhoseDriveIsUnmountedIsGoneAndToldOnce)
{
    const fs::path disk = ZpTest::MakeScratchDir("disk");
    const struct {
        const char* what;
        const char* source;
        const char* type;
        unsigned long flags;
        bool mountedAgain; // a bind mount brings back the same folder, and the location with it
    } cases[] = {
        {"a tmpfs", "zp-drive", "tmpfs", MS_NOSUID | MS_NODEV, false},
        {"a bind mount of the same file system", disk.c_str(), nullptr, MS_BIND, true},
    };
    const std::string fallback = DefaultDownloadLocationPath().Str();
    BoxRecorder recorder;
    auto& boxes = recorder.boxes;
    ReportUnusableDownloadLocation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path drive = ZpTest::MakeScratchDir("drive");
        const auto mountIt = [&] { return ::mount(c.source, drive.c_str(), c.type, c.flags, nullptr) == 0; };
        if (!mountIt())
            GTEST_SKIP() << "mounting is not permitted here (" << std::strerror(errno)
                         << "): run as root to cover this case";
        // Unmounted however the test ends, so that its scratch folder can go.
        std::unique_ptr<const fs::path, void (*)(const fs::path*)> unmount(
            &drive, [](const fs::path* path) { ::umount2(path->c_str(), MNT_DETACH); });
        boxes.clear();
        WriteAppPreference(kDownloadLocationKey, drive.string());
        EXPECT_EQ(DownloadLocationPath().Str(), drive.string());

        ASSERT_EQ(::umount2(drive.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        unmount.release();
        ASSERT_TRUE(fs::is_directory(drive)) << "the folder beneath is still there";
        EXPECT_EQ(DownloadLocationPath().Str(), fallback);
        EXPECT_EQ(DownloadLocationPath().Str(), fallback);
        const std::string problem = "The folder \"" + drive.string() +
                                    "\" is no longer the one it was: the drive or share that held it has gone.";
        EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{
                             {"Your download location cannot be used",
                              problem + " Downloads go to \"" + fallback + "\" until the drive is back."}}));

        if (c.mountedAgain) {
            ASSERT_TRUE(mountIt());
            unmount.reset(&drive);
            EXPECT_EQ(DownloadLocationPath().Str(), drive.string());
            ASSERT_EQ(boxes.size(), 2u) << "its return is told";
            EXPECT_EQ(boxes[1].first, "Your download location can be used again");
        }
        // Chosen again, whatever is mounted there now is the location, and nothing is told.
        const size_t told = boxes.size();
        EXPECT_TRUE(StoreDownloadLocationPath(drive.string()));
        EXPECT_EQ(DownloadLocationPath().Str(), drive.string());
        EXPECT_EQ(boxes.size(), told);
    }
}

// The user may remove the download folder and make it again under its name: still the location,
// though the file system numbers the new folder anew.
TEST_F(Paths, ALocationRemovedAndMadeAgainIsStillTheLocation)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const fs::path drive = ZpTest::MakeScratchDir("drive");
    const ScopedMount mounted("zp-drive", drive, "tmpfs");
    if (!mounted.IsMounted())
        GTEST_SKIP() << mounted.WhyNot();
    const fs::path location = drive / "Downloads";
    fs::create_directory(location);
    BoxRecorder recorder;
    auto& boxes = recorder.boxes;
    ReportUnusableDownloadLocation();
    WriteAppPreference(kDownloadLocationKey, location.string());
    EXPECT_EQ(DownloadLocationPath().Str(), location.string());

    struct stat first {};
    ASSERT_EQ(::stat(location.c_str(), &first), 0);
    fs::remove(location);
    fs::create_directory(location);
    struct stat again {};
    ASSERT_EQ(::stat(location.c_str(), &again), 0);
    ASSERT_NE(first.st_ino, again.st_ino) << "a tmpfs numbers a new folder anew";
    EXPECT_EQ(DownloadLocationPath().Str(), location.string());
    EXPECT_TRUE(boxes.empty());
}

// A drive unplugged and plugged in again while the application runs comes back under another
// device when another disk came meanwhile: its file system, mounted where it was, is still the
// location. Another drive mounted in its place is not, though it holds a folder of that name.
TEST_F(Paths, ADriveBackUnderAnotherDeviceIsStillTheLocationAndAnotherDriveIsNot)
{
    if (const std::string whyNot = EnterPrivateMountNamespace(); !whyNot.empty())
        GTEST_SKIP() << whyNot;
    const fs::path images = ZpTest::MakeScratchDir("images");
    for (const char* name : {"stick.img", "other.img"})
        if (const std::string whyNot = MakeExt4Image(images / name); !whyNot.empty())
            GTEST_SKIP() << whyNot;
    const fs::path drive = ZpTest::MakeScratchDir("drive");
    const fs::path location = drive / "Downloads";
    const std::string fallback = DefaultDownloadLocationPath().Str();
    BoxRecorder recorder;
    auto& boxes = recorder.boxes;
    ReportUnusableDownloadLocation();

    const LoopDevice first(images / "stick.img");
    if (first.Path().empty())
        GTEST_SKIP() << first.WhyNot();
    auto mounted = std::make_unique<ScopedMount>(first.Path(), drive, "ext4");
    if (!mounted->IsMounted())
        GTEST_SKIP() << mounted->WhyNot();
    fs::create_directory(location);
    WriteAppPreference(kDownloadLocationKey, location.string());
    EXPECT_EQ(DownloadLocationPath().Str(), location.string());
    const dev_t firstDevice = DeviceOf(location);

    {
        // Attached while the first device still holds it, so the kernel gives it another.
        const LoopDevice second(images / "stick.img");
        ASSERT_FALSE(second.Path().empty()) << second.WhyNot();
        ASSERT_NE(second.Path(), first.Path());
        mounted.reset();
        mounted = std::make_unique<ScopedMount>(second.Path(), drive, "ext4");
        ASSERT_TRUE(mounted->IsMounted()) << mounted->WhyNot();
        ASSERT_NE(DeviceOf(location), firstDevice);
        EXPECT_EQ(DownloadLocationPath().Str(), location.string());
        EXPECT_TRUE(boxes.empty());
        mounted.reset();
    }

    const LoopDevice other(images / "other.img");
    ASSERT_FALSE(other.Path().empty()) << other.WhyNot();
    mounted = std::make_unique<ScopedMount>(other.Path(), drive, "ext4");
    ASSERT_TRUE(mounted->IsMounted()) << mounted->WhyNot();
    fs::create_directory(location);
    EXPECT_EQ(DownloadLocationPath().Str(), fallback);
    const std::string problem =
        "The folder \"" + location.string() + "\" is no longer the one it was: another drive or share holds it now.";
    EXPECT_EQ(boxes, (std::vector<std::pair<std::string, std::string>>{
                         {"Your download location cannot be used",
                          problem + " Downloads go to \"" + fallback + "\" until the drive is back."}}));
}

// A USB drive unplugged and plugged in again, more than once in a run: each change is told when
// it is found, once, in words true for what follows (the default folder until the drive is back,
// then the drive again), whether the location is the drive's mount point or a folder on it.
TEST_F(Paths, ADriveThatGoesAndComesBackIsToldEachTimeInTrueWords)
{
    std::string whyNot;
    const std::unique_ptr<LoopDevice> stick = PlugInStick(whyNot);
    if (!stick)
        GTEST_SKIP() << whyNot;
    const std::string fallback = DefaultDownloadLocationPath().Str();
    BoxRecorder recorder;
    auto& boxes = recorder.boxes;
    ReportUnusableDownloadLocation();
    LogFile log;
    LogFile::AttachApplicationLog(&log);

    const struct {
        const char* what;
        const char* below; // the location below the mount point
    } cases[] = {{"the mount point", ""}, {"a folder on the drive", "Downloads"}};
    std::vector<std::string> expectedLines;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path drive = ZpTest::MakeScratchDir("USB");
        const std::string location = *c.below ? (drive / c.below).string() : drive.string();
        auto mounted = std::make_unique<ScopedMount>(stick->Path(), drive, "ext4");
        ASSERT_TRUE(mounted->IsMounted()) << mounted->WhyNot();
        fs::create_directories(location);
        ASSERT_TRUE(StoreDownloadLocationPath(location));
        EXPECT_EQ(DownloadLocationPath().Str(), location);
        boxes.clear();

        const std::pair<std::string, std::string> gone{
            "Your download location cannot be used",
            "The folder \"" + location +
                "\" is no longer the one it was: the drive or share that held it has gone. "
                "Downloads go to \"" +
                fallback + "\" until the drive is back."};
        const std::pair<std::string, std::string> back{"Your download location can be used again",
                                                       "The folder \"" + location +
                                                           "\" is back: downloads go to it again."};
        std::vector<std::pair<std::string, std::string>> told;
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round == 0 ? "gone once" : "gone again");
            mounted.reset();
            EXPECT_EQ(DownloadLocationPath().Str(), fallback);
            EXPECT_EQ(DownloadLocationPath().Str(), fallback);
            told.push_back(gone);
            EXPECT_EQ(boxes, told);
            expectedLines.push_back("DownloadLocation: " + gone.second.substr(0, gone.second.find(" Downloads go")) +
                                    " The default is used.");

            mounted = std::make_unique<ScopedMount>(stick->Path(), drive, "ext4");
            ASSERT_TRUE(mounted->IsMounted()) << mounted->WhyNot();
            EXPECT_EQ(DownloadLocationPath().Str(), location);
            EXPECT_EQ(DownloadLocationPath().Str(), location);
            told.push_back(back);
            EXPECT_EQ(boxes, told);
            expectedLines.push_back("DownloadLocation: \"" + location + "\" is back and used again.");
        }
    }
    LogFile::AttachApplicationLog(nullptr);
    log.FlushQueue();
    EXPECT_EQ(ShellTest::LogLines(), expectedLines);
}

// The drive a location was chosen on is remembered with it: a later run that starts while the
// drive is absent (its mount point, listed in the system's table of mounts, is a bare folder the
// user may write in) puts nothing into the bare folder, and takes the drive once it is mounted.
TEST_F(Paths, ARunStartedWithoutTheDriveKeepsToTheDriveTheLocationWasChosenOn)
{
    std::string whyNot;
    const std::unique_ptr<LoopDevice> stick = PlugInStick(whyNot);
    if (!stick)
        GTEST_SKIP() << whyNot;
    const fs::path drive = ZpTest::MakeScratchDir("USB");
    const std::string fallback = DefaultDownloadLocationPath().Str();
    {
        // The run that chose it.
        const ScopedMount mounted(stick->Path(), drive, "ext4");
        ASSERT_TRUE(mounted.IsMounted()) << mounted.WhyNot();
        ASSERT_TRUE(StoreDownloadLocationPath(drive.string()));
    }

    // The next run, until the drive is mounted.
    BoxRecorder recorder;
    ReportUnusableDownloadLocation();
    EXPECT_EQ(DownloadLocationPath().Str(), fallback);
    EXPECT_EQ(recorder.boxes,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Your download location cannot be used",
                   "The folder \"" + drive.string() +
                       "\" is no longer the one it was: the drive or share that held it has gone. Downloads go to \"" +
                       fallback + "\" until the drive is back."}}));
    EXPECT_TRUE(fs::is_empty(drive));

    const ScopedMount mounted(stick->Path(), drive, "ext4");
    ASSERT_TRUE(mounted.IsMounted()) << mounted.WhyNot();
    EXPECT_EQ(DownloadLocationPath().Str(), drive.string());
    EXPECT_EQ(recorder.boxes.size(), 2u) << "and its return is told";
}

namespace {

// A read of the location as the footer's tick makes it, dispatched by the main loop, and the loop
// run until it is idle again, as a box's own modal loop runs it.
void ReadFromTheLoop()
{
    g_idle_add(
        [](gpointer) {
            DownloadLocationPath();
            return gboolean(G_SOURCE_REMOVE);
        },
        nullptr);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

} // namespace

// The drive goes and comes back while a box is up, the location's own or another: once the user is
// done with it, one box tells the state as it is then, unless the user has been told it already; no
// box shows over another, and none tells a state already gone.
TEST_F(Paths, ABoxUpWhileTheDriveComesAndGoesIsFollowedByOneBoxForTheStateThen)
{
    const fs::path scratch = ZpTest::MakeScratchDir("boxes");
    const std::string fallback = DefaultDownloadLocationPath().Str();
    const std::string unusable = "Your download location cannot be used";
    const std::string usable = "Your download location can be used again";
    const struct {
        const char* what;
        bool atTheStart; // the run starts without the drive: the start's box is the first
        std::vector<bool> mountedWhileUp;
        std::vector<std::string> expected; // the titles, in order
    } cases[] = {
        {"the start's box, the drive back", true, {true}, {unusable, usable}},
        {"the start's box, the drive back, gone and back", true, {true, false, true}, {unusable, usable}},
        {"the start's box, the drive back and gone", true, {true, false}, {unusable}},
        {"another box, the drive gone, back and gone",
         false,
         {false, true, false},
         {"Something went wrong!", unusable}},
        {"another box, the drive gone and back", false, {false, true}, {"Something went wrong!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path drive = scratch / std::to_string(&c - cases);
        fs::create_directories(drive);
        auto mounted = std::make_unique<ScopedMount>("zp-usb", drive, "tmpfs");
        if (!mounted->IsMounted())
            GTEST_SKIP() << mounted->WhyNot();
        ASSERT_TRUE(StoreDownloadLocationPath(drive.string()));
        if (c.atTheStart)
            mounted.reset();

        std::vector<std::string> titles;
        std::vector<std::string> shownOverAnother;
        int up = 0;
        SetMessageBoxFunction([&](const SString& title, const SString&) {
            titles.push_back(title.Str());
            if (++up > 1)
                shownOverAnother.push_back(title.Str());
            if (titles.size() == 1) {
                for (const bool mountedNow : c.mountedWhileUp) {
                    if (mountedNow)
                        mounted = std::make_unique<ScopedMount>("zp-usb", drive, "tmpfs");
                    else
                        mounted.reset();
                    ReadFromTheLoop();
                }
            }
            --up;
        });
        ReportUnusableDownloadLocation();
        if (!c.atTheStart)
            ShowMessageBox("Something went wrong!", "The download has failed.");
        ReadFromTheLoop();
        SetMessageBoxFunction(nullptr);
        EXPECT_EQ(titles, c.expected);
        EXPECT_TRUE(shownOverAnother.empty()) << shownOverAnother.front();
        const bool mountedAtTheEnd = c.mountedWhileUp.back();
        EXPECT_EQ(DownloadLocationPath().Str(), mountedAtTheEnd ? drive.string() : fallback);
        mounted.reset();
        ShellTest::ClearAppPreferences();
    }
}

// News of the location that comes while a box, a question or the folder chooser is up waits until
// the user is done with it: each is modal, and a box of the news shown over it would be answered
// unseen or hide it. Once it is answered, the news is told, once.
TEST_F(Paths, NewsOfTheLocationWhileABoxAQuestionOrTheChooserIsUpWaitsUntilItIsAnswered)
{
    const std::string unusable = "Your download location cannot be used";
    int up = 0;
    std::vector<std::string> titles;
    std::vector<std::string> shownOverAnother;
    std::function<void()> whileUp;
    // Each modal shown counts as up while it is; the first one up lets the news come.
    const auto modal = [&] {
        ++up;
        if (whileUp)
            std::exchange(whileUp, nullptr)();
        --up;
    };
    SetMessageBoxFunction([&](const SString& title, const SString&) {
        titles.push_back(title.Str());
        if (up > 0)
            shownOverAnother.push_back(title.Str());
        modal();
    });
    SetConfirmFunction([&](const SString&) {
        modal();
        return false;
    });
    SetChooseFolderFunction([&](const SString&, const SString&, const SString&, SString&) {
        modal();
        return false;
    });
    const struct {
        const char* what;
        std::function<void()> show;
        std::vector<std::string> titles;
    } cases[] = {
        {"a message box",
         [] { ShowMessageBox("Something went wrong!", "The download has failed."); },
         {"Something went wrong!", unusable}},
        {"a question", [] { ConfirmYesNo("Do you want to log out?"); }, {unusable}},
        {"the folder chooser",
         [] {
             SString chosen;
             ChooseFolder("Choose a download location", "Download Location", "", chosen);
         },
         {unusable}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path location = ZpTest::MakeScratchDir("news") / std::to_string(&c - cases);
        fs::create_directories(location);
        ASSERT_TRUE(StoreDownloadLocationPath(location.string()));
        ReportUnusableDownloadLocation();
        titles.clear();
        shownOverAnother.clear();
        whileUp = [&] {
            fs::remove(location);
            ReadFromTheLoop();
        };
        c.show();
        ReadFromTheLoop();
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(shownOverAnother, std::vector<std::string>{});
        ShellTest::ClearAppPreferences();
    }
    SetMessageBoxFunction(nullptr);
    SetConfirmFunction(nullptr);
    SetChooseFolderFunction(nullptr);
}

namespace {

// The shell of the application without an account, as the download engine reaches it, in use
// while it lives.
class EngineShell : public LocalShellServices {
public:
    EngineShell() { SetShellServices(this); }
    ~EngineShell() override { SetShellServices(nullptr); }
    EngineShell(const EngineShell&) = delete;
    EngineShell& operator=(const EngineShell&) = delete;
    void GetRegisteredSoftware(RegistrationsCallback) override {}
};

// A ticket of one file for the folder `name`, from an address that no file of the tests reaches.
std::string OneFileTicket(const std::string& name)
{
    const fs::path path = ZpTest::MakeScratchDir("tickets") / (name + ".zarndownload");
    ZpTest::WriteFileBytes(path,
                           "<root>\n  <VString name=\"WebLocation\" string=\"https://127.0.0.1:9/none\"/>\n"
                           "  <VString name=\"UserDescription\" string=\"" +
                               name + "\"/>\n  <VString name=\"DownloadFolderName\" string=\"" + name +
                               "\"/>\n  <VObjectArray_FileStructure name=\"Structures\" count=\"1\">\n"
                               "    <FileStructure><VString name=\"FilePath\" string=\"a.bin\"/></FileStructure>\n"
                               "  </VObjectArray_FileStructure>\n</root>\n");
    return path.string();
}

} // namespace

// A USB stick pulled under two downloads: the box up when the packages' files fail for it (the
// location's own, when the desktop has unmounted the stick; another, when the stick was pulled
// without being ejected and its writes fail) is answered first, and then one box names both
// packages and why; no box shows over another.
TEST_F(Paths, TwoDownloadsStoppedByAPulledDriveAreToldInOneBoxOnceTheBoxUpIsAnswered)
{
    const struct {
        const char* what;
        bool unmounted;
    } rows[] = {{"unmounted by the desktop", true}, {"pulled without being ejected", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path drive = ZpTest::MakeScratchDir("pulled");
        std::string whyNot;
        ZpTest::MountedStick stick =
            ZpTest::MountNewStick(ZpTest::MakeScratchDir("images") / "stick.img", drive, whyNot);
        if (!whyNot.empty())
            GTEST_SKIP() << whyNot;
        ASSERT_TRUE(StoreDownloadLocationPath(drive.string()));
        const EngineShell shell;
        auto manager = std::make_unique<DownloadManager>();
        for (const char* name : {"Quellan", "Vesmar FX"})
            ASSERT_TRUE(manager->AddDownload(SString(OneFileTicket(name)), SString(drive.string()), SString()));
        const auto bothFailed = [&manager] {
            for (const std::string& key : manager->GetPackageKeys()) {
                VFoundation::VObjectRef<DownloadAggregate> package = manager->FindPackage(SString(key));
                if (package->GetFailedCount() != 1 || package->HasRunningJobs())
                    return false;
            }
            return true;
        };
        std::vector<std::string> boxes;
        std::vector<std::string> shownOverAnother;
        int up = 0;
        SetMessageBoxFunction([&](const SString& title, const SString& text) {
            boxes.push_back(title.Str() + ": " + text.Str());
            if (++up > 1)
                shownOverAnother.push_back(title.Str());
            // While the user reads the first box, the application's ticks go on in its own loop.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (boxes.size() == 1 && !bothFailed() && std::chrono::steady_clock::now() < deadline) {
                manager->Update();
                g_usleep(1000);
            }
            --up;
        });
        ReportUnusableDownloadLocation();
        std::string firstBox = "Something went wrong!: The installer has failed.";
        std::string why;
        if (row.unmounted) {
            stick.mount.reset();
            why = "The folder \"" + drive.string() +
                  "\" is no longer the one it was: the drive or share that held it has gone.";
            firstBox = "Your download location cannot be used: " + why + " Downloads go to \"" +
                       DefaultDownloadLocationPath().Str() + "\" until the drive is back.";
            DownloadLocationPath(); // the footer's next read
        } else {
            ASSERT_EQ(ZpTest::PullOutExt4(drive, false), "");
            why = "The drive cannot be written: it has gone or failed (it holds " + (drive / "Quellan").string() +
                  ").\nThe drive cannot be written: it has gone or failed (it holds " + (drive / "Vesmar FX").string() +
                  ").";
            ShowMessageBox("Something went wrong!", "The installer has failed.");
        }
        EXPECT_TRUE(bothFailed());
        manager->Update(); // the tick after the box was answered
        SetMessageBoxFunction(nullptr);
        EXPECT_EQ(boxes, (std::vector<std::string>{firstBox, "Something went wrong!: " + why +
                                                                 "\n\nThe files of \"Quellan\" and \"Vesmar FX\" that "
                                                                 "have arrived are kept. Please retry the downloads "
                                                                 "with \u25B6 once this is put right."}));
        EXPECT_EQ(shownOverAnother, std::vector<std::string>{});
        manager.reset();
        ShellTest::ClearAppPreferences();
    }
}
