// Preferences on key files in the test home's XDG folders.

#include "foundation/system/Preferences.h"

#include "foundation/system/PreferenceFileCache.h"

#include "tests/support/RowDeadline.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace VFoundation;
namespace fs = std::filesystem;

namespace {

// The machine-wide folder moves into the test home before GLib first looks at it.
class SystemFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        const fs::path folder = ZpTest::TestHome() / "etc-xdg";
        fs::create_directories(folder);
        setenv("XDG_CONFIG_DIRS", folder.c_str(), 1);
    }
};
const auto* const g_systemFolder = ::testing::AddGlobalTestEnvironment(new SystemFolderEnvironment);

fs::path UserFile(const char* domain) { return fs::path(GetPreferenceFilePath(SString(domain), true).Str()); }

int RunProgram(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PreferencesTest, StringsAndIntsRoundTripAndMissingIntsAreStored)
{
    const SString domain("com.zarnworks.roundtrip");
    EXPECT_EQ(GetPreferenceString(domain, SString("WindowSize"), SString("No-Rect")), "No-Rect");
    EXPECT_FALSE(fs::exists(UserFile("com.zarnworks.roundtrip"))); // reading a string stores nothing

    struct Case {
        const char* key;
        const char* value;
    } cases[] = {
        {"Plain", "True"},
        {"Spaces", "  leading and trailing  "},
        {"Lines", "one\ntwo\tthree"},
        {"Backslash", "C:\\temp\\x"},
        {"Unicode", "Grüße €"},
        {"Percent", "100% %d"},
        {"Empty", ""},
    };
    for (const Case& c : cases)
        SetPreferenceString(domain, SString(c.key), SString(c.value));
    for (const Case& c : cases)
        EXPECT_EQ(GetPreferenceString(domain, SString(c.key), SString("default")), c.value) << c.key;

    EXPECT_EQ(GetPreferenceInt(domain, SString("ConcurrentDownloads"), 4), 4);
    EXPECT_EQ(GetPreferenceInt(domain, SString("ConcurrentDownloads"), 9), 4); // stored by the first read
    SetPreferenceInt(domain, SString("ConcurrentDownloads"), -2);
    EXPECT_EQ(GetPreferenceInt(domain, SString("ConcurrentDownloads"), 4), -2);
    // Text that is not an integer is replaced by the default.
    EXPECT_EQ(GetPreferenceInt(domain, SString("Plain"), 7), 7);
    EXPECT_EQ(GetPreferenceString(domain, SString("Plain"), SString()), "7");

    struct stat st {};
    ASSERT_EQ(stat(UserFile("com.zarnworks.roundtrip").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(PreferencesTest, DoublesTravelAsEightDecimalText)
{
    const SString domain("com.zarnworks.doubles");
    EXPECT_DOUBLE_EQ(GetPreferenceDouble(domain, SString("TimeoutTime"), 0.1), 0.1);
    EXPECT_DOUBLE_EQ(GetPreferenceDouble(domain, SString("TimeoutTime"), 1.0 / 3.0), 0.33333333);
    EXPECT_FALSE(fs::exists(UserFile("com.zarnworks.doubles")));
    SetPreferenceString(domain, SString("TimeoutTime"), SString("2.5"));
    EXPECT_DOUBLE_EQ(GetPreferenceDouble(domain, SString("TimeoutTime"), 10.0), 2.5);
    SetPreferenceString(domain, SString("TimeoutTime"), SString("soon"));
    EXPECT_DOUBLE_EQ(GetPreferenceDouble(domain, SString("TimeoutTime"), 10.0), 10.0);
}

TEST(PreferencesTest, PathKeysNameDomainAndKey)
{
    struct Case {
        const char* path;
        std::vector<std::string> parts;
    } cases[] = {
        {"a/b", {"com", "a", "b"}},
        {"a/b/c/d", {"com", "a", "b", "c", "d"}},
        {"a//b", {"com", "a", "", "b"}},
        {"single", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> parts;
        for (const SString& part : SplitPreferencePath(SString(c.path)))
            parts.push_back(part.Str());
        EXPECT_EQ(parts, c.parts) << c.path;
    }

    SetPreferenceStringAtPath(SString("zarnworks/zarnpellucor/app_path"), SString("/opt/zp/bin/zp"), true);
    EXPECT_EQ(GetPreferenceString(SString("com.zarnworks.zarnpellucor"), SString("app_path"), SString()),
              "/opt/zp/bin/zp");
    SetPreferenceStringAtPath(SString("zarnworks/zarnpellucor/installedproducts/ZP01"), SString("vendor/zp01"), true);
    EXPECT_EQ(GetPreferenceString(SString("com.zarnworks.zarnpellucor"), SString("installedproducts.ZP01"), SString()),
              "vendor/zp01");
}

// The file is replaced (a new inode, by rename) only when a value changes.
TEST(PreferencesTest, StoringTheSameValueAgainLeavesTheFileAlone)
{
    const SString domain("com.same.value");
    const auto inode = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(GetPreferenceFilePath(domain, true).c_str(), &info), 0);
        return info.st_ino;
    };
    SetPreferenceString(domain, SString("path"), SString("/opt/zp/bin"));
    const ino_t first = inode();
    struct Case {
        const char* value;
        bool replaced;
    } cases[] = {{"/opt/zp/bin", false}, {"/usr/local/zp/bin", true}, {"/usr/local/zp/bin", false}};
    ino_t before = first;
    for (const Case& c : cases) {
        SetPreferenceString(domain, SString("path"), SString(c.value));
        EXPECT_EQ(inode() != before, c.replaced) << c.value;
        EXPECT_EQ(GetPreferenceString(domain, SString("path"), SString()), c.value);
        before = inode();
    }
}

TEST(PreferencesTest, GroupsListOnlyKeysBelowThePrefix)
{
    const SString domain("com.grp.b");
    for (const char* key : {"c", "c.x", "c.y.z", "cx", "d.x"})
        SetPreferenceString(domain, SString(key), SString(std::string("v-") + key));

    const auto group = GetPreferencesUnderPath(SString("grp/b/c"));
    ASSERT_EQ(group.size(), 2u);
    EXPECT_EQ(group.at(SString("x")), "v-c.x");
    EXPECT_EQ(group.at(SString("y.z")), "v-c.y.z");

    const auto whole = GetPreferencesUnderPath(SString("grp/b"));
    EXPECT_EQ(whole.size(), 5u);
    EXPECT_EQ(whole.at(SString("cx")), "v-cx");

    EXPECT_TRUE(GetPreferencesUnderPath(SString("grp/none/c")).empty());
    EXPECT_TRUE(GetPreferencesUnderPath(SString("grp")).empty());
}

TEST(PreferencesTest, NamesThatCannotBeStoredAreRefused)
{
    const fs::path config = fs::path(ZpTest::TestHome()) / ".config";
    SetPreferenceString(SString("../escaped"), SString("k"), SString("v"));
    SetPreferenceString(SString("com.a/b"), SString("k"), SString("v"));
    SetPreferenceString(SString(".."), SString("k"), SString("v"));
    EXPECT_FALSE(fs::exists(ZpTest::TestHome() / "escaped.conf"));
    EXPECT_FALSE(fs::exists(config / "com.a"));

    const SString domain("com.zarnworks.names");
    for (const char* key : {"", "a=b", "[group]", "#comment", " padded", "line\nbreak"})
        SetPreferenceString(domain, SString(key), SString("v"));
    EXPECT_FALSE(fs::exists(UserFile("com.zarnworks.names")));
    SetPreferenceStringAtPath(SString("zarnworks/names"), SString("no key"), true);
    EXPECT_FALSE(fs::exists(UserFile("com.zarnworks.names")));
    EXPECT_EQ(GetPreferenceString(domain, SString("a=b"), SString("fallback")), "fallback");
    EXPECT_EQ(GetPreferenceInt(domain, SString(""), 3), 3);
    EXPECT_FALSE(fs::exists(UserFile("com.zarnworks.names")));

    // Bytes that are not UTF-8 are not stored.
    SetPreferenceString(domain, SString("Binary"), SString("\xff\xfe"));
    EXPECT_EQ(GetPreferenceString(domain, SString("Binary"), SString("none")), "none");
}

TEST(PreferencesTest, OtherProgramsFilesAreReadAndNeverClobbered)
{
    // An installer wrote this file by hand: unescaped backslashes, its own comment.
    ZpTest::WriteFileBytes(UserFile("com.vendor.product"),
                           "# written by the installer\n[Preferences]\nsystempathbase=C:\\Program Files\\X\n");
    const SString domain("com.vendor.product");
    EXPECT_EQ(GetPreferenceString(domain, SString("systempathbase"), SString()), "C:\\Program Files\\X");
    SetPreferenceString(domain, SString("userpathbase"), SString("/home/u/X"));
    const std::string text = ZpTest::ReadFileBytes(UserFile("com.vendor.product"));
    EXPECT_NE(text.find("# written by the installer"), std::string::npos);
    EXPECT_NE(text.find("systempathbase=C:\\Program Files\\X"), std::string::npos);

    // A file that does not parse is left exactly as it is.
    const std::string broken = "this is not a key file\n\x01\x02";
    ZpTest::WriteFileBytes(UserFile("com.vendor.broken"), broken);
    SetPreferenceString(SString("com.vendor.broken"), SString("k"), SString("v"));
    EXPECT_EQ(ZpTest::ReadFileBytes(UserFile("com.vendor.broken")), broken);
}

// Names of the files in `folder` opened while `work` runs.
std::set<std::string> FilesOpenedDuring(const fs::path& folder, const std::function<void()>& work)
{
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(inotify_add_watch(watch, folder.c_str(), IN_OPEN), 0);
    work();
    std::set<std::string> opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t length; (length = read(watch, buffer, sizeof(buffer))) > 0;)
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                opened.insert(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    return opened;
}

// Settings some panels read on every tick come from memory once read, yet every way another
// program can change the file is seen at the very next read: the kernel tells the cache, so a
// change within the same second as the read that kept the file, size and times put back, is seen
// too. A symbolic link, whose target lies in a folder nobody watches, is checked at every read.
TEST(PreferencesTest, AFileIsKeptParsedUntilAnotherProgramChangesIt)
{
    const std::string original = "[Preferences]\nkey=aaaa\n";
    const auto rewriteInPlaceKeepingItsTime = [](const fs::path& path) {
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        ZpTest::WriteFileBytes(path, "[Preferences]\nkey=cccc\n"); // same size
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    };
    // Another name of the file in a folder of its own, made before the file is first read.
    const fs::path elsewhere = ZpTest::MakeScratchDir("prefs-elsewhere");
    const auto viaHardLink = [&](const fs::path&) {
        ZpTest::WriteFileBytes(elsewhere / "linked.conf", "[Preferences]\nkey=dddd\n");
    };
    const auto viaSymbolicLinkTarget = [&](const fs::path&) {
        ZpTest::WriteFileBytes(elsewhere / "target.conf", "[Preferences]\nkey=eeee\n");
    };
    struct Case {
        const char* domain;
        std::function<void(const fs::path&)> make; // the file as it is before the first read
        std::function<void(const fs::path&)> change;
        const char* expected;
    };
    const auto plain = [&](const fs::path& path) { ZpTest::WriteFileBytes(path, original); };
    const Case cases[] = {
        {"com.kept.replaced", plain,
         [](const fs::path& path) {
             ZpTest::WriteFileBytes(path.string() + ".new", "[Preferences]\nkey=bbbb\n");
             fs::rename(path.string() + ".new", path);
         },
         "bbbb"},
        {"com.kept.inplace", plain, rewriteInPlaceKeepingItsTime, "cccc"},
        {"com.kept.longer", plain,
         [](const fs::path& path) { ZpTest::WriteFileBytes(path, "[Preferences]\nkey=longer\n"); }, "longer"},
        {"com.kept.removed", plain, [](const fs::path& path) { fs::remove(path); }, "default"},
        {"com.kept.created", [](const fs::path&) {},
         [](const fs::path& path) { ZpTest::WriteFileBytes(path, "[Preferences]\nkey=ffff\n"); }, "ffff"},
        {"com.kept.hardlinked",
         [&](const fs::path& path) {
             plain(path);
             fs::create_hard_link(path, elsewhere / "linked.conf");
         },
         viaHardLink, "dddd"},
        {"com.kept.symlinked",
         [&](const fs::path& path) {
             ZpTest::WriteFileBytes(elsewhere / "target.conf", original);
             fs::create_symlink(elsewhere / "target.conf", path);
         },
         viaSymbolicLinkTarget, "eeee"},
        {"com.kept.other", plain, [](const fs::path&) {}, "aaaa"},
    };
    const auto read = [](const char* domain) {
        return GetPreferenceString(SString(domain), SString("key"), SString("default")).Str();
    };
    for (const Case& c : cases)
        c.make(UserFile(c.domain));
    for (const Case& c : cases)
        EXPECT_EQ(read(c.domain), c.domain == std::string("com.kept.created") ? "default" : "aaaa") << c.domain;

    // Read again, no file of the folder is opened: they come from memory.
    const std::set<std::string> opened = FilesOpenedDuring(UserFile(cases[0].domain).parent_path(), [&] {
        for (const Case& c : cases)
            read(c.domain);
    });
    EXPECT_TRUE(opened.empty()) << *opened.begin();

    // While no watched file changes, nothing read from them can: their generation stays, and a
    // reader on every tick may skip its read.
    const uint64_t generation = GetPreferencesGeneration();
    read("com.kept.other");
    read("com.kept.created");
    EXPECT_EQ(GetPreferencesGeneration(), generation);

    for (const Case& c : cases)
        c.change(UserFile(c.domain));
    EXPECT_NE(GetPreferencesGeneration(), generation);
    for (const Case& c : cases)
        EXPECT_EQ(read(c.domain), c.expected) << c.domain;
}

// A file no watch covers (a symbolic link, whose target lies in a folder nobody watches; every
// file once the watch limit is reached) is kept once its times have settled, and its identity is
// checked at every read: a rewrite of the same size in place is seen by its modification time.
TEST(PreferencesTest, AFileNoWatchCoversIsKeptUntilItChanges)
{
    // The cache's clock runs the settling time ahead, so a file made now may be kept.
    struct SteppedClock {
        SteppedClock()
        {
            PreferenceFileCache::Shared().SetWallClock([] {
                timespec now{};
                clock_gettime(CLOCK_REALTIME, &now);
                now.tv_sec += PreferenceFileCache::kSettleSeconds;
                return now;
            });
        }
        ~SteppedClock() { PreferenceFileCache::Shared().SetWallClock(nullptr); }
    } stepped;
    const fs::path elsewhere = ZpTest::MakeScratchDir("prefs-unwatched");
    const fs::path target = elsewhere / "target.conf";
    ZpTest::WriteFileBytes(target, "[Preferences]\nkey=aaaa\n");
    // Written an hour ago: a rewrite now gives it another modification time.
    timespec anHourAgo{};
    clock_gettime(CLOCK_REALTIME, &anHourAgo);
    anHourAgo.tv_sec -= 3600;
    const timespec times[2] = {anHourAgo, anHourAgo};
    ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
    fs::create_symlink(target, UserFile("com.unwatched.symlinked"));
    const auto read = [] {
        return GetPreferenceString(SString("com.unwatched.symlinked"), SString("key"), SString("default")).Str();
    };

    EXPECT_EQ(read(), "aaaa");
    const std::set<std::string> opened = FilesOpenedDuring(elsewhere, [&] { EXPECT_EQ(read(), "aaaa"); });
    EXPECT_TRUE(opened.empty()) << "kept, not read again";
    ZpTest::WriteFileBytes(target, "[Preferences]\nkey=bbbb\n");
    EXPECT_EQ(read(), "bbbb");
}

TEST(PreferencesTest, AnyUserSettingsAreTheFallbackForTheCurrentUser)
{
    SetPreferenceStringAtPath(SString("zarnworks/shared/Edition"), SString("Studio"), false);
    const fs::path systemFile = ZpTest::TestHome() / "etc-xdg" / "com.zarnworks.shared.conf";
    ASSERT_TRUE(fs::exists(systemFile));
    struct stat st {};
    ASSERT_EQ(stat(systemFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    const SString domain("com.zarnworks.shared");
    EXPECT_EQ(GetPreferenceString(domain, SString("Edition"), SString()), "Studio");
    EXPECT_EQ(GetPreferenceInt(domain, SString("Seats"), 1), 1);
    EXPECT_FALSE(fs::exists(systemFile.string() + ".missing"));
    SetPreferenceString(domain, SString("Edition"), SString("Player"));
    EXPECT_EQ(GetPreferenceString(domain, SString("Edition"), SString()), "Player");
    // Group listings are the current user's own.
    EXPECT_EQ(GetPreferencesUnderPath(SString("zarnworks/shared")).size(), 2u);
}

TEST(PreferencesTest, FilesAreReadableByPythonConfigparser)
{
    const SString domain("com.zarnworks.python");
    SetPreferenceString(domain, SString("LanguageType"), SString("Automatic"));
    SetPreferenceString(domain, SString("DownloadLocation"), SString("/home/u/Downloads/Zarnworks"));
    SetPreferenceInt(domain, SString("ConcurrentDownloads"), 3);
    SetPreferenceString(domain, SString("Mixed.Case.Key"), SString("50% off, Grüße"));
    const std::string script =
        "import configparser,sys\n"
        "p=configparser.ConfigParser(interpolation=None)\n"
        "p.optionxform=str\n"
        "p.read(sys.argv[1],encoding='utf-8')\n"
        "s=p['Preferences']\n"
        "ok=(s['LanguageType']=='Automatic' and s['DownloadLocation']=='/home/u/Downloads/Zarnworks'"
        " and s.getint('ConcurrentDownloads')==3 and s['Mixed.Case.Key']=='50% off, Grüße' and len(s)==4)\n"
        "sys.exit(0 if ok else 1)\n";
    const fs::path scriptFile = ZpTest::MakeScratchDir("prefs-python") / "read.py";
    ZpTest::WriteFileBytes(scriptFile, script);
    EXPECT_EQ(RunProgram({"python3", scriptFile.string(), UserFile("com.zarnworks.python").string()}), 0);
}

TEST(PreferencesTest, ConcurrentWritersInSeveralProcessesLoseNothing)
{
    const char* domain = "com.zarnworks.concurrent";
    constexpr int kPerWriter = 40;
    std::vector<std::thread> writers;
    int results[3] = {-1, -1, -1};
    for (int w = 0; w < 3; ++w) {
        writers.emplace_back([&, w] {
            results[w] =
                RunProgram({ZP_PREFS_WRITER, domain, "p" + std::to_string(w) + "_", std::to_string(kPerWriter)});
        });
    }
    // This process writes at the same time.
    for (int i = 0; i < kPerWriter; ++i)
        SetPreferenceInt(SString(domain), SString("self_" + std::to_string(i)), i);
    for (auto& writer : writers)
        writer.join();
    for (int result : results)
        EXPECT_EQ(result, 0);

    const auto all = GetPreferencesUnderPath(SString("zarnworks/concurrent"));
    EXPECT_EQ(all.size(), 4u * kPerWriter);
    for (const char* prefix : {"p0_", "p1_", "p2_", "self_"})
        for (int i = 0; i < kPerWriter; ++i)
            EXPECT_EQ(GetPreferenceInt(SString(domain), SString(prefix + std::to_string(i)), -1), i);
}

// A write killed between its replacement file and the rename leaves the replacement behind.
// The start removes those of our domains and nothing else: not the copies a user makes before
// editing a file by hand, not the names earlier versions gave their replacements, and never one
// a writer may still be writing (its domain's lock, held here by a second open).
TEST(PreferencesTest, StartRemovesOnlyTheLeftoversOfInterruptedWrites)
{
    const fs::path folder = UserFile("com.zarnworks.torn").parent_path();
    int writes = 0;
    // A name a write of the domain gives its replacement, seen as the write opens it.
    const auto replacementName = [&](const std::string& domain) {
        SetPreferenceString(SString(domain), SString("kept"), SString("yes")); // the lock exists
        std::set<std::string> opened = FilesOpenedDuring(
            folder, [&] { SetPreferenceString(SString(domain), SString("write"), SString(std::to_string(++writes))); });
        opened.erase(domain + ".conf");
        opened.erase(domain + ".conf.lock");
        EXPECT_EQ(opened.size(), 1u) << domain;
        return opened.empty() ? std::string("none") : *opened.begin();
    };
    const std::string torn = replacementName("com.zarnworks.torn");
    const std::string tornLink = replacementName("com.zarnworks.torn");
    const std::string tornFolder = replacementName("com.zarnworks.torn");
    const std::string busy = replacementName("com.zarnworks.busy");
    replacementName("com.zarnworks.zarnpellucor");
    // The same form for a domain without our lock beside it.
    const std::string other = ".org.other.app" + torn.substr(std::string(".com.zarnworks.torn").size());

    const fs::path outside = ZpTest::MakeScratchDir("prefs-leftovers") / "precious";
    ZpTest::WriteFileBytes(outside, "precious");
    std::set<std::string> stays = {busy,
                                   other,
                                   "com.zarnworks.zarnpellucor.conf.backup",
                                   "com.zarnworks.zarnpellucor.conf.before",
                                   "com.zarnworks.zarnpellucor.conf.orig01",
                                   "com.zarnworks.zarnpellucor.conf.2024v1",
                                   "com.zarnworks.torn.conf.Ab12Cd"};
    for (const std::string& name : stays)
        ZpTest::WriteFileBytes(folder / name, "[Preferences]\n");
    ZpTest::WriteFileBytes(folder / torn, "[Preferences]\n");
    fs::create_symlink(outside, folder / tornLink);
    fs::create_directory(folder / tornFolder);
    stays.insert({tornLink, tornFolder});
    const int writer = open((folder / "com.zarnworks.busy.conf.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(flock(writer, LOCK_EX), 0);

    RemoveInterruptedPreferenceWrites();
    close(writer);

    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder))
        left.insert(entry.path().filename().string());
    for (const std::string& name : stays)
        EXPECT_TRUE(left.count(name)) << name << " stays";
    EXPECT_FALSE(left.count(torn)) << torn << " goes";
    EXPECT_EQ(ZpTest::ReadFileBytes(outside), "precious");
    EXPECT_EQ(GetPreferenceString(SString("com.zarnworks.torn"), SString("kept"), SString()), "yes");
}

ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

std::set<std::string> NamesIn(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Many users keep their configuration files as links into a folder of dotfiles: a write goes into
// the file the link leads to, beside it, and the link stays. The file keeps its mode.
TEST(PreferencesTest, ALinkedFileKeepsItsLinkAndItsTargetTakesTheValue)
{
    const fs::path dotfiles = ZpTest::MakeScratchDir("dotfiles");
    const struct {
        const char* what;
        std::string domain;
        std::function<void(const fs::path& link, const fs::path& target)> makeLink;
    } cases[] = {
        {"absolute", "com.linked.absolute",
         [](const fs::path& link, const fs::path& target) { fs::create_symlink(target, link); }},
        {"relative", "com.linked.relative",
         [](const fs::path& link, const fs::path& target) {
             fs::create_symlink(fs::relative(target, link.parent_path()), link);
         }},
        {"through a second link", "com.linked.twice",
         [&](const fs::path& link, const fs::path& target) {
             fs::create_symlink(target, dotfiles / "second-link");
             fs::create_symlink(dotfiles / "second-link", link);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path link = UserFile(c.domain.c_str());
        const fs::path target = dotfiles / (c.domain + ".conf");
        ZpTest::WriteFileBytes(target, "[Preferences]\nkept=yes\n");
        ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
        c.makeLink(link, target);
        const std::set<std::string> dotfilesBefore = NamesIn(dotfiles);

        SetPreferenceString(SString(c.domain), SString("DownloadLocation"), SString("/home/u/dl"));
        EXPECT_EQ(GetPreferenceInt(SString(c.domain), SString("ConcurrentDownloads"), 4), 4); // stores it

        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(ZpTest::ReadFileBytes(target),
                  "[Preferences]\nkept=yes\nDownloadLocation=/home/u/dl\nConcurrentDownloads=4\n");
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));
        EXPECT_EQ(NamesIn(dotfiles), dotfilesBefore) << "no replacement left beside the file";
        EXPECT_EQ(GetPreferenceString(SString(c.domain), SString("DownloadLocation"), SString()), "/home/u/dl");
    }

    // A plain file keeps its mode as well.
    const fs::path plain = UserFile("com.kept.mode");
    ZpTest::WriteFileBytes(plain, "[Preferences]\n");
    ASSERT_EQ(::chmod(plain.c_str(), 0640), 0);
    SetPreferenceString(SString("com.kept.mode"), SString("k"), SString("v"));
    EXPECT_EQ(ZpTest::ReadFileBytes(plain), "[Preferences]\nk=v\n");
    EXPECT_EQ(fs::status(plain).permissions(), fs::perms(0640));
}

// A file that exists keeps its mode whatever the umask would give a new one: a strict umask takes
// no right the user gave the file.
TEST(PreferencesTest, AFileKeepsItsModeUnderAStrictUmask)
{
    const fs::path file = UserFile("com.kept.umask");
    ZpTest::WriteFileBytes(file, "[Preferences]\n");
    ASSERT_EQ(::chmod(file.c_str(), 0664), 0);
    const mode_t before = ::umask(077);
    SetPreferenceString(SString("com.kept.umask"), SString("k"), SString("v"));
    ::umask(before);
    EXPECT_EQ(ZpTest::ReadFileBytes(file), "[Preferences]\nk=v\n");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0664));
}

// A domain's lock is opened as the clean-up opens it: what stands in its place (a link, even one
// leading nowhere yet, a pipe, a folder) is neither followed, nor created, nor waited on; the
// write is refused and the log says so.
TEST(PreferencesTest, WhatStandsInALocksPlaceIsNeitherFollowedNorWaitedOn)
{
    const fs::path elsewhere = ZpTest::MakeScratchDir("lock-elsewhere");
    ZpTest::WriteFileBytes(elsewhere / "kept", "kept");
    const struct {
        const char* domain;
        std::function<void(const fs::path& lock)> plant;
    } cases[] = {
        {"com.lock.dangling", [&](const fs::path& lock) { fs::create_symlink(elsewhere / "created", lock); }},
        {"com.lock.linked", [&](const fs::path& lock) { fs::create_symlink(elsewhere / "kept", lock); }},
        {"com.lock.pipe", [&](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); }},
        {"com.lock.folder", [&](const fs::path& lock) { fs::create_directory(lock); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        const fs::path file = UserFile(c.domain);
        fs::create_directories(file.parent_path());
        c.plant(fs::path(file.string() + ".lock"));
        testing::internal::CaptureStderr();
        {
            const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
            SetPreferenceString(SString(c.domain), SString("k"), SString("v"));
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Preferences: cannot lock " + file.string()), std::string::npos) << said;
        EXPECT_FALSE(fs::exists(file)) << "nothing is written without the lock";
        EXPECT_FALSE(fs::exists(elsewhere / "created"));
        EXPECT_EQ(ZpTest::ReadFileBytes(elsewhere / "kept"), "kept");
    }
}

// A link that leads to no file is the user's as well: it is not replaced by a file of ours.
TEST(PreferencesTest, ALinkThatLeadsToNoFileIsLeftAsItIs)
{
    const fs::path elsewhere = ZpTest::MakeScratchDir("link-to-nothing");
    fs::create_directory(elsewhere / "folder");
    const struct {
        const char* domain;
        fs::path target;
    } cases[] = {{"com.linked.dangling", elsewhere / "not-yet-checked-out.conf"},
                 {"com.linked.folder", elsewhere / "folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        const fs::path link = UserFile(c.domain);
        fs::create_symlink(c.target, link);
        testing::internal::CaptureStderr();
        SetPreferenceString(SString(c.domain), SString("k"), SString("v"));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(link.string()), std::string::npos) << said;
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), c.target);
        EXPECT_FALSE(fs::exists(elsewhere / "not-yet-checked-out.conf"));
        EXPECT_TRUE(fs::is_empty(elsewhere / "folder"));
    }
}

// A file the user made read-only, or the file a link leads to, stays exactly as it is: the write
// fails and the log says so.
TEST(PreferencesTest, AReadOnlyFileIsKeptAsItIs)
{
    ZP_RUN_AS_A_USER();
    const fs::path dotfiles = ZpTest::MakeScratchDir("read-only-dotfiles");
    const std::string text = "[Preferences]\nDownloadLocation=/home/u/dl\n";
    const fs::path plain = UserFile("com.read.only");
    const fs::path link = UserFile("com.read.only.linked");
    ZpTest::WriteFileBytes(plain, text);
    ZpTest::WriteFileBytes(dotfiles / "linked.conf", text);
    fs::create_symlink(dotfiles / "linked.conf", link);
    const struct {
        const char* domain;
        fs::path file;
    } cases[] = {{"com.read.only", plain}, {"com.read.only.linked", dotfiles / "linked.conf"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain);
        ASSERT_EQ(::chmod(c.file.c_str(), 0400), 0);
        const ino_t inode = InodeOf(c.file);
        testing::internal::CaptureStderr();
        SetPreferenceString(SString(c.domain), SString("DownloadLocation"), SString("/elsewhere"));
        EXPECT_EQ(GetPreferenceInt(SString(c.domain), SString("ConcurrentDownloads"), 4), 4);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("Preferences: cannot write " + UserFile(c.domain).string() + ": Permission denied"),
                  std::string::npos)
            << said;
        EXPECT_EQ(ZpTest::ReadFileBytes(c.file), text);
        EXPECT_EQ(InodeOf(c.file), inode);
        EXPECT_EQ(fs::status(c.file).permissions(), fs::perms(0400));
        EXPECT_EQ(GetPreferenceString(SString(c.domain), SString("DownloadLocation"), SString()), "/home/u/dl");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(NamesIn(dotfiles), std::set<std::string>{"linked.conf"});
}

// A configuration folder that is itself a link (kept among dotfiles): the start still removes
// what interrupted writes left in it, and beside the file a domain file that is a link leads to,
// where its replacements are written; a name of the user's own there stays. Another program, as
// this one reads its folders once.
TEST(PreferencesTest, StartRemovesLeftoversInAConfigurationFolderReachedThroughALink)
{
    const fs::path dotfiles = ZpTest::MakeScratchDir("config-dotfiles");
    const fs::path real = dotfiles / "config";
    const fs::path linked = ZpTest::MakeScratchDir("config-home") / "config";
    fs::create_directory(real);
    fs::create_symlink(real, linked);
    const std::string leftover = ".com.zarnworks.linked.conf.zp-replacement-Ab12Cd";
    for (const char* name :
         {"com.zarnworks.linked.conf", "com.zarnworks.linked.conf.lock", "com.zarnworks.dotted.conf.lock"})
        ZpTest::WriteFileBytes(real / name, "[Preferences]\n");
    ZpTest::WriteFileBytes(real / leftover, "[Preferences]\n");
    const fs::path kept = ZpTest::MakeScratchDir("kept-dotfiles");
    for (const char* name : {"pellucor-prefs", ".pellucor-prefs.zp-replacement-Xy34Zw", ".pellucor-prefs.backup",
                             "pellucor-prefs.zp-replacement-Xy34Zw", ".pellucor-prefs.zp-replacement-Xy34Z"})
        ZpTest::WriteFileBytes(kept / name, "[Preferences]\n");
    fs::create_symlink(kept / "pellucor-prefs", real / "com.zarnworks.dotted.conf");

    const std::string variable = "XDG_CONFIG_HOME=" + linked.string();
    std::vector<char*> environment{const_cast<char*>(variable.c_str())};
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("XDG_CONFIG_HOME=", 0) != 0)
            environment.push_back(*entry);
    environment.push_back(nullptr);
    const char* argv[] = {ZP_PREFS_WRITER, "--remove-interrupted-writes", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environment.data()), 0);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(NamesIn(real), (std::set<std::string>{"com.zarnworks.linked.conf", "com.zarnworks.linked.conf.lock",
                                                    "com.zarnworks.dotted.conf", "com.zarnworks.dotted.conf.lock"}));
    EXPECT_EQ(NamesIn(kept),
              (std::set<std::string>{"pellucor-prefs", ".pellucor-prefs.backup", "pellucor-prefs.zp-replacement-Xy34Zw",
                                     ".pellucor-prefs.zp-replacement-Xy34Z"}));
}

} // namespace
