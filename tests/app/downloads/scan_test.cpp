// The folder scan: which files a descriptor lists and how, the CRCs beside zlib's, installer
// paths inside and outside the folder, links that must not be followed, and what a failed or
// cancelled scan leaves behind.

#include "app/downloads/DownloadDescriptor.h"
#include "app/downloads/ScanJob.h"
#include "foundation/serialization/SerializationNode.h"
#include "foundation/serialization/XMLObjectFile.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <future>
#include <thread>

namespace {

using namespace ZpTest;
using VFoundation::SerializationNode;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

class ScanTest : public testing::Test {
protected:
    void SetUp() override
    {
        TestShell().ClearRecords();
        dir = MakeScratchDir("scan");
        root = dir / "pkg";
        descriptor = dir / "out" / "Package.zarndownload";
        fs::create_directories(root);
        fs::create_directories(descriptor.parent_path());
    }
    VObjectRef<ScanJob> MakeJob(const std::string& macInstaller = "", const std::string& w64Installer = "")
    {
        VObjectRef<ScanJob> job = ScanJob::Create();
        job->SetParameters(root.string(), descriptor.string(), "https://cdn.invalid/packages/pkg", "Piano & Strings",
                           "Piano Strings", w64Installer, "", macInstaller);
        return job;
    }
    DownloadDescriptor ReadBack()
    {
        SerializationNode node("root", "", 1);
        EXPECT_TRUE(VFoundation::LoadXMLFile(descriptor.string(), &node));
        return DownloadDescriptor::Read(node);
    }
    // Path and CRC of every entry, in descriptor order.
    static std::vector<std::pair<std::string, uint32_t>> Entries(const DownloadDescriptor& d)
    {
        std::vector<std::pair<std::string, uint32_t>> out;
        for (const auto& e : d.entries)
            out.emplace_back(e.GetFilePath().Str(), e.GetCRC());
        return out;
    }
    fs::path dir, root, descriptor;
};

TEST_F(ScanTest, FilesAreListedRelativeWithZlibCrcsAndTheirSummedSize)
{
    const std::string a = "alpha\n";
    const std::string b = RandomBytes(3 * 1024 * 1024 + 17, 5); // several read blocks
    WriteFileBytes(root / "a.txt", a);
    WriteFileBytes(root / "sub" / "b.bin", b);
    auto job = MakeJob();
    ASSERT_TRUE(job->DoJob());
    EXPECT_FLOAT_EQ(job->GetProgress(), 1.0f);
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kNone);

    EXPECT_EQ(RunProgram({"xmllint", "--noout", descriptor.string()}), 0);
    const DownloadDescriptor d = ReadBack();
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"a.txt", ZlibCrc(a)}, {"sub/b.bin", ZlibCrc(b)}};
    EXPECT_EQ(Entries(d), expected);
    EXPECT_TRUE(d.hasDownloadSize);
    EXPECT_EQ(d.downloadSize, static_cast<int64_t>(a.size() + b.size()));
    EXPECT_EQ(d.webLocation, "https://cdn.invalid/packages/pkg");
    EXPECT_EQ(d.userDescription, "Piano & Strings");
    EXPECT_EQ(d.downloadFolderName, "Piano Strings");
    EXPECT_NE(ReadFileBytes(descriptor).find("count=\"2\""), std::string::npos);
    EXPECT_EQ(FilesBelow(descriptor.parent_path()), std::vector<std::string>{"Package.zarndownload"});
}

// "DS_STORE" is matched case-sensitively anywhere in the path; hidden entries are skipped and not
// entered (a descriptor listing one would be refused); linked folders are not entered, so a link
// loop ends.
TEST_F(ScanTest, WhatTheListingTakesAndSkips)
{
    for (const char* name : {"keep.txt", ".DS_Store", "sub/.hidden", "DS_STORE.txt", "DS_STORE/inside.txt",
                             "sub/x_DS_STORE_y", "._resource", "._folder/file.txt", "real/file.txt"})
        WriteFileBytes(root / name, name);
    fs::create_directory_symlink(root, root / "loop");
    fs::create_directory_symlink("real", root / "real-link");
    fs::create_symlink("self", root / "self");
    fs::create_symlink("real/file.txt", root / "file-link.txt");
    fs::create_symlink("missing.txt", root / "dangling.txt");

    auto job = MakeJob();
    ASSERT_TRUE(job->DoJob());
    std::vector<std::string> paths;
    for (const auto& [path, crc] : Entries(ReadBack()))
        paths.push_back(path);
    const std::vector<std::string> expected = {"file-link.txt", "keep.txt", "real/file.txt"};
    EXPECT_EQ(paths, expected);
}

TEST_F(ScanTest, InstallerPathsInsideAreRelativeAndOutsideAreKeptWithAWarning)
{
    WriteFileBytes(root / "sub" / "Setup.app", "installer");
    const std::string beside = dir.string() + "/pkg2/Setup.exe"; // shares the root's text as a prefix
    auto job = MakeJob((root / "sub" / "Setup.app").string(), beside);
    ASSERT_TRUE(job->DoJob());
    const DownloadDescriptor d = ReadBack();
    EXPECT_EQ(d.exePathMac, "sub/Setup.app");
    EXPECT_EQ(d.exePathW64, beside.substr(1));
    EXPECT_EQ(d.exePathW32, "");
    EXPECT_TRUE(TestShell().LogContains("Warning: the 64-bit Windows installer " + beside));
    EXPECT_FALSE(TestShell().LogContains("macOS installer"));

    EXPECT_EQ(job->MakeRelative((root.string() + "/") + "a\\b.txt"), "a/b.txt");
    EXPECT_EQ(job->MakeRelative("\\x"), "x");
}

TEST_F(ScanTest, NothingIsWrittenForAMissingOrEmptyFolderOrAMissingTargetFolder)
{
    auto job = MakeJob();
    EXPECT_FALSE(job->DoJob()) << "empty folder";
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kNoFiles);
    fs::remove(root);
    EXPECT_FALSE(job->DoJob()) << "missing folder";
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kNoFiles);
    EXPECT_FALSE(fs::exists(descriptor));

    fs::create_directories(root);
    WriteFileBytes(root / "a.txt", "a");
    VObjectRef<ScanJob> nowhere = ScanJob::Create();
    nowhere->SetParameters(root.string(), (dir / "no-such-folder" / "x.zarndownload").string(), "https://x.invalid", "",
                           "", "", "", "");
    EXPECT_FALSE(nowhere->DoJob());
    EXPECT_EQ(nowhere->GetFailure(), ScanJob::Failure::kNotSaved);
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
}

// A cancel before the save, or during the scan, leaves an existing descriptor as it was and no
// file beside it.
TEST_F(ScanTest, CancelLeavesAnExistingDescriptorIntact)
{
    WriteFileBytes(descriptor, "previous descriptor");
    for (int i = 0; i < 2000; ++i)
        WriteFileBytes(root / ("d" + std::to_string(i % 20)) / ("f" + std::to_string(i)), std::string(100, 'z'));

    auto early = MakeJob();
    early->SetCancelFlag();
    EXPECT_FALSE(early->DoJob());
    EXPECT_EQ(early->GetFailure(), ScanJob::Failure::kCancelled);

    auto job = MakeJob();
    auto run = std::async(std::launch::async, [&] { return job->DoJob(); });
    while (job->GetProgress() == 0.0f && run.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
        std::this_thread::yield();
    job->SetCancelFlag();
    EXPECT_FALSE(run.get());
    EXPECT_EQ(job->GetFailure(), ScanJob::Failure::kCancelled);
    EXPECT_LT(job->GetProgress(), 1.0f);

    EXPECT_EQ(ReadFileBytes(descriptor), "previous descriptor");
    EXPECT_EQ(FilesBelow(descriptor.parent_path()), std::vector<std::string>{"Package.zarndownload"});
}

// Set again, the parameters clear a cancel; the new descriptor replaces the old one whole.
TEST_F(ScanTest, ARescanReplacesTheDescriptor)
{
    WriteFileBytes(descriptor, "previous descriptor");
    WriteFileBytes(root / "a.txt", "a");
    auto job = MakeJob();
    job->SetCancelFlag();
    job->SetParameters(root.string(), descriptor.string(), "https://x.invalid", "", "", "", "", "");
    ASSERT_TRUE(job->DoJob());
    EXPECT_EQ(Entries(ReadBack()).size(), 1u);
    EXPECT_EQ(fs::status(descriptor).permissions() & fs::perms::others_write, fs::perms::none);
}

} // namespace
