// A download location on a drive that keeps no modes (NTFS through ntfs-3g, exFAT through
// exfat-fuse, on a loop device, mounted as a desktop or an fstab line mounts them), beside one on
// ext4, acted by the made-up user "zpuser" through the engine runner against the loopback nginx:
// a package and a single file are killed mid-transfer and started again.

#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/DriveFixtures.h"
#include "tests/app/downloads/MadeUpUsersScratch.h"
#include "tests/app/downloads/RunnerAsTheUser.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace {

using namespace ZpTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The drives are mounted in this program's own mount namespace, entered before any thread starts.
const auto* const kOwnMounts = testing::AddGlobalTestEnvironment(new OwnMountNamespace);

class DriveModesTest : public RigTest {
protected:
    static void SetUpTestSuite()
    {
        // Slow enough to be killed mid-file, quick enough for the rest to follow in seconds.
        setenv("ZP_RIG_SLOW_RATE", "1m", 1);
        RigTest::SetUpTestSuite();
    }
};

// The partial file of `name` in `folder`, empty while there is none.
fs::path PartialOf(const fs::path& folder, const std::string& name)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        if (entry.path().filename().string().rfind(name + ".partdownload.", 0) == 0)
            return entry.path();
    return {};
}

uintmax_t SizeOf(const fs::path& path)
{
    std::error_code ignored;
    const uintmax_t size = path.empty() ? 0 : fs::file_size(path, ignored);
    return ignored ? 0 : size;
}

// Whether the other member, zpother, may make a file in the folder, reached by its path.
bool TheOtherMayAddIn(const MadeUpUsersScratch& scratch, const fs::path& folder)
{
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t touch =
        StartProgram(ZP_AS_MADE_UP_USER,
                     {std::to_string(kOther), std::to_string(kSharedGroup), (scratch.dir / "passwd").string(),
                      (scratch.dir / "group").string(), "/usr/bin/touch", (folder / "theirs").string()},
                     -1, {{quiet, STDERR_FILENO}});
    close(quiet);
    int status = 0;
    return touch > 0 && waitpid(touch, &status, 0) == touch && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Where the drive keeps no modes, its modes and its fixed owner say nothing of who made what lies on
// it: the download never refuses the folders it makes there, takes up its partial files, and keeps
// the files that arrived. zpuser sets the location on the drive and adds a package (a large file and
// a small one) and a single large file; the runner is killed once the small file has arrived and
// both large ones are partly there, then started again: both complete with their bytes, each large
// file resumed by Range where it stopped and the small one not fetched again, and nothing is said
// to be not zpuser's alone, nor blamed on another user. So it is mounted for zpuser under a folder
// only zpuser may search (as a desktop mounts it under /media/<user>: root's, 0700, a list letting
// zpuser in), where nobody else reaches anything; under a folder anyone may search, where zpother
// may write on the drive too (Run refuses what would run from there); and by an fstab line for
// everyone, the drive's entries the superuser's. On ext4, in a folder of zpuser's, it is as before.
// Where the package folder was refused as one anyone may put files in (the folder the download had
// just made), and the partial files were taken as not zpuser's alone and fetched from their start.
TEST_F(DriveModesTest, APackageAndASingleFileResumeAndKeepWhatArrivedWhereverTheDriveKeepsNoModes)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only the superuser may mount drives and act as the made-up users";
    const std::string usersDrive = "uid=" + std::to_string(kUser) + ",gid=" + std::to_string(kUsersGroup);
    const struct {
        const char* what;
        FileSystem system;
        std::string options;
        bool reachedByOthers; // the folder holding the mount point lets others search it
    } rows[] = {
        {"NTFS mounted for zpuser under a folder only zpuser may search", FileSystem::kNtfs,
         usersDrive + ",windows_names", false},
        {"NTFS mounted for zpuser under a folder anyone may search", FileSystem::kNtfs, usersDrive + ",windows_names",
         true},
        {"exFAT mounted for zpuser under a folder anyone may search", FileSystem::kExfat, usersDrive, true},
        {"NTFS mounted for everyone by an fstab line", FileSystem::kNtfs, "umask=000,windows_names", true},
        {"ext4, in a folder of zpuser's", FileSystem::kExt4, "", true},
    };
    const std::string big = RandomBytes(3000000, 61), small = RandomBytes(20000, 62), single = RandomBytes(2500000, 63);
    int number = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string served = "drive" + std::to_string(++number);
        rig->PutFile(served + "/big.bin", big);
        rig->PutFile(served + "/small.bin", small);
        rig->PutFile(served + "/single.bin", single);

        const MadeUpUsersScratch scratch(false, false);
        const fs::path media = scratch.dir / "media", drive = media / "DRIVE", home = scratch.dir / "home";
        fs::create_directories(drive);
        ASSERT_EQ(chmod(media.c_str(), row.reachedByOthers ? 0755 : 0700), 0);
        if (!row.reachedByOthers)
            ASSERT_TRUE(WriteAccessList(
                media,
                {{kAclOwner, 7}, {kAclNamedUser, 5, kUser}, {kAclOwningGroup, 0}, {kAclMask, 5}, {kAclOthers, 0}}));
        const ImageDrive mounted(row.system, row.options, scratch.dir / "drive.img", drive);
        if (!mounted.WhyNot().empty())
            GTEST_SKIP() << mounted.WhyNot();
        const fs::path location = drive / "Downloads", package = location / "Drive";
        if (row.system == FileSystem::kExt4) {
            fs::create_directories(location);
            ASSERT_EQ(chown(location.c_str(), kUser, kUsersGroup), 0);
        }
        ASSERT_EQ(MakeTheUsersHome(scratch, rig->CaFile()), home);
        const fs::path ticket = home / "Drive.zarndownload";
        WriteFileBytes(ticket, DescriptorXml(rig->HttpsUrl("slow/" + served), "Drive", "",
                                             {{"big.bin", true, ZlibCrc(big)}, {"small.bin", true, ZlibCrc(small)}}));
        const std::string singleUrl = rig->HttpsUrl("slow/" + served + "/single.bin");
        const std::vector<std::string> common = {
            "--ca", (home / "ca.pem").string(), "--download-location", location.string(), "--concurrent-downloads",
            "4"};

        // The single file, added first, comes first: killed once it is partly there. Started
        // again, it goes on and completes; then the package, killed once its small file has
        // arrived and its large one is partly there. Started again, the package completes.
        // The package is killed only once it is kept for the next start: on a busy machine the
        // single file may be partly there before.
        const fs::path kept = home / ".local/share/Zarnworks/Zarn Pellucor/RunningDownloads/Drive.zarndownload";
        std::string firstSaid, secondSaid;
        std::vector<std::string> first = common;
        first.insert(first.end(), {singleUrl, ticket.string()});
        ASSERT_TRUE(RunUntil(scratch, home, first, scratch.dir / "first.out", firstSaid,
                             [&] { return fs::exists(kept) && SizeOf(PartialOf(location, "single.bin")) >= 300000; }))
            << "the runner ended by itself: " << firstSaid;
        const uintmax_t singleKept = SizeOf(PartialOf(location, "single.bin"));
        ASSERT_LT(singleKept, single.size()) << "killed too late";
        ASSERT_TRUE(RunUntil(
            scratch, home, common, scratch.dir / "second.out", secondSaid,
            [&] { return fs::exists(package / "small.bin") && SizeOf(PartialOf(package, "big.bin")) >= 300000; }))
            << "the runner ended by itself: " << secondSaid << ReadFileBytes(scratch.dir / "second.out");
        const uintmax_t bigKept = SizeOf(PartialOf(package, "big.bin"));
        ASSERT_LT(bigKept, big.size()) << "killed too late";
        EXPECT_EQ(ReadFileBytes(location / "single.bin"), single) << secondSaid;
        const pid_t last = StartRunnerAsTheUser(scratch, home, common, scratch.dir / "third.out");
        ASSERT_GT(last, 0);
        EXPECT_EQ(WaitForRunner(last), 0) << ReadFileBytes(scratch.dir / "third.out.err");
        const std::string thirdSaid = ReadFileBytes(scratch.dir / "third.out.err");
        EXPECT_EQ(ReadLines(scratch.dir / "third.out"), (std::vector<std::string>{"complete 2/2 " + kept.string()}))
            << thirdSaid;
        EXPECT_EQ(ReadFileBytes(package / "big.bin"), big);
        EXPECT_EQ(ReadFileBytes(package / "small.bin"), small);
        EXPECT_EQ(ReadFileBytes(location / "single.bin"), single);
        EXPECT_EQ(FilesBelow(package), (std::vector<std::string>{"big.bin", "small.bin"}));
        struct Resumed {
            const char* name;
            uintmax_t kept, size;
        };
        for (const Resumed& resumed :
             {Resumed{"/big.bin", bigKept, big.size()}, Resumed{"/single.bin", singleKept, single.size()}}) {
            // From the last chunk end the partial file's record holds.
            EXPECT_TRUE(rig->WaitForRequest("/slow/" + served + resumed.name,
                                            [&](const AccessEntry& e) {
                                                uintmax_t from = 0;
                                                return e.status == 206 &&
                                                       IsAResumeRangeFor(e.range, resumed.kept, from) && from > 0 &&
                                                       e.sent == resumed.size - from;
                                            }))
                << resumed.name << ": no 206 from a chunk end before byte " << resumed.kept;
        }
        const auto smallGets = rig->RequestsFor("/slow/" + served + "/small.bin");
        EXPECT_EQ(std::count_if(smallGets.begin(), smallGets.end(),
                                [](const AccessEntry& e) { return e.method == "GET" && e.status == 200; }),
                  1)
            << "the small file that had arrived was fetched again";
        for (const std::string& text : {firstSaid, secondSaid, thirdSaid}) {
            EXPECT_EQ(text.find("yours alone"), std::string::npos) << text;
            EXPECT_EQ(text.find("another user"), std::string::npos) << text;
        }
        // What the row's mounting means: whether zpother may reach and write the drive at all.
        EXPECT_EQ(TheOtherMayAddIn(scratch, location), row.reachedByOthers && row.system != FileSystem::kExt4);
    }
}

} // namespace
