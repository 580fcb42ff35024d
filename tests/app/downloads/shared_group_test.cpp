// What a download makes in a location shared with a group, against the loopback nginx: the modes of
// its folders and files whatever the umask, a folder of the package that is not the user's alone
// written nothing into, a file in place or a partial file that is not the user's alone never taken
// as the download's, and the rows acted by two made-up members of one group, from the download to
// Run.

#include "app/downloads/DownloadAggregate.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/InstallerRule.h"
#include "foundation/internet/FileDownloader.h"
#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/app/downloads/MadeUpUsersScratch.h"
#include "tests/app/downloads/RunnerAsTheUser.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZpTest;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

// A user of the system's who is not the one the test runs as.
constexpr uid_t kSomeoneElse = 65534;

// The FUSE drive of a row is mounted in this program's own mount namespace.
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

struct stat StatOf(const fs::path& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

mode_t ModeOf(const fs::path& path) { return StatOf(path).st_mode & 07777; }

// The process's umask for a scope.
class Umask {
public:
    explicit Umask(mode_t mask) : m_before(umask(mask)) {}
    ~Umask() { umask(m_before); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_before;
};

class SharedGroupTest : public RigTest {
protected:
    void SetUp() override
    {
        RigTest::SetUp();
        dir = MakeScratchDir("shared-group");
        location = dir / "Downloads";
        TestShell().SetHistoryLogPath(dir / "history.log");
    }
    VObjectRef<DownloadAggregate> Load(const std::string& xml)
    {
        const fs::path path = dir / "Ticket.zarndownload";
        WriteFileBytes(path, xml);
        return VObjectRef<DownloadAggregate>(new DownloadAggregate(path.string(), location.string()));
    }
    fs::path dir, location;
};

// Under a umask of 002 (what Debian and Ubuntu give accounts with a private group) as under 022,
// what the download makes is writable by the user alone: the location it makes where it is
// missing, the package folder of two names, the folders of a ticket's paths, every file, a single
// file, and the copy of its own that failed its CRC check, set aside. The group and others still
// read it.
TEST_F(SharedGroupTest, WhatTheDownloadMakesIsWritableByTheUserAloneWhateverTheUmask)
{
    const std::string setup = "#!/bin/sh\necho installed\n", data = RandomBytes(3000, 93);
    rig->PutFile("made/setup.sh", setup);
    rig->PutFile("made/bin/deep/data.bin", data);
    rig->PutFile("made/bad.bin", "not what the ticket says");
    rig->PutFile("made/single.sh", setup);
    for (const mode_t mask : {mode_t(002), mode_t(022)}) {
        SCOPED_TRACE(mask == 002 ? "umask 002" : "umask 022");
        location = MakeScratchDir("shared-group-umask") / "Downloads";
        const Umask scoped(mask);
        auto package = Load(DescriptorXml(rig->HttpsUrl("made"), "Pkg/Inner", "setup.sh",
                                          {{"setup.sh", true, ZlibCrc(setup)},
                                           {"bin/deep/data.bin", false},
                                           {"bad.bin", true, ZlibCrc("what the ticket says")}}));
        PackageDriver driver(2);
        ASSERT_TRUE(driver.RunToEnd(*package));
        const fs::path folder = location / "Pkg" / "Inner";
        ASSERT_EQ(ReadFileBytes(folder / "bin" / "deep" / "data.bin"), data) << package->GetFailedFilesReport().Str();
        VObjectRef<DownloadFileAggregate> single(
            new DownloadFileAggregate(rig->HttpsUrl("made/single.sh"), location.string(), ""));
        ASSERT_TRUE(driver.RunToEnd(*single));
        ASSERT_TRUE(single->IsComplete()) << single->GetFailedFilesReport().Str();
        for (const fs::path& made : {location, location / "Pkg", folder, folder / "bin", folder / "bin" / "deep"}) {
            EXPECT_EQ(ModeOf(made), 0755u) << made;
        }
        for (const fs::path& made : {folder / "setup.sh", folder / "bin" / "deep" / "data.bin",
                                     folder / "bad.bin.crcfailed", location / "single.sh"}) {
            EXPECT_EQ(ModeOf(made), 0644u) << made;
        }
    }
}

// A folder of a package that another user made first (guessing the package's name), or that
// others may put files in, is written nothing into, and nothing in it is taken as the download's:
// the user is told which folder, and who may put files in it. A folder beside it that is the
// user's alone takes its files. Removed with its data, the package takes nothing from such a
// folder either: the partial files found there under its files' names are theirs, where they went.
// A FUSE drive that keeps modes (a folder served again, as bindfs or sshfs serve one) is as any
// other: only a drive formatted for Windows gives its modes to every entry.
// A refused file is not tried again, as every attempt would meet the folder again, and the log says
// it waits for the user, where it said it failed after seven attempts, of which none sent a request.
TEST_F(SharedGroupTest, AFolderOfThePackageThatIsNotTheUsersAloneIsWrittenNothingInto)
{
    const std::string bytes = RandomBytes(2000, 94);
    rig->PutFile("foreign/a.bin", bytes);
    rig->PutFile("foreign/sub/b.bin", bytes);
    // The user is asked to remove only a folder of the user's: another member's may hold their own
    // download of the package, and is not the user's to remove (nor, with their files in it, can be).
    const std::string removeIt = ": the download writes only into a folder of yours alone. Remove that folder, or "
                                 "choose another download location in the preferences, then retry with \u25B6";
    const std::string elsewhere = ": the download writes only into a folder of yours alone. Choose another download "
                                  "location in the preferences, then retry with \u25B6";
    const struct {
        const char* what;
        std::string folder; // below the package folder, "" for the package folder itself
        uid_t owner;
        mode_t mode;
        std::string said;    // after the folder's path
        bool topFileArrives; // a.bin, in the package folder
        bool onFuse = false; // the location on a FUSE drive that keeps modes
    } cases[] = {
        {"the package folder another user made first", "", kSomeoneElse, 0755,
         " belongs to another user, \"nobody\", who may put files in it", false},
        {"the package folder anyone may put files in", "", geteuid(), 0777, " lets anyone put files in it", false},
        {"a folder of its files another user made first", "sub", kSomeoneElse, 0777,
         " belongs to another user, \"nobody\", who may put files in it", true},
        {"the package folder anyone may put files in, on a FUSE drive that keeps modes", "", geteuid(), 0777,
         " lets anyone put files in it", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        location = MakeScratchDir("shared-group-foreign") / "Downloads";
        fs::create_directories(location);
        std::unique_ptr<MirrorDrive> drive;
        if (c.onFuse) {
            drive = std::make_unique<MirrorDrive>(ZP_MIRROR_DRIVE, location.parent_path() / "served", location);
            if (!drive->WhyNot().empty())
                GTEST_SKIP() << drive->WhyNot();
        }
        const fs::path folder = location / "Pkg", foreign = folder / c.folder;
        fs::create_directories(foreign);
        ASSERT_EQ(chown(foreign.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(foreign.c_str(), c.mode), 0);
        const std::string theirs = "#!/bin/sh\necho theirs\n";
        WriteFileBytes(foreign / "planted", theirs);
        const std::vector<std::string> partials = {"a.bin.partdownload.20240101000000",
                                                   "b.bin.partdownload.20240101000000"};
        for (const std::string& partial : partials)
            WriteFileBytes(foreign / partial, theirs);
        auto package = Load(DescriptorXml(rig->HttpsUrl("foreign"), "Pkg", "a.bin",
                                          {{"a.bin", true, ZlibCrc(bytes)}, {"sub/b.bin", true, ZlibCrc(bytes)}}));
        TestShell().ClearRecords();
        PackageDriver driver(1); // the refused file's last attempt after the other file arrived
        ASSERT_TRUE(driver.RunToEnd(*package));
        EXPECT_FALSE(package->IsComplete());
        const std::string shown = c.folder.empty() ? folder.string() : foreign.string();
        const std::string words =
            "The folder \"" + shown + "\"" + c.said + (c.owner == geteuid() ? removeIt : elsewhere);
        EXPECT_EQ(package->GetDiskProblem().Str(), words);
        EXPECT_TRUE(TestShell().LogContains("Download waits for the user's retry, as trying again would meet the "
                                            "same: " +
                                            rig->HttpsUrl("foreign") + "/sub%2Fb.bin -> " + words))
            << testing::PrintToString(TestShell().LogLines());
        EXPECT_FALSE(TestShell().LogContains("Download failed after"))
            << testing::PrintToString(TestShell().LogLines());
        EXPECT_EQ(fs::exists(folder / "a.bin"), c.topFileArrives);
        std::vector<std::string> expected = partials;
        expected.push_back("planted");
        EXPECT_EQ(FilesBelow(foreign), expected) << "written into";
        package->Remove(true);
        package->DeleteDownloadedData(VInternet::FileDownloader::SideFiles::kAlsoLeftBefore);
        EXPECT_EQ(FilesBelow(foreign), expected) << "removed from";
        EXPECT_FALSE(fs::exists(folder / "a.bin")) << "the file that arrived stayed";
    }
}

// A file found in the download's place, or a partial file under the name the download would
// resume, that is not the user's alone (another user's, or one anyone may write) may hold what
// they wrote, its CRC the expected one as four bytes make it: it is not taken as the download's.
// The file is fetched, and the one found is kept beside it where it is another user's; one of the
// user's, of the download's very bytes, is not kept, and the log says it was replaced as not the
// user's alone (where it said the file had another CRC than the download's, which it had not). The
// partial file starts afresh.
TEST_F(SharedGroupTest, AFileInPlaceOrAPartialFileThatIsNotTheUsersAloneIsNotTheDownloads)
{
    const std::string bytes = RandomBytes(40000, 95);
    const time_t mtime = 1700000000;
    rig->PutFile("inplace/setup.bin", bytes, mtime);
    const struct {
        const char* what;
        bool partial; // a partial file, else the file in place
        uid_t owner;
        mode_t mode;
    } cases[] = {
        {"in place, another user's", false, kSomeoneElse, 0644},
        {"in place, anyone may write it", false, geteuid(), 0646},
        {"a partial file, another user's", true, kSomeoneElse, 0644},
        {"a partial file, anyone may write it", true, geteuid(), 0646},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        location = MakeScratchDir("shared-group-inplace") / "Downloads";
        const fs::path folder = location / "Pkg";
        const fs::path found =
            folder / (c.partial ? NginxPartialName("setup.bin", mtime, bytes.size()) : std::string("setup.bin"));
        if (c.partial)
            WritePartialFile(found, bytes.substr(0, 10000));
        else
            WriteFileBytes(found, bytes);
        ASSERT_EQ(chown(found.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(found.c_str(), c.mode), 0);
        const ino_t theirs = StatOf(found).st_ino;
        auto package =
            Load(DescriptorXml(rig->HttpsUrl("inplace"), "Pkg", "setup.bin", {{"setup.bin", true, ZlibCrc(bytes)}}));
        TestShell().ClearRecords();
        PackageDriver driver(1);
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        // Made anew, the file is the user's alone (a partial file gone may leave its inode number
        // to the next file made).
        const struct stat arrived = StatOf(folder / "setup.bin");
        EXPECT_EQ(arrived.st_uid, geteuid()) << "their file was taken as the download";
        EXPECT_EQ(arrived.st_mode & 07777, 0644u) << "their file was taken as the download";
        EXPECT_EQ(ReadFileBytes(folder / "setup.bin"), bytes);
        if (c.partial)
            continue;
        // Their file still stood when the download's was made.
        EXPECT_NE(arrived.st_ino, theirs) << "their file was taken as the download";
        const std::string said = "The file found at " + (folder / "setup.bin").string();
        if (c.owner == kSomeoneElse) {
            EXPECT_EQ(StatOf(folder / "setup.bin.kept").st_ino, theirs) << "their file is kept beside it";
            EXPECT_TRUE(TestShell().LogContains(said + " is not the download's own: it is kept beside it as " +
                                                (folder / "setup.bin.kept").string()))
                << testing::PrintToString(TestShell().LogLines());
        } else {
            EXPECT_FALSE(fs::exists(folder / "setup.bin.kept")) << "a copy of the download's very bytes is kept";
            EXPECT_TRUE(TestShell().LogContains(said + " is not yours alone: the download replaced it"))
                << testing::PrintToString(TestShell().LogLines());
        }
    }
}

// A file of another user's in the download's place (a group member's own download of that name in
// a shared location, or one left in a package folder before it was the user's alone) is theirs,
// whatever it holds: set aside as the download moves in, it is kept beside it, never removed, where
// one holding the download's very bytes or nothing, or one of another CRC than the ticket's, was
// deleted.
TEST_F(SharedGroupTest, AFileOfAnotherUsersInTheDownloadsPlaceIsNeverRemoved)
{
    const std::string bytes = RandomBytes(3000, 96);
    rig->PutFile("others/setup.bin", bytes);
    const struct {
        const char* what;
        bool single; // a single file in the location, else a package's file with its CRC
        std::string theirs;
    } cases[] = {
        {"a single file, theirs of the download's very bytes", true, bytes},
        {"a single file, theirs empty", true, ""},
        {"a package's file, theirs of another CRC", false, "their own setup.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        location = MakeScratchDir("shared-group-others") / "Downloads";
        const fs::path folder = c.single ? location : location / "Pkg";
        fs::create_directories(folder);
        WriteFileBytes(folder / "setup.bin", c.theirs);
        ASSERT_EQ(chown((folder / "setup.bin").c_str(), kSomeoneElse, static_cast<gid_t>(-1)), 0);
        VObjectRef<DownloadAggregate> package =
            c.single ? VObjectRef<DownloadAggregate>(
                           new DownloadFileAggregate(rig->HttpsUrl("others/setup.bin"), location.string(), ""))
                     : Load(DescriptorXml(rig->HttpsUrl("others"), "Pkg", "setup.bin",
                                          {{"setup.bin", true, ZlibCrc(bytes)}}));
        PackageDriver driver(1);
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        EXPECT_EQ(ReadFileBytes(folder / "setup.bin"), bytes);
        const fs::path kept = folder / "setup.bin.kept";
        EXPECT_TRUE(fs::exists(kept)) << "their file was removed";
        if (!fs::exists(kept))
            continue;
        EXPECT_EQ(ReadFileBytes(kept), c.theirs);
        EXPECT_EQ(StatOf(kept).st_uid, kSomeoneElse);
    }
}

// The rows of two made-up members of the group "zpshare", "zpuser" and "zpother", with a umask of
// 002: a location of zpuser's (2775, and 3775 with its sticky bit) or of the superuser's (2775, and
// 1777 as /tmp is). zpuser downloads a package with a script installer (with CRCs, and without, Run
// from the history), a single-file script, or a package with a program installer; then zpother
// tries to write into every file and to put their own in its place by its name; then zpuser
// presses Run, follows every command the box gives, and presses Run again. zpother's code never
// runs and their bytes are never read; zpuser's installer starts with its own payload, but where
// zpother could put their own in its place (a single file in a folder without its sticky bit), and
// the box sends zpuser to a folder of their own. A package folder in a location without its sticky
// bit is zpother's to rename, and a folder of theirs to put under its name: Run refuses it, giving
// zpuser's own location its sticky bit (then it starts) and sending zpuser elsewhere from the
// superuser's. zpother may still read the download and add files to the location. In one row
// zpother makes the package folder first: the download writes nothing into it, and Run refuses it.
// Pressed from the history once zpuser has chosen another download location, the package is
// judged where it lies, as from the row, but no location of today's is zpuser's to keep shared:
// where it does not start, the words send zpuser to a folder of their own alone. A single file's
// line names the location of its day, as a package's names its folder: all of that folder is
// judged, and one that others may put files in runs nothing.
TEST_F(SharedGroupTest, WhatAnotherMemberTriesNeverRunsAndTheUsersInstallerStartsWithItsOwnPayload)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string script = kScriptFindingItsPayload;
    // The probe started without arguments says what the script says.
    const std::string program = ReadFileBytes(ZP_INSTALLER_RULE_PROBE);
    rig->PutFile("group/setup.sh", script);
    rig->PutFile("group/tool", program);
    rig->PutFile("group/payload", "found");
    const std::string elsewhere = ", so what it runs may be someone else's code. To make it yours alone: download the "
                                  "package again into a folder of yours alone, then press Run again";
    const std::string fileElsewhere = ", so what it runs may be someone else's code. To make it yours alone: download "
                                      "the file again into a folder of yours alone, then press Run again";
    // Another folder of the user's below the one whose names the group may replace would be no
    // better.
    const auto outside = [](const std::string& holder) {
        return ", so what it runs may be someone else's code. To make it yours alone: download the package again into "
               "a folder of yours alone outside \"" +
               holder + "\" (in your home folder, say), then press Run again";
    };
    enum class Kind {
        kScriptWithCrcs,
        kScriptFromTheHistory,
        kScriptFromTheHistoryMoved,
        kSingleScript,
        kSingleFromTheHistoryMoved,
        kProgram
    };
    struct Location {
        const char* what;
        uid_t owner;
        mode_t mode;
    };
    const Location locations[] = {
        {"zpuser's 2775", kUser, 02775},
        {"zpuser's 3775", kUser, 03775},
        {"the superuser's 2775", 0, 02775},
        {"the superuser's 1777", 0, 01777},
    };
    struct Row {
        Kind kind;
        Location location;
        bool premade = false; // zpother makes the package folder first
    };
    std::vector<Row> rows;
    for (const Location& where : locations)
        for (const Kind kind : {Kind::kScriptWithCrcs, Kind::kScriptFromTheHistory, Kind::kScriptFromTheHistoryMoved,
                                Kind::kSingleScript, Kind::kSingleFromTheHistoryMoved, Kind::kProgram})
            rows.push_back({kind, where});
    rows.push_back({Kind::kScriptWithCrcs, locations[0], true});
    for (const Row& row : rows) {
        const bool single = row.kind == Kind::kSingleScript || row.kind == Kind::kSingleFromTheHistoryMoved,
                   sticky = (row.location.mode & S_ISVTX) != 0;
        const bool moved = row.kind == Kind::kScriptFromTheHistoryMoved || row.kind == Kind::kSingleFromTheHistoryMoved;
        const bool fromTheHistory = moved || row.kind == Kind::kScriptFromTheHistory;
        const std::string name = row.kind == Kind::kProgram ? "tool" : "setup.sh";
        const std::string& content = row.kind == Kind::kProgram ? program : script;
        SCOPED_TRACE(std::string(row.location.what) + ", " + name + (single ? " alone" : " in a package") +
                     (fromTheHistory ? ", from the history" : "") + (moved ? " after a change of location" : "") +
                     (row.premade ? ", its folder made first by zpother" : ""));
        const MadeUpUsersScratch scratch(false, false);
        const fs::path shared = scratch.dir / "location";
        ASSERT_EQ(chown(shared.c_str(), row.location.owner, kSharedGroup), 0);
        ASSERT_EQ(chmod(shared.c_str(), row.location.mode), 0);
        fs::copy_file(rig->CaFile(), scratch.dir / "ca.pem");
        fs::permissions(scratch.dir / "ca.pem", fs::perms(0644));
        const Umask scoped(002);

        std::vector<std::string> files = {single ? name : "pkg/" + name};
        if (!single)
            files.push_back("pkg/payload");
        std::string said;
        if (row.premade) {
            const int status = scratch.AsTheOther({"premake", "pkg", name, "payload"}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0);
        }
        const bool crcs = !fromTheHistory && !single;
        for (const std::string& file : files) {
            char crcText[16] = "-";
            if (crcs)
                std::snprintf(crcText, sizeof crcText, "%x",
                              ZlibCrc(file == "pkg/payload" ? std::string("found") : content));
            const std::string served = "group/" + file.substr(file.rfind('/') + 1);
            const int status = scratch.AsTheUser(
                {"download", "/proc/self/cwd/../ca.pem", rig->HttpsUrl(served), file, crcText}, &said);
            if (status == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(status, 0) << said;
            if (row.premade) {
                EXPECT_EQ(said, "failed " + file + ": Not written: the folder /proc/self/cwd/pkg is not yours alone\n");
                continue;
            }
            ASSERT_EQ(said, "downloaded " + file + "\n");
            EXPECT_EQ(ModeOf(shared / file), 0644u) << file;
        }
        if (!single && !row.premade) {
            EXPECT_EQ(ModeOf(shared / "pkg"), (row.location.mode & S_ISGID) | 0755u) << "made by the download";
        }

        std::vector<std::string> tamper = {"tamper"};
        tamper.insert(tamper.end(), files.begin(), files.end());
        ASSERT_EQ(scratch.AsTheOther(tamper, &said), 0);
        // Only a single file, in a folder without its sticky bit, can have another put in its place.
        const bool replaced = single && !sticky;
        if (!row.premade) {
            EXPECT_EQ(said, replaced ? "replaced " + name + "\n" : "") << "what zpother could change";
        }

        char crcText[16] = "-";
        if (crcs)
            std::snprintf(crcText, sizeof crcText, "%x", ZlibCrc(content));
        const std::string run = moved ? "history-moved" : fromTheHistory ? "history" : crcText;
        ASSERT_EQ(scratch.AsTheUser({"mend", run, single ? "." : "pkg", name}, &said), 0) << said;
        EXPECT_EQ(said.find("EVIL"), std::string::npos) << said;
        const std::string old = fs::canonical(shared).string();
        if (moved) {
            EXPECT_EQ(ValueOf(said, "ran"), "(none)") << said;
        }
        if (moved && single) {
            const std::string whom = row.location.owner == 0 && sticky ? "anyone" : "its group \"zpshare\"";
            EXPECT_EQ(ValueOf(said, "refused"),
                      "its package folder \"" + old + "\" lets " + whom + " put files in it" + elsewhere);
            EXPECT_EQ(ValueOf(said, "said"), "(none)") << said;
        } else if (moved && !sticky) {
            EXPECT_EQ(ValueOf(said, "refused"), "the folder \"" + old +
                                                    "\" lets its group \"zpshare\" put another "
                                                    "folder in the place of \"" +
                                                    old + "/pkg\"" + outside(old));
            EXPECT_EQ(ValueOf(said, "said"), "(none)") << said;
        } else if (moved) {
            EXPECT_EQ(ValueOf(said, "refused"), "(none)") << said;
            EXPECT_EQ(ValueOf(said, "said"), "genuine ./" + name + " found") << said;
        } else if (row.premade) {
            EXPECT_EQ(ValueOf(said, "refused"), "its package folder \"/proc/self/cwd/pkg\" belongs to another user, "
                                                "\"zpother\", who may put files in it" +
                                                    elsewhere);
        } else if (replaced) {
            EXPECT_EQ(ValueOf(said, "refused"),
                      "it belongs to another user, \"zpother\", who may write to it" + fileElsewhere);
        } else if (!single && !sticky && row.location.owner != kUser) {
            EXPECT_EQ(ValueOf(said, "refused"), "the folder \"/proc/self/cwd\" lets its group \"zpshare\" put another "
                                                "folder in the place of \"/proc/self/cwd/pkg\"" +
                                                    outside("/proc/self/cwd"));
            EXPECT_EQ(ValueOf(said, "said"), "(none)") << said;
        } else {
            // zpuser's own location, once it keeps the package folder from zpother.
            const bool renamable = !single && !sticky;
            EXPECT_EQ(ValueOf(said, "ran"), renamable ? "chmod +t \"/proc/self/cwd\"" : "(none)") << said;
            EXPECT_EQ(ValueOf(said, "refused") == "(none)", !renamable) << said;
            // A single file has no payload beside it.
            EXPECT_EQ(ValueOf(said, "said"), "genuine ./" + name + (single ? " " : " found")) << said;
        }
        for (const std::string& file : files) {
            EXPECT_EQ(scratch.AsTheOther({"read", file}, nullptr), 0) << "zpother may no longer read " << file;
        }
        EXPECT_TRUE(scratch.TheOtherMayAdd("theirs")) << "zpother may no longer add a file to the location";
    }
}

// zpother replaces zpuser's package folder, before zpuser adds its ticket, by a link of theirs to a
// folder of their own, where zpuser's download would land in their hands. The ticket is refused
// with words that say the folder was replaced by a link, and whose it is, where they said the
// folder lay outside the download location and sent zpuser to technical support. In zpuser's 2775
// location zpuser may remove the link: the words say how, and with it removed as they say, the
// package arrives in a folder of zpuser's own. In the superuser's 1777 location the link is
// zpother's to keep: the words send zpuser to another location, where the package arrives.
// Nothing is ever written into zpother's folder.
TEST_F(SharedGroupTest, APackageFolderReplacedByALinkIsSaidToBeSoWithWhoseLinkItIs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    const std::string bytes = RandomBytes(5000, 97);
    rig->PutFile("linked/a.bin", bytes);
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool userMayRemove;
    } rows[] = {
        {"zpuser's 2775 location", kUser, 02775, true},
        {"the superuser's 1777 location", 0, 01777, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const MadeUpUsersScratch scratch(false, false);
        const fs::path shared = scratch.dir / "location", theirs = scratch.dir / "theirs", link = shared / "Pkg";
        ASSERT_EQ(chown(shared.c_str(), row.owner, kSharedGroup), 0);
        ASSERT_EQ(chmod(shared.c_str(), row.mode), 0);
        fs::create_directories(theirs);
        ASSERT_EQ(chown(theirs.c_str(), kOther, kSharedGroup), 0);
        ASSERT_EQ(chmod(theirs.c_str(), 0777), 0);
        fs::create_directory_symlink(theirs, link);
        ASSERT_EQ(lchown(link.c_str(), kOther, kSharedGroup), 0);
        const fs::path home = MakeTheUsersHome(scratch, rig->CaFile());
        ASSERT_FALSE(home.empty());
        const fs::path ticket = home / "Linked.zarndownload";
        WriteFileBytes(ticket, DescriptorXml(rig->HttpsUrl("linked"), "Pkg", "", {{"a.bin", true, ZlibCrc(bytes)}}));
        const auto runFrom = [&](const fs::path& location, const std::string& output) {
            const pid_t runner = StartRunnerAsTheUser(
                scratch, home,
                {"--ca", (home / "ca.pem").string(), "--download-location", location.string(), ticket.string()},
                scratch.dir / output);
            return runner > 0 ? WaitForRunner(runner) : -1;
        };

        EXPECT_EQ(runFrom(shared, "refused.out"), 1);
        const std::string quoted = "\"" + link.string() + "\"";
        const std::string remedy = row.userMayRemove
                                       ? "Remove that link (rm " + quoted +
                                             "), which leaves what it leads to as it is, then add the download "
                                             "again; or download the package into another location"
                                       : "Download the package into another location";
        const std::string said = ReadFileBytes(scratch.dir / "refused.out.err");
        EXPECT_NE(said.find("message: Something went wrong!: The download file\\n\\nLinked.zarndownload\\n\\nhas "
                            "been refused: its package folder " +
                            quoted + " has been replaced by a link, which belongs to another user, \"zpother\".\\n" +
                            remedy + "\n"),
                  std::string::npos)
            << said;

        fs::path location = shared;
        if (row.userMayRemove) {
            const pid_t rm =
                StartProgram(ZP_AS_MADE_UP_USER,
                             {std::to_string(kUser), std::to_string(kUsersGroup), (scratch.dir / "passwd").string(),
                              (scratch.dir / "group").string(), "/bin/sh", "-c", "rm " + quoted});
            int status = 0;
            ASSERT_TRUE(rm > 0 && waitpid(rm, &status, 0) == rm && WIFEXITED(status) && WEXITSTATUS(status) == 0);
        } else {
            location = home / "Elsewhere";
        }
        EXPECT_EQ(runFrom(location, "again.out"), 0) << ReadFileBytes(scratch.dir / "again.out.err");
        EXPECT_EQ(ReadFileBytes(location / "Pkg" / "a.bin"), bytes);
        EXPECT_EQ(StatOf(location / "Pkg").st_uid, kUser);
        EXPECT_TRUE(FilesBelow(theirs).empty()) << "written into zpother's folder";
    }
}

// A single file whose name another member of the group already has in a location shared as /tmp is
// (the superuser's, 1777): a file or a link, which the folder's sticky bit lets only them move, so
// the download cannot take its place; or a folder, which the download never moves. It fails at its
// first attempt, where it was tried seven times over (each attempt asking the server again), and
// the box, as the row, says what stands there and whose it is, and what to do, where nothing
// reached the user but a failed row ("Failed to move file aside", or for a folder "Could not write
// safely", in the log). The next start does not try it again on its own (it would meet the same
// entry, and tell it in a box at every start): it waits for the user's retry. Both of the words'
// ways are followed as the user would: zpother moves what is theirs and zpuser retries; or zpuser
// chooses another location and retries, the download going there. Either way it completes,
// zpother's entry untouched. The engine runs as the application does, the scratch folder shown at
// /tmp, so that zpuser reaches the location by its path.
TEST_F(SharedGroupTest, WhatAnotherMemberHasInTheSingleFilesPlaceIsNamedWithWhatToDo)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may act as two made-up users";
    enum class Entry { kFile, kLink, kFolder };
    const struct {
        const char* what;
        Entry entry;
        bool otherLocation; // zpuser chooses another location, where zpother's entry is left where it is
        const char* said;   // what stands there, as the words name it
    } cases[] = {
        {"zpother moves their file", Entry::kFile, false, "the file"},
        {"zpuser chooses another location than zpother's file's", Entry::kFile, true, "the file"},
        {"zpother moves their link", Entry::kLink, false, "a link"},
        {"zpuser chooses another location than zpother's folder's", Entry::kFolder, true, "a folder"},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = RandomBytes(30000, 97);
        const std::string served = "clash-" + std::to_string(++number) + "/setup.bin";
        rig->PutFile(served, bytes);
        const MadeUpUsersScratch scratch(false, false);
        const fs::path shared = scratch.dir / "location";
        ASSERT_EQ(chown(shared.c_str(), 0, kSharedGroup), 0);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        fs::copy_file(rig->CaFile(), scratch.dir / "ca.pem");
        fs::permissions(scratch.dir / "ca.pem", fs::perms(0644));
        // Beside them, where zpuser reaches it whatever bars the build tree (a clone in /root).
        fs::copy_file(ZP_ENGINE_RUNNER, scratch.dir / "engine_runner");
        fs::permissions(scratch.dir / "engine_runner", fs::perms(0755));
        // zpuser's home, where the runner keeps its settings and the unfinished download, and the
        // other location they may choose.
        const fs::path home = scratch.dir / "home";
        for (const char* folder :
             {"", ".config", ".local", ".local/share", ".local/state", ".cache", "run", "chosen"}) {
            fs::create_directories(home / folder);
            ASSERT_EQ(chown((home / folder).c_str(), kUser, kUsersGroup), 0);
            ASSERT_EQ(chmod((home / folder).c_str(), 0700), 0);
        }
        const auto act = [&](uid_t user, const std::string& groups, const std::vector<std::string>& what,
                             std::string* said) {
            std::vector<std::string> shown = {
                "shown-at", scratch.dir.string(), "/tmp",        "as",        std::to_string(user),
                groups,     "/tmp/location",      "/tmp/passwd", "/tmp/group"};
            shown.insert(shown.end(), what.begin(), what.end());
            return scratch.Probe(shown, said);
        };
        const std::string usersGroups = std::to_string(kUsersGroup) + "," + std::to_string(kSharedGroup);
        const std::string othersGroups = std::to_string(kSharedGroup);
        const fs::path theirs = shared / "setup.bin";
        if (c.entry == Entry::kFile) {
            const int added = act(kOther, othersGroups, {"add", "setup.bin"}, nullptr);
            if (added == 4)
                GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
            ASSERT_EQ(added, 0);
        } else if (c.entry == Entry::kLink) {
            fs::create_symlink("zpother's own setup.bin", theirs);
            ASSERT_EQ(lchown(theirs.c_str(), kOther, kSharedGroup), 0);
        } else {
            fs::create_directory(theirs);
            ASSERT_EQ(chown(theirs.c_str(), kOther, kSharedGroup), 0);
        }
        const struct stat before = StatOf(theirs);
        // The requests for the served file since now.
        const auto getsOf = [&] {
            const auto now = rig->RequestsFor("/" + served);
            return std::count_if(now.begin(), now.end(), [](const AccessEntry& e) { return e.method == "GET"; });
        };
        const long getsBefore = getsOf();
        const auto gets = [&] { return getsOf() - getsBefore; };
        const std::vector<std::string> runner = {"runner", "/tmp/home", "/tmp/engine_runner", "--ca", "/tmp/ca.pem"};
        std::vector<std::string> first = runner;
        first.insert(first.end(), {"--download-location", "/tmp/location", rig->HttpsUrl(served)});
        std::string said;
        const int refused = act(kUser, usersGroups, first, &said);
        if (refused == 4)
            GTEST_SKIP() << "no mount namespace here, to put the made-up users in place";
        EXPECT_EQ(refused, 1) << said;
        const std::string onlyThey = c.entry == Entry::kFolder ? "" : ", and only they may move it from its folder";
        EXPECT_NE(said.find("message: Something went wrong!: Another user, \"zpother\", has " + std::string(c.said) +
                            " \"/tmp/location/setup.bin\" where the download goes" + onlyThey +
                            ": ask them to move it, or choose another download location in the preferences, then "
                            "retry with \u25B6.\\n"),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("attempts"), std::string::npos) << said;
        // A file or link is met as the download moves in; a folder before anything is asked.
        const long asked = c.entry == Entry::kFolder ? 0 : 1;
        EXPECT_EQ(gets(), asked) << "tried again, though no attempt could clear the place";
        const auto untouched = [&](const fs::path& path) {
            const struct stat now = StatOf(path);
            EXPECT_EQ(now.st_uid, kOther) << "zpother's entry is lost";
            EXPECT_EQ(now.st_ino, before.st_ino) << "zpother's entry was replaced";
            EXPECT_EQ(now.st_size, before.st_size) << "zpother's entry changed";
        };
        untouched(theirs);

        // Started again, it waits for the user's retry, saying why without a box.
        EXPECT_EQ(act(kUser, usersGroups, runner, &said), 1) << said;
        EXPECT_EQ(said.find("message:"), std::string::npos) << "told again at the start: " << said;
        EXPECT_EQ(gets(), asked) << "run again on its own";

        std::vector<std::string> retry = runner;
        if (c.otherLocation)
            retry.insert(retry.end(), {"--download-location", "/tmp/home/chosen"});
        else
            ASSERT_EQ(act(kOther, othersGroups, {"rename", "setup.bin", "zpother's setup.bin"}, nullptr), 0);
        retry.push_back("--retry");
        EXPECT_EQ(act(kUser, usersGroups, retry, &said), 0) << said;
        EXPECT_NE(said.find("complete 1/1"), std::string::npos) << said;
        const fs::path arrived = c.otherLocation ? home / "chosen" / "setup.bin" : theirs;
        EXPECT_TRUE(ReadFileBytes(arrived) == bytes) << "the download is not in place";
        EXPECT_EQ(StatOf(arrived).st_uid, kUser);
        untouched(c.otherLocation ? theirs : shared / "zpother's setup.bin");
    }
}

} // namespace
