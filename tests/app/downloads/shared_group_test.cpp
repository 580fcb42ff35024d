// What a download makes in a location shared with a group, against the loopback nginx: the modes of
// its folders and files whatever the umask.

#include "app/downloads/DownloadAggregate.h"
#include "app/downloads/DownloadFileAggregate.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace ZpTest;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

mode_t ModeOf(const fs::path& path)
{
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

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

} // namespace
