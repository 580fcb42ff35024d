// What a download makes in a location shared with a group, against the loopback nginx: the modes of
// its folders and files whatever the umask, a folder of the package that is not the user's alone
// written nothing into, a file in place or a partial file that is not the user's alone never taken
// as the download's.

#include "app/downloads/DownloadAggregate.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "foundation/internet/FileDownloader.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZpTest;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

// A user of the system's who is not the one the test runs as.
constexpr uid_t kSomeoneElse = 65534;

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
// user's alone takes its files.
TEST_F(SharedGroupTest, AFolderOfThePackageThatIsNotTheUsersAloneIsWrittenNothingInto)
{
    const std::string bytes = RandomBytes(2000, 94);
    rig->PutFile("foreign/a.bin", bytes);
    rig->PutFile("foreign/sub/b.bin", bytes);
    const std::string ends = ": the download writes only into a folder of yours alone. Remove that folder, or "
                             "download the package into another location";
    const struct {
        const char* what;
        std::string folder; // below the package folder, "" for the package folder itself
        uid_t owner;
        mode_t mode;
        std::string said;    // after the folder's path
        bool topFileArrives; // a.bin, in the package folder
    } cases[] = {
        {"the package folder another user made first", "", kSomeoneElse, 0755,
         " belongs to another user, \"nobody\", who may put files in it", false},
        {"the package folder anyone may put files in", "", geteuid(), 0777, " lets anyone put files in it", false},
        {"a folder of its files another user made first", "sub", kSomeoneElse, 0777,
         " belongs to another user, \"nobody\", who may put files in it", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        location = MakeScratchDir("shared-group-foreign") / "Downloads";
        const fs::path folder = location / "Pkg", foreign = folder / c.folder;
        fs::create_directories(foreign);
        ASSERT_EQ(chown(foreign.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(foreign.c_str(), c.mode), 0);
        const std::string theirs = "#!/bin/sh\necho theirs\n";
        WriteFileBytes(foreign / "planted", theirs);
        auto package = Load(DescriptorXml(rig->HttpsUrl("foreign"), "Pkg", "a.bin",
                                          {{"a.bin", true, ZlibCrc(bytes)}, {"sub/b.bin", true, ZlibCrc(bytes)}}));
        PackageDriver driver(1); // the refused file's last attempt after the other file arrived
        ASSERT_TRUE(driver.RunToEnd(*package));
        EXPECT_FALSE(package->IsComplete());
        const std::string shown = c.folder.empty() ? folder.string() : foreign.string();
        EXPECT_EQ(package->GetDiskProblem().Str(), "The folder \"" + shown + "\"" + c.said + ends);
        EXPECT_EQ(fs::exists(folder / "a.bin"), c.topFileArrives);
        std::vector<std::string> expected = {"planted"};
        EXPECT_EQ(FilesBelow(foreign), expected) << "written into";
    }
}

// A file found in the download's place, or a partial file under the name the download would
// resume, that is not the user's alone (another user's, or one anyone may write) may hold what
// they wrote, its CRC the expected one as four bytes make it: it is not taken as the download's.
// The file is fetched, and the one found kept beside it; the partial file starts afresh.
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
        WriteFileBytes(found, c.partial ? bytes.substr(0, 10000) : bytes);
        ASSERT_EQ(chown(found.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(found.c_str(), c.mode), 0);
        const ino_t theirs = StatOf(found).st_ino;
        auto package =
            Load(DescriptorXml(rig->HttpsUrl("inplace"), "Pkg", "setup.bin", {{"setup.bin", true, ZlibCrc(bytes)}}));
        PackageDriver driver(1);
        ASSERT_TRUE(driver.RunToEnd(*package));
        ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
        // Made anew, the file is the user's alone (a partial file gone may leave its inode number
        // to the next file made).
        const struct stat arrived = StatOf(folder / "setup.bin");
        EXPECT_EQ(arrived.st_uid, geteuid()) << "their file was taken as the download";
        EXPECT_EQ(arrived.st_mode & 07777, 0644u) << "their file was taken as the download";
        EXPECT_EQ(ReadFileBytes(folder / "setup.bin"), bytes);
        if (!c.partial) {
            EXPECT_EQ(StatOf(folder / "setup.bin.kept").st_ino, theirs) << "their file is kept beside it";
        }
    }
}

} // namespace
