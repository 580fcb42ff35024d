// The file downloader against nginx: partial files named by the server's file time, resume, stale
// partials, completion by the server's 416, the CRC check of files in place and of finished ones.

#include "foundation/internet/Crc32.h"
#include "foundation/internet/FileDownloader.h"
#include "foundation/internet/InPlaceRule.h"
#include "tests/foundation/internet/InternetTestSupport.h"
#include "tests/support/MadeUpUsers.h"
#include "tests/support/RowDeadline.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using namespace ZpTest;
using VInternet::CurlClient;
using VInternet::FileDownloader;
using VInternet::SString;
namespace fs = std::filesystem;

constexpr time_t kServerTime = 1700000000;
constexpr const char* kServerDate = "Tue, 14 Nov 2023 22:13:20 GMT";

std::string PartialPath(const fs::path& dest, time_t serverTime)
{
    std::tm local{};
    localtime_r(&serverTime, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return dest.string() + ".partdownload." + stamp;
}

// The partial file of a server that gives no file time: no date is made up for it.
std::string UndatedPartialPath(const fs::path& dest) { return dest.string() + ".partdownload.00000000000000"; }

// The partial file of a server that gives a strong ETag: named by the ETag, not the date.
std::string TaggedPartialPath(const fs::path& dest, const std::string& etag)
{
    return dest.string() + ".partdownload." + FileDownloader::ValidatorStamp(VFoundation::VDate(), SString(etag)).Str();
}

uint32_t CrcOf(const std::string& bytes) { return VInternet::Crc32(bytes.data(), bytes.size(), 0); }

std::vector<std::string> FolderNames(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the bytes are whole UTF-8 characters: a name cut inside a character is not.
bool IsWholeUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

std::string Repeat(const std::string& piece, size_t times)
{
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// Every byte but the unreserved ones escaped, for a value in a URL's query.
std::string QueryEscaped(const std::string& text)
{
    std::string escaped;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            escaped += hex;
        }
    }
    return escaped;
}

// How many files in the folder hold exactly these bytes, whatever their names.
size_t FilesHolding(const fs::path& dir, const std::string& bytes)
{
    size_t count = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file() && ReadFileBytes(e.path()) == bytes)
            ++count;
    return count;
}

// Makes every open of a partial file, or every write into one, fail with an errno until it goes.
class InjectedDiskFault {
public:
    InjectedDiskFault(FileDownloader::DiskFault point, int error) { FileDownloader::InjectDiskFault(point, error); }
    ~InjectedDiskFault() { FileDownloader::InjectDiskFault(FileDownloader::DiskFault::kNone, 0); }
    InjectedDiskFault(const InjectedDiskFault&) = delete;
    InjectedDiskFault& operator=(const InjectedDiskFault&) = delete;
};

mode_t CurrentUmask()
{
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

class FileDownloaderTest : public RigTest {
protected:
    void SetUp() override { dir = MakeScratchDir("download"); }
    // Serves a fresh random file under a name unique to the test and returns its bytes.
    std::string Serve(const std::string& name, size_t size, time_t mtime = kServerTime)
    {
        const std::string bytes = RandomBytes(size, static_cast<uint32_t>(std::hash<std::string>()(name)));
        rig->PutFile(name, bytes, mtime);
        return bytes;
    }
    // Downloads the served file `name` (kHeldFileSize bytes) into `dest`, writing `users` at the
    // destination while the transfer runs, as the user would: the server holds the file's last
    // bytes until it is there.
    void DownloadWhileAFileAppears(FileDownloader& d, const std::string& name, const fs::path& dest,
                                   const uint32_t* expectedCrc, const std::string& users)
    {
        constexpr size_t kHeld = 1000;
        ASSERT_TRUE(d.Start(
            rig->PyHttpsUrl("hold-end/" + std::to_string(kHeld) + "/" + name + "?until=" + QueryEscaped(dest.string())),
            dest.string(), expectedCrc))
            << d.GetErrorText();
        bool finished = false;
        for (;;) {
            ASSERT_TRUE(d.Poll(finished)) << d.GetErrorText();
            ASSERT_FALSE(finished) << "the transfer ended before the user's file was written";
            std::error_code error;
            if (!d.GetPartialPath().IsEmpty() &&
                fs::file_size(d.GetPartialPath().Str(), error) == kHeldFileSize - kHeld)
                break;
        }
        ASSERT_FALSE(fs::exists(dest));
        WriteFileBytes(dest, users);
        while (!finished)
            ASSERT_TRUE(d.Poll(finished)) << d.GetErrorText();
        ASSERT_TRUE(d.Finish(expectedCrc)) << d.GetErrorText();
    }
    // Downloads `url` into `dest` until `bytes` are on disk, then cancels, as a transfer cut off
    // leaves it (the rig's "stall" holds the rest back): the partial file's path.
    std::string InterruptAt(const std::string& url, const fs::path& dest, size_t bytes)
    {
        FileDownloader interrupted;
        if (!interrupted.Start(url + "&stall=" + std::to_string(bytes), dest.string(), nullptr)) {
            ADD_FAILURE() << "not started: " << interrupted.GetErrorText();
            return {};
        }
        bool finished = false;
        while (!finished) {
            if (!interrupted.Poll(finished)) {
                ADD_FAILURE() << "the transfer failed: " << interrupted.GetErrorText();
                break;
            }
            std::error_code error;
            const std::string partial = interrupted.GetPartialPath().Str();
            if (!partial.empty() && fs::file_size(partial, error) == bytes)
                interrupted.Cancel();
        }
        EXPECT_FALSE(interrupted.Finish(nullptr));
        return interrupted.GetPartialPath().Str();
    }
    // The GETs of the versioned file `name` after the one InterruptAt cut off.
    std::vector<AccessEntry> ResumeGets(const std::string& name)
    {
        std::vector<AccessEntry> found;
        for (const auto& e : rig->RequestsFor("/versioned/" + name))
            if (e.method == "GET" && e.uri.find("stall") == std::string::npos)
                found.push_back(e);
        return found;
    }
    static constexpr size_t kHeldFileSize = 100000;
    fs::path dir;
};

TEST_F(FileDownloaderTest, FreshDownloadIsByteIdenticalAndFollowsUmask)
{
    const std::string bytes = Serve("fresh.bin", 300000);
    const fs::path dest = dir / "new folder" / "fresh.bin";
    FileDownloader d;
    ASSERT_TRUE(d.Start(rig->HttpsUrl("fresh.bin"), dest.string(), nullptr));
    EXPECT_EQ(d.GetStatus(), CurlClient::kStatusInProgress);
    bool finished = false;
    while (!finished)
        ASSERT_TRUE(d.Poll(finished));
    // Named from the answer's own validator: a fresh download asks nothing beforehand.
    EXPECT_EQ(d.GetPartialPath().Str(), TaggedPartialPath(dest, NginxETag(kServerTime, bytes.size())));
    ASSERT_TRUE(d.Finish(nullptr)) << d.GetErrorText();

    EXPECT_EQ(d.GetStatus(), CurlClient::kStatusDone);
    EXPECT_EQ(ReadFileBytes(dest), bytes);
    EXPECT_EQ(FolderNames(dest.parent_path()), std::vector<std::string>{"fresh.bin"});
    struct stat fileInfo {
    }, folderInfo{};
    ASSERT_EQ(stat(dest.c_str(), &fileInfo), 0);
    ASSERT_EQ(stat(dest.parent_path().c_str(), &folderInfo), 0);
    EXPECT_EQ(fileInfo.st_mode & 07777, 0666 & ~CurrentUmask());
    EXPECT_EQ(folderInfo.st_mode & 07777, 0777 & ~CurrentUmask());
}

// A file already at the destination is taken as done without asking the server (the URL here
// would never answer) only where the download's own record says it is its file: the CRC matches,
// or, without one, it has the length the download arrived with. A wrong one is set aside and
// replaced; one that nothing says arrived for the download (an older version in the user's
// folder) is fetched, and kept whole beside the download as it moves in.
TEST_F(FileDownloaderTest, FileAlreadyInPlace)
{
    const std::string bytes = Serve("inplace.bin", 50000);
    const uint32_t right = CrcOf(bytes);
    const struct {
        const char* what;
        const uint32_t* crc;
        int64_t lengthInPlace;
        std::string existing;
        bool network;
        std::string keptBeside; // empty: nothing is kept beside the download
    } cases[] = {
        {"no CRC, the length it arrived with", nullptr, static_cast<int64_t>(bytes.size()), bytes, false, ""},
        {"right CRC", &right, -1, bytes, false, ""},
        {"wrong CRC", &right, -1, "stale content", true, ""},
        {"no CRC, nothing says it arrived", nullptr, -1, "an older version", true, "an older version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dest = MakeScratchDir("inplace") / "inplace.bin";
        WriteFileBytes(dest, c.existing);
        const std::string url = c.network ? rig->HttpsUrl("inplace.bin") : rig->SilentUrl("inplace.bin");
        const auto start = std::chrono::steady_clock::now();
        FileDownloader d;
        d.SetLengthInPlace(c.lengthInPlace);
        ASSERT_TRUE(RunDownload(d, url, dest.string(), c.crc)) << d.GetErrorText();
        EXPECT_EQ(d.GetStatus(), CurlClient::kStatusDone);
        EXPECT_EQ(ReadFileBytes(dest), bytes);
        if (c.network) {
            // Set aside while the right file was fetched, and gone once that one checked out.
            EXPECT_FALSE(fs::exists(d.GetSetAsidePath().Str()));
        } else {
            // A request to the silent server would wait there for the 30 s connect time-out.
            EXPECT_LT(SecondsSince(start), 5.0);
        }
        std::vector<std::string> names{"inplace.bin"};
        if (!c.keptBeside.empty()) {
            EXPECT_EQ(ReadFileBytes(dest.string() + ".kept"), c.keptBeside);
            names.push_back("inplace.bin.kept");
        }
        EXPECT_EQ(FolderNames(dest.parent_path()), names);
        if (c.crc == &right && !c.network) {
            VInternet::TransferProgress p;
            EXPECT_TRUE(d.GetProgress(p));
            EXPECT_EQ(p.finalSize, static_cast<double>(bytes.size()));
        }
    }
}

// A finished download whose CRC is wrong fails with status 3 and is not left where a finished
// file would be.
TEST_F(FileDownloaderTest, WrongCrcOfFinishedDownloadIsNotTakenAsDone)
{
    const std::string bytes = Serve("badcrc.bin", 40000);
    const fs::path dest = dir / "badcrc.bin";
    const uint32_t wrong = CrcOf(bytes) ^ 0x80000000u;
    LineSink sink;
    FileDownloader d;
    d.SetMessageSink(&sink);
    EXPECT_FALSE(RunDownload(d, rig->HttpsUrl("badcrc.bin"), dest.string(), &wrong));
    EXPECT_EQ(d.GetStatus(), CurlClient::kStatusCrcMismatch);
    EXPECT_STREQ(d.GetErrorText(), "CRC did not match");
    EXPECT_TRUE(sink.Contains("CRC did not match the expected CRC --> " + dest.string()));
    EXPECT_FALSE(fs::exists(dest));

    EXPECT_EQ(ReadFileBytes(d.GetSetAsidePath().Str()), bytes);

    // With the right CRC the next attempt puts the file in place, and the set-aside file goes.
    const uint32_t right = CrcOf(bytes);
    ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("badcrc.bin"), dest.string(), &right));
    EXPECT_EQ(ReadFileBytes(dest), bytes);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"badcrc.bin"});
}

// A file set aside for its wrong CRC goes once the destination checks out, wherever it came from:
// an earlier run (there before the folder was listed) or this download's own failed attempt; with
// the package's shared index of the folder or without one. A file that appeared in the
// destination's place while it downloaded is never overwritten unseen, nor taken for a failed
// copy: it is kept beside it under a name of its own, and the download takes the place.
TEST_F(FileDownloaderTest, SetAsideFilesGoOnceTheFileChecksOut)
{
    const std::string bytes = Serve("aside.bin", 30000);
    const uint32_t right = CrcOf(bytes), wrong = right ^ 1u;
    enum Origin { kEarlierRun, kFailedAttempt, kAppearedInPlace };
    for (const bool sharedIndex : {false, true})
        for (const Origin origin : {kEarlierRun, kFailedAttempt, kAppearedInPlace}) {
            SCOPED_TRACE(testing::Message() << "shared index " << sharedIndex << ", origin " << origin);
            const fs::path folder = MakeScratchDir("aside");
            const fs::path dest = folder / "aside.bin";
            WriteFileBytes(folder / "other.bin", "another file, listed with the folder");
            if (origin == kEarlierRun)
                WriteFileBytes(dest.string() + ".crcfailed", "set aside by an earlier run");
            FileDownloader d;
            if (sharedIndex) {
                auto index = std::make_shared<VInternet::PartialFileIndex>();
                index->PartialFilesOf((folder / "other.bin").string()); // the folder listed first
                d.SetPartialFileIndex(index);
            }
            if (origin == kFailedAttempt) {
                EXPECT_FALSE(RunDownload(d, rig->HttpsUrl("aside.bin"), dest.string(), &wrong));
                ASSERT_TRUE(fs::exists(d.GetSetAsidePath().Str()));
            }
            if (origin == kAppearedInPlace) {
                ASSERT_TRUE(d.Start(rig->HttpsUrl("aside.bin"), dest.string(), &right)) << d.GetErrorText();
                bool finished = false;
                while (!finished)
                    ASSERT_TRUE(d.Poll(finished));
                WriteFileBytes(dest, "a file that appeared in the destination's place");
                ASSERT_TRUE(d.Finish(&right)) << d.GetErrorText();
            } else {
                ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("aside.bin"), dest.string(), &right)) << d.GetErrorText();
            }
            EXPECT_EQ(ReadFileBytes(dest), bytes);
            // A file that appeared in place is nobody's failed copy: it may be the user's, and stays.
            if (origin == kAppearedInPlace)
                EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"aside.bin", "aside.bin.kept", "other.bin"}));
            else
                EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"aside.bin", "other.bin"}));
        }
}

// Transfers on one thread, two at once (polled in turn) and then one alone: each ends with its
// own result, whichever of them holds the thread's kept transfer handle; a missing file's failure
// is never taken for its neighbour's success, nor the other way round.
TEST_F(FileDownloaderTest, TransfersOnOneThreadEachEndWithTheirOwnResult)
{
    const std::string bytes = Serve("thread.bin", 200000);
    const uint32_t crc = CrcOf(bytes);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const fs::path folder = MakeScratchDir("thread");
        FileDownloader found, missing;
        ASSERT_TRUE(found.Start(rig->HttpsUrl("thread.bin"), (folder / "a.bin").string(), &crc));
        ASSERT_TRUE(missing.Start(rig->HttpsUrl("thread-missing.bin"), (folder / "b.bin").string(), &crc));
        bool foundFinished = false, missingFinished = false;
        while (!foundFinished || !missingFinished) {
            if (!foundFinished) {
                ASSERT_TRUE(found.Poll(foundFinished));
            }
            if (!missingFinished) {
                ASSERT_TRUE(missing.Poll(missingFinished));
            }
        }
        EXPECT_TRUE(found.Finish(&crc)) << found.GetErrorText();
        EXPECT_FALSE(missing.Finish(&crc));
        EXPECT_EQ(missing.GetStatus(), CurlClient::kStatusCurlError) << missing.GetErrorText();
        EXPECT_EQ(ReadFileBytes(folder / "a.bin"), bytes);
        EXPECT_FALSE(fs::exists(folder / "b.bin"));
        FileDownloader alone;
        ASSERT_TRUE(RunDownload(alone, rig->HttpsUrl("thread.bin"), (folder / "c.bin").string(), &crc));
        EXPECT_EQ(ReadFileBytes(folder / "c.bin"), bytes);
    }
}

// The CRC of a resumed download covers the bytes that were already on disk: a partial file whose
// earlier bytes went bad fails the check, a sound one passes.
TEST_F(FileDownloaderTest, ResumedDownloadIsCheckedWhole)
{
    const std::string bytes = Serve("resumecrc.bin", 80000);
    const uint32_t crc = CrcOf(bytes);
    for (const bool damaged : {true, false}) {
        const fs::path dest = MakeScratchDir("resumecrc") / "resumecrc.bin";
        std::string partial = bytes.substr(0, 30000);
        if (damaged)
            partial[1234] = static_cast<char>(partial[1234] ^ 0x20);
        WritePartialFile(PartialPath(dest, kServerTime), partial);
        FileDownloader d;
        const bool done = RunDownload(d, rig->HttpsUrl("resumecrc.bin"), dest.string(), &crc);
        EXPECT_EQ(done, !damaged) << d.GetErrorText();
        EXPECT_EQ(d.GetStatus(), damaged ? CurlClient::kStatusCrcMismatch : CurlClient::kStatusDone);
        EXPECT_EQ(fs::exists(dest), !damaged);
        if (!damaged) {
            EXPECT_EQ(ReadFileBytes(dest), bytes);
        }
    }
}

// Whether users other than the owner may search every folder from the root down to `folder`.
bool OthersMayReach(const fs::path& folder)
{
    for (fs::path at = folder;; at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return false;
        if (at == at.root_path())
            return true;
    }
}

// A partial file goes on only from the bytes its record vouches for as they read back: bytes lost
// after the record was written (a hole of zeros, as a pulled drive leaves) cut the resume back to
// the last chunk end before them; a record torn, of another partial file, others may write, or a
// link in its place vouches for nothing, and the file is fetched whole. Each completes with the
// served bytes, and its record goes with its partial file. The index never takes the record for
// a partial file, and RemoveSideFiles takes it with the partial file.
TEST_F(FileDownloaderTest, APartialFileGoesOnOnlyFromTheBytesItsRecordVouchesFor)
{
    constexpr size_t kChunk = VInternet::ResumeRecord::kChunkBytes;
    const std::string bytes = Serve("vouched.bin", 4 * kChunk);
    enum class Harm { kNone, kHole, kTorn, kOtherPartial, kOthersMayWrite, kLink };
    const struct {
        const char* what;
        Harm harm;
        size_t from; // where the resume asks from; 0: the whole file
    } cases[] = {
        {"the record as written", Harm::kNone, 2 * kChunk + 5000},
        {"a hole of zeros in the second chunk", Harm::kHole, kChunk},
        {"a record torn after its header", Harm::kTorn, 0},
        {"the record of another partial file", Harm::kOtherPartial, 0},
        {"a record others may write", Harm::kOthersMayWrite, 0},
        {"a link in the record's place", Harm::kLink, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeScratchDir("vouched");
        const fs::path dest = folder / "vouched.bin", record = folder / "vouched.bin.partdownload-sums";
        const std::string partial = TaggedPartialPath(dest, NginxETag(kServerTime, bytes.size()));
        WritePartialFile(partial, bytes.substr(0, 2 * kChunk + 5000));
        switch (c.harm) {
        case Harm::kNone: break;
        case Harm::kHole: {
            std::string holed = ReadFileBytes(partial);
            std::fill(holed.begin() + kChunk + 100, holed.begin() + kChunk + 280, '\0');
            WriteFileBytes(partial, holed);
            break;
        }
        case Harm::kTorn: {
            // Its three entries (two chunk ends and where the transfer stopped) written over.
            std::string torn = ReadFileBytes(record);
            std::fill(torn.end() - 3 * 8, torn.end(), '\xff');
            WriteFileBytes(record, torn);
            break;
        }
        case Harm::kOtherPartial: {
            // Left for the partial file of the file's earlier version, over the same bytes: its name
            // as long as this one's, so that the name itself, not where the entries begin, tells
            // the record apart.
            const fs::path other = folder / "vouched.bin.partdownload.20200101000000";
            ASSERT_EQ(other.filename().string().size(), fs::path(partial).filename().string().size());
            WritePartialFile(other, bytes.substr(0, 2 * kChunk + 5000));
            fs::remove(other);
            break;
        }
        case Harm::kOthersMayWrite: fs::permissions(record, fs::perms::others_write, fs::perm_options::add); break;
        case Harm::kLink:
            fs::rename(record, folder / "elsewhere");
            fs::create_symlink(folder / "elsewhere", record);
            break;
        }
        // Below a folder only the user may search (a private TMPDIR), nobody else can reach the
        // record to write it: it is the user's alone whatever its mode.
        size_t from = c.from;
        if (c.harm == Harm::kOthersMayWrite && !OthersMayReach(folder))
            from = 2 * kChunk + 5000;
        FileDownloader d;
        ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("vouched.bin"), dest.string())) << d.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(dest) == bytes);
        EXPECT_EQ(rig->RequestsFor("/vouched.bin").back().range,
                  from == 0 ? std::string("-") : "bytes=" + std::to_string(from) + "-");
        EXPECT_FALSE(fs::exists(fs::symlink_status(record))) << "the record outlives its partial file";
    }

    const fs::path folder = MakeScratchDir("vouched");
    const fs::path dest = folder / "vouched.bin";
    WritePartialFile(PartialPath(dest, kServerTime), bytes.substr(0, kChunk + 1));
    VInternet::PartialFileIndex index;
    EXPECT_EQ(index.PartialFilesOf(SString(dest.string())),
              std::vector<SString>{SString(PartialPath(dest, kServerTime))});
    FileDownloader d;
    EXPECT_TRUE(d.RemoveSideFiles(SString(dest.string()), FileDownloader::SideFiles::kAlsoLeftBefore));
    EXPECT_TRUE(FolderNames(folder).empty()) << testing::PrintToString(FolderNames(folder));
}

// A partial file left by a version that kept no record beside it: where a CRC checks the file at
// its end, it goes on from its length, as that version did; bytes it lost (a hole of zeros at its
// end, as a pulled drive leaves) fail the check, the copy is set aside, and the next attempt
// fetches the file whole and completes. Without a CRC nothing vouches for its bytes: it is fetched
// whole. Each leaves the file alone in its folder.
TEST_F(FileDownloaderTest, APartialFileWithoutARecordGoesOnFromItsLengthWhereACrcChecksIt)
{
    constexpr size_t kChunk = VInternet::ResumeRecord::kChunkBytes;
    constexpr size_t kHeld = 3 * kChunk + 7000;
    const std::string resumed = "bytes=" + std::to_string(kHeld) + "-";
    const struct {
        const char* what;
        const char* file;
        bool checked;
        bool holed;
        std::vector<std::string> ranges; // of the attempts' GETs
    } cases[] = {
        {"with a CRC", "unrecorded-crc.bin", true, false, {resumed}},
        {"with a CRC, a hole at its end", "unrecorded-hole.bin", true, true, {resumed, "-"}},
        {"without a CRC", "unrecorded-bare.bin", false, false, {"-"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = Serve(c.file, 5 * kChunk);
        const uint32_t crc = CrcOf(bytes);
        const fs::path folder = MakeScratchDir("unrecorded"), dest = folder / c.file;
        std::string held = bytes.substr(0, kHeld);
        if (c.holed)
            std::fill(held.end() - 3000, held.end(), '\0');
        WriteFileBytes(TaggedPartialPath(dest, NginxETag(kServerTime, bytes.size())), held);
        FileDownloader d;
        bool done = RunDownload(d, rig->HttpsUrl(c.file), dest.string(), c.checked ? &crc : nullptr);
        if (c.holed) {
            EXPECT_FALSE(done);
            EXPECT_EQ(d.GetStatus(), CurlClient::kStatusCrcMismatch);
            done = RunDownload(d, rig->HttpsUrl(c.file), dest.string(), &crc);
        }
        EXPECT_TRUE(done) << d.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(dest) == bytes);
        EXPECT_EQ(FolderNames(folder), std::vector<std::string>{c.file});
        for (const std::string& range : c.ranges)
            EXPECT_TRUE(rig->WaitForRequest(
                "/" + std::string(c.file), [&](const AccessEntry& e) { return e.method == "GET" && e.range == range; }))
                << "no GET of " << range;
        std::vector<std::string> ranges;
        for (const AccessEntry& e : rig->RequestsFor("/" + std::string(c.file)))
            if (e.method == "GET")
                ranges.push_back(e.range);
        EXPECT_EQ(ranges, c.ranges);
    }
}

// Stale partial files are this destination's own: other files whose names merely contain
// ".partdownload", because the destination's name or its folder's does, stay where they are.
TEST_F(FileDownloaderTest, StaleCleanupDeletesOnlyThisDestinationsPartials)
{
    const std::string bytes = Serve("marker.bin", 20000);
    const struct {
        const char* what;
        const char* dest; // below the case's folder
        std::vector<const char*> others;
    } cases[] = {
        {"marker in the name",
         "take.partdownload.zip",
         {"take.partdownload.zip.crcfailed", "take.partdownload-notes.txt", "take.partdownload"}},
        {"marker in the folder",
         "x.partdownload/a.bin",
         {"x.partdownload.txt", "x.partdownload.bin.partdownload.20200101000000"}},
    };
    for (const auto& c : cases) {
        const fs::path folder = MakeScratchDir("marker");
        const fs::path dest = folder / c.dest;
        for (const char* other : c.others)
            WriteFileBytes(folder / other, other);
        const std::string stale = PartialPath(dest, kServerTime - 3600);
        WriteFileBytes(stale, "from an older server file");
        FileDownloader d;
        ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("marker.bin"), dest.string())) << c.what << ": " << d.GetErrorText();
        EXPECT_EQ(ReadFileBytes(dest), bytes) << c.what;
        EXPECT_FALSE(fs::exists(stale)) << c.what;
        for (const char* other : c.others)
            EXPECT_EQ(ReadFileBytes(folder / other), other) << c.what << ": " << other;
    }
}

// What a partial file left by an earlier attempt leads to.
TEST_F(FileDownloaderTest, PartialFileFromEarlierAttempt)
{
    const size_t size = 100000;
    const struct {
        const char* name;
        size_t keep;        // bytes of the real file in the partial file
        std::string extra;  // bytes after them
        time_t partialTime; // server time in the partial file's name
        std::string range;  // its Range header
        int status;         // its answer's
    } cases[] = {
        {"short1.bin", size - 1, "", kServerTime, "bytes=99999-", 206},
        {"half.bin", size / 2, "", kServerTime, "bytes=50000-", 206},
        // Its end proven by the server, not taken on the size query's word.
        {"complete.bin", size, "", kServerTime, "bytes=100000-", 416},
        {"longer.bin", size, "garbage", kServerTime, "-", 200},
        {"stale.bin", size / 2, "", kServerTime - 3600, "-", 200},
    };
    for (const auto& c : cases) {
        const std::string bytes = Serve(c.name, size);
        const fs::path dest = dir / c.name;
        WritePartialFile(PartialPath(dest, c.partialTime), bytes.substr(0, c.keep) + c.extra);
        // Checked against the CRC: resumed, rewritten and restarted files all hold the right bytes.
        const uint32_t crc = CrcOf(bytes);
        FileDownloader d;
        ASSERT_TRUE(d.Start(rig->HttpsUrl(c.name), dest.string(), &crc)) << c.name;
        EXPECT_EQ(d.GetStatus(), CurlClient::kStatusInProgress) << c.name;
        bool finished = false;
        while (!finished)
            ASSERT_TRUE(d.Poll(finished));
        ASSERT_TRUE(d.Finish(&crc)) << c.name << ": " << d.GetErrorText();
        EXPECT_EQ(d.GetStatus(), CurlClient::kStatusDone) << c.name;
        EXPECT_EQ(ReadFileBytes(dest), bytes) << c.name;
        EXPECT_EQ(FolderNames(dir).size(), static_cast<size_t>(&c - cases + 1)) << "partial left for " << c.name;

        VInternet::TransferProgress p;
        d.GetProgress(p);
        EXPECT_EQ(p.totalBytes, static_cast<double>(size)) << c.name;
        EXPECT_EQ(p.downloadedBytes, static_cast<double>(size)) << c.name;

        std::vector<AccessEntry> gets;
        rig->WaitForRequest("/" + std::string(c.name), [](const AccessEntry& e) { return e.method == "GET"; });
        for (const auto& e : rig->RequestsFor("/" + std::string(c.name)))
            if (e.method == "GET")
                gets.push_back(e);
        ASSERT_EQ(gets.size(), 1u) << c.name;
        EXPECT_EQ(gets[0].range, c.range) << c.name;
        // A resume asks for the rest only of the file it began: one changed since is sent whole.
        EXPECT_EQ(gets[0].ifRange, c.range == "-" ? "-" : kServerDate) << c.name;
        EXPECT_EQ(gets[0].status, c.status) << c.name;
        if (c.status != 416) {
            EXPECT_EQ(gets[0].sent, size - (c.range == "-" ? 0 : c.keep)) << c.name;
        }
    }
}

// An answer without a body is the file where the file is known to be empty: its CRC is 0, or,
// without one, the size query and the answer both say 0 bytes. Any other empty answer fails with
// its reason and leaves nothing that could be taken for the file.
TEST_F(FileDownloaderTest, AnEmptyAnswerIsAFileOnlyWhereTheFileIsKnownToBeEmpty)
{
    const uint32_t zero = 0, ofBytes = CrcOf("bytes");
    Serve("grown.bin", 2000);
    const struct {
        const char* what;
        std::string url;
        const uint32_t* crc;
        std::string partial; // left by an earlier version of the file; empty: none
        bool done;
    } cases[] = {
        {"a CRC of 0", rig->HttpsUrl("empty.bin"), &zero, "", true},
        {"no CRC, a size query of 0", rig->HttpsUrl("empty.bin"), nullptr, "", true},
        {"a partial file of a longer version, a CRC of 0", rig->HttpsUrl("empty.bin"), &zero, "longer", true},
        {"a CRC of some bytes", rig->HttpsUrl("empty.bin"), &ofBytes, "", false},
        {"no CRC, a size query of 2000 bytes", rig->PyHttpsUrl("versioned/grown.bin?after-head=empty.bin"), nullptr, "",
         false},
        {"no CRC, neither says a length", rig->PyHttpsUrl("no-length/0"), nullptr, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeScratchDir("empty");
        const fs::path dest = folder / "empty.bin";
        if (!c.partial.empty())
            WritePartialFile(TaggedPartialPath(dest, NginxETag(kServerTime, c.partial.size())), c.partial);
        LineSink sink;
        FileDownloader d;
        d.SetMessageSink(&sink);
        EXPECT_EQ(RunDownload(d, c.url, dest.string(), c.crc), c.done) << d.GetErrorText();
        if (c.done) {
            EXPECT_EQ(d.GetStatus(), CurlClient::kStatusDone);
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"empty.bin"});
            EXPECT_EQ(ReadFileBytes(dest), "");
        } else {
            EXPECT_EQ(d.GetStatus(), CurlClient::kStatusQueryOrEmpty);
            EXPECT_STREQ(d.GetErrorText(), "The server sent no bytes, and the file is not known to be empty");
            EXPECT_TRUE(sink.Contains("Data downloaded was zero length"));
            EXPECT_TRUE(FolderNames(folder).empty());
        }
    }
}

// A server that answers a range request with the whole file (it ignores ranges, or the file
// changed since): the answer is the file from its first byte, so it is written over the partial
// bytes, never after them, in the same run.
TEST_F(FileDownloaderTest, ServerIgnoringRangeStartsOver)
{
    const std::string bytes = Serve("norange.bin", 60000);
    const fs::path dest = dir / "norange.bin";
    WritePartialFile(PartialPath(dest, kServerTime), std::string(1000, 'o'));
    FileDownloader d;
    ASSERT_TRUE(RunDownload(d, rig->PyHttpsUrl("ignore-range/norange.bin"), dest.string())) << d.GetErrorText();
    EXPECT_EQ(ReadFileBytes(dest), bytes);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"norange.bin"});
    VInternet::TransferProgress p;
    d.GetProgress(p);
    EXPECT_EQ(p.downloadedBytes, static_cast<double>(bytes.size()));
    EXPECT_EQ(p.totalBytes, static_cast<double>(bytes.size()));
    const auto log = rig->RequestsFor("/ignore-range/norange.bin");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back().range, "bytes=1000-");
}

// A range answer is joined to the partial file only when it is the rest asked for: a 206 from
// another start, naming another length, ending short of the file's end (or past any file's), or
// carrying none of its bytes or fewer than it names, and an answer that is neither a 206 nor a
// 200, fails the attempt in words and the partial file starts over, so that the next attempt
// fetches the file whole; a 206 to a request that asked for no range is never saved as the file
// unless it is the whole file (AWholeFileInA206IsTheFile).
TEST_F(FileDownloaderTest, ARangeAnswerIsJoinedOnlyWhenItIsTheRestAskedFor)
{
    constexpr size_t kSize = 100000, kOnDisk = 50000;
    const struct {
        const char* what;
        const char* query;
        bool resumed; // a partial file is there to resume
    } cases[] = {
        {"a 206 from an earlier start", "shift=1000", true},
        {"a 206 naming another length", "total=101000", true},
        {"a 206 ending short of the end", "short=1000", true},
        {"a 206 ending short, naming no length", "short=1000&total=*", true},
        {"a 206 without a body", "empty=1", true},
        {"a 206 without a length, closed short of its range", "cut=1000", true},
        {"a 206 to a request without Range", "unasked=1000", false},
        {"a 206 from byte 0 to a request without Range, short of the end", "unasked=0&short=1000", false},
        {"a 204 to the range asked for", "status=204", true},
        {"a 203 with the whole file to the range asked for", "status=203", true},
        {"a 206 whose range runs past any file's end", "range=bytes%2050000-9223372036854775807/*", true},
        {"a 206 whose range runs past any file's end, the size unknown, closed after 10 bytes",
         "head=nolength&range=bytes%2050000-9223372036854775807/*&cut=49990", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "oddrange-" + std::to_string(&c - cases) + ".bin";
        const std::string bytes = Serve(name, kSize);
        const fs::path folder = MakeScratchDir("oddrange");
        const fs::path dest = folder / name;
        const std::string partial = PartialPath(dest, kServerTime);
        if (c.resumed)
            WritePartialFile(partial, bytes.substr(0, kOnDisk));
        const std::string url = rig->PyHttpsUrl("odd-range/" + name + "?" + c.query);
        LineSink sink;
        FileDownloader d;
        d.SetMessageSink(&sink);
        EXPECT_FALSE(RunDownload(d, url, dest.string())) << "taken as done";
        EXPECT_EQ(d.GetStatus(), CurlClient::kStatusReceiveError);
        EXPECT_EQ(std::string(d.GetErrorText()).rfind("The server sent other bytes than those asked for", 0), 0u)
            << d.GetErrorText();
        EXPECT_TRUE(sink.Contains("other bytes than those asked for"));
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(partial)) << "left to be resumed again";
        // Nothing left to resume: the next attempt asks for the whole file, which comes with a 200.
        const bool again = RunDownload(d, url, dest.string());
        if (c.resumed) {
            EXPECT_TRUE(again) << d.GetErrorText();
            EXPECT_TRUE(ReadFileBytes(dest) == bytes);
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{name});
        } else {
            EXPECT_FALSE(again);
            EXPECT_TRUE(FolderNames(folder).empty());
        }
    }
}

// Asked for the whole file, a server may answer with a 206 that covers it ("bytes 0-65535/65536"):
// that is the file, saved as a 200 would be; closed short of the length it names, it is not.
TEST_F(FileDownloaderTest, AWholeFileInA206IsTheFile)
{
    const std::string bytes = Serve("whole206.bin", 65536);
    const struct {
        const char* what;
        const char* query;
        bool done;
    } cases[] = {
        {"the whole file", "unasked=0", true},
        {"the whole file named, the answer closed short without a length", "unasked=0&cut=1000", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeScratchDir("whole206");
        const fs::path dest = folder / "whole206.bin";
        FileDownloader d;
        ASSERT_EQ(RunDownload(d, rig->PyHttpsUrl(std::string("odd-range/whole206.bin?") + c.query), dest.string()),
                  c.done)
            << d.GetErrorText();
        if (c.done)
            EXPECT_TRUE(ReadFileBytes(dest) == bytes);
        else
            EXPECT_FALSE(fs::exists(dest));
        EXPECT_TRUE(rig->WaitForRequest("/odd-range/whole206.bin", [&](const AccessEntry& e) {
            return e.status == 206 && e.range == "-" && e.uri.find(c.query) != std::string::npos;
        }));
    }
}

// A partial file that holds the whole file (its download was ended right after the last byte
// was written) while the size query gives no length: the rest asked for lies past the file's
// end, and the 416 that says the file's length completes it, its CRC checked where one is
// expected, and no error text left on it. A 416 naming another length than the partial file's,
// or than the size query's, starts the file over; so does a bare 416 where the size query was
// refused and no CRC will check the result.
TEST_F(FileDownloaderTest, APartialFileFoundWholeByA416Completes)
{
    constexpr size_t kSize = 60000;
    const std::string bytes = Serve("whole416.bin", kSize);
    const uint32_t right = CrcOf(bytes), wrong = right ^ 1u;
    const struct {
        const char* what;
        std::string onDisk;
        const uint32_t* crc;
        int status;        // of the first run
        const char* query; // of the server
    } cases[] = {
        {"whole, no CRC", bytes, nullptr, CurlClient::kStatusDone, "head=nolength"},
        {"whole, right CRC", bytes, &right, CurlClient::kStatusDone, "head=nolength"},
        {"whole, wrong CRC", bytes, &wrong, CurlClient::kStatusCrcMismatch, "head=nolength"},
        {"longer than the file", bytes + "garbage", nullptr, CurlClient::kStatusReceiveError, "head=nolength"},
        {"half, the 416 naming the half the size query contradicts", bytes.substr(0, kSize / 2), nullptr,
         CurlClient::kStatusReceiveError, "status=416&total=30000"},
        // Nothing says which version the partial file is of: not the refused query, not the 416.
        {"another version of the same length, a bare 416 after a refused size query, no CRC", RandomBytes(kSize, 416),
         nullptr, CurlClient::kStatusReceiveError, "head=405"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeScratchDir("whole416");
        const fs::path dest = folder / "whole416.bin";
        const std::string partial = PartialPath(dest, kServerTime);
        WritePartialFile(partial, c.onDisk);
        const std::string uri =
            "/odd-range/whole416.bin?" + std::string(c.query) + "&row=" + std::to_string(&c - cases);
        const std::string url = rig->PyHttpsUrl(uri.substr(1));
        FileDownloader d;
        const bool done = RunDownload(d, url, dest.string(), c.crc);
        EXPECT_EQ(d.GetStatus(), c.status) << d.GetErrorText();
        EXPECT_EQ(done, c.status == CurlClient::kStatusDone);
        const std::string range = "bytes=" + std::to_string(c.onDisk.size()) + "-";
        EXPECT_TRUE(rig->WaitForRequest("/odd-range/whole416.bin", [&](const AccessEntry& e) {
            return e.uri == uri && e.method == "GET" && e.range == range && e.status == 416;
        }));
        if (done) {
            EXPECT_TRUE(ReadFileBytes(dest) == bytes);
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"whole416.bin"});
            EXPECT_STREQ(d.GetErrorText(), "") << "a success that still says what failed";
            VInternet::TransferProgress p;
            d.GetProgress(p);
            EXPECT_EQ(p.downloadedBytes, static_cast<double>(kSize));
            continue;
        }
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(partial)) << "the same 416 would come again";
        if (c.crc)
            continue;
        EXPECT_EQ(std::string(d.GetErrorText()).rfind("The server has no bytes past the partial file", 0), 0u)
            << d.GetErrorText();
        ASSERT_TRUE(RunDownload(d, url, dest.string(), c.crc)) << d.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(dest) == bytes);
    }
}

// A resume whose GET the server refuses with an HTTP error (an expired link, a file gone) is no
// answer about the partial file: it stays for the next attempt, and the error is the server's.
TEST_F(FileDownloaderTest, AResumeRefusedWithAnHttpErrorKeepsThePartialFile)
{
    constexpr size_t kSize = 100000, kOnDisk = 50000;
    for (const int code : {403, 404}) {
        SCOPED_TRACE(code);
        const std::string name = "refused-" + std::to_string(code) + ".bin";
        const std::string bytes = Serve(name, kSize);
        const fs::path dest = dir / name;
        const std::string partial = PartialPath(dest, kServerTime);
        WritePartialFile(partial, bytes.substr(0, kOnDisk));
        FileDownloader d;
        EXPECT_FALSE(
            RunDownload(d, rig->PyHttpsUrl("odd-range/" + name + "?status=" + std::to_string(code)), dest.string()));
        EXPECT_EQ(d.GetStatus(), CurlClient::kStatusCurlError);
        EXPECT_EQ(std::string(d.GetErrorText()), "The requested URL returned error: " + std::to_string(code));
        EXPECT_TRUE(ReadFileBytes(partial) == bytes.substr(0, kOnDisk)) << "the partial file went";
        EXPECT_FALSE(fs::exists(dest));
    }
}

// The server's file changed between the size query and the resume's GET, and the server ignores
// If-Range: its 206 is the rest of the new version, from the partial file's end to the new end.
// Its length is not the one the query gave, so it is never joined to the old version's bytes;
// the next attempt fetches the new version whole.
TEST_F(FileDownloaderTest, AFileChangedBetweenTheSizeQueryAndTheGetIsNotSpliced)
{
    const std::string before = Serve("changed.bin", 100000);
    const std::string after = Serve("changed-new.bin", 120000);
    const fs::path dest = dir / "changed.bin";
    const std::string partial = PartialPath(dest, kServerTime);
    WritePartialFile(partial, before.substr(0, 50000));
    const std::string url = rig->PyHttpsUrl("odd-range/changed.bin?after-head=changed-new.bin");
    FileDownloader d;
    EXPECT_FALSE(RunDownload(d, url, dest.string())) << "two versions spliced";
    EXPECT_EQ(d.GetStatus(), CurlClient::kStatusReceiveError);
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(partial));
    ASSERT_TRUE(RunDownload(d, url, dest.string())) << d.GetErrorText();
    EXPECT_TRUE(ReadFileBytes(dest) == after);
}

// A resume from a server whose size query names no length: the progress counts the whole file
// (the partial file's bytes and the answer's), never more bytes done than its total.
TEST_F(FileDownloaderTest, AResumeWithoutAKnownSizeCountsTheWholeFile)
{
    constexpr size_t kSize = 100000, kOnDisk = 50000;
    const std::string bytes = Serve("progress.bin", kSize);
    const fs::path dest = dir / "progress.bin";
    WritePartialFile(PartialPath(dest, kServerTime), bytes.substr(0, kOnDisk));
    FileDownloader d;
    ASSERT_TRUE(d.Start(rig->PyHttpsUrl("odd-range/progress.bin?head=nolength"), dest.string(), nullptr))
        << d.GetErrorText();
    VInternet::TransferProgress p;
    bool finished = false;
    while (!finished) {
        ASSERT_TRUE(d.Poll(finished));
        if (d.GetProgress(p)) {
            EXPECT_LE(p.downloadedBytes, p.totalBytes);
            EXPECT_LE(p.percent, 100.0);
        }
    }
    ASSERT_TRUE(d.Finish(nullptr)) << d.GetErrorText();
    EXPECT_TRUE(ReadFileBytes(dest) == bytes);
    ASSERT_TRUE(d.GetProgress(p));
    EXPECT_EQ(p.totalBytes, static_cast<double>(kSize));
    EXPECT_EQ(p.downloadedBytes, static_cast<double>(kSize));
    EXPECT_LE(p.percent, 100.0);
}

// A server that refuses the size query a resume sends first (403 from a URL signed for GET alone,
// 405 from a server without HEAD, its connection closed unanswered by a hardened one) still
// serves the file: the download goes on without the query, the GET's own answer says the file's
// size and version, and the partial file is resumed when that answer is the rest of its version;
// the rest of another version is never joined to it, and the file is fetched whole.
TEST_F(FileDownloaderTest, AServerThatRefusesTheSizeQueryStillFinishesAResume)
{
    constexpr size_t kSize = 100000, kOnDisk = 50000;
    const struct {
        const char* what;
        const char* validators;
        const char* head;
        bool changed; // the server's file is another version by the resume
    } cases[] = {
        {"403, a date", "etag=none&date=1", "403", false},
        {"403, a strong ETag", "etag=strong&date=1", "403", false},
        {"405, a date", "etag=none&date=1", "405", false},
        {"405, a strong ETag", "etag=strong&date=1", "405", false},
        {"403, a date, the file changed since", "etag=none&date=1", "403", true},
        {"405, a strong ETag, the file changed since", "etag=strong&date=1", "405", true},
        // Nothing names the partial file's version: it is never resumed without a CRC to check it.
        {"405, no validator, the file changed since", "etag=none&date=0", "405", true},
        {"dropped, a date", "etag=none&date=1", "drop", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "refused-head-" + std::to_string(&c - cases) + ".bin";
        const std::string bytes = Serve(name, kSize);
        const fs::path dest = dir / name;
        const std::string url = rig->PyHttpsUrl("versioned/" + name + "?" + c.validators);

        // Interrupted half-way, as a transfer that was cut off leaves it.
        const std::string partial = InterruptAt(url, dest, kOnDisk);
        ASSERT_TRUE(ReadFileBytes(partial) == bytes.substr(0, kOnDisk));
        std::string current = bytes;
        if (c.changed) {
            current = RandomBytes(kSize, 2000 + static_cast<uint32_t>(&c - cases));
            rig->PutFile(name, current, kServerTime + 3600);
        }

        FileDownloader resumed;
        bool done = false;
        for (int attempt = 0; attempt < 3 && !done; ++attempt)
            done = RunDownload(resumed, url + "&head=" + c.head, dest.string());
        ASSERT_TRUE(done) << resumed.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(dest) == current) << "done with other bytes";
        for (const auto& left : FolderNames(dir))
            EXPECT_NE(left.rfind(name + ".", 0), 0u) << "left: " << left;
        // Resumed, the rest only fetched; or, for another version, the file fetched whole.
        ASSERT_TRUE(rig->WaitForRequest("/versioned/" + name, [&](const AccessEntry& e) {
            return e.method == "GET" && e.uri.find("stall") == std::string::npos &&
                   e.range == (c.changed ? "-" : "bytes=50000-");
        }));
        const AccessEntry last = ResumeGets(name).back();
        EXPECT_EQ(last.range, c.changed ? "-" : "bytes=" + std::to_string(kOnDisk) + "-");
        EXPECT_EQ(last.status, c.changed ? 200 : 206);
        EXPECT_EQ(last.sent, c.changed ? kSize : kSize - kOnDisk);
    }
}

// Renames a prepared file over the first file made in a folder whose name starts with a prefix,
// the moment it is made: a watcher thread woken by the folder's creation event.
class PlantOnCreation {
public:
    PlantOnCreation(const fs::path& folder, std::string prefix, fs::path planted)
        : m_folder(folder),
          m_prefix(std::move(prefix)),
          m_planted(std::move(planted))
    {
        m_inotify = inotify_init1(IN_CLOEXEC);
        if (m_inotify < 0 || inotify_add_watch(m_inotify, folder.c_str(), IN_CREATE) < 0 || pipe(m_stop) != 0)
            throw std::runtime_error("cannot watch " + folder.string());
        m_thread = std::thread([this] { Watch(); });
    }
    ~PlantOnCreation()
    {
        const char stop = 0;
        (void)!write(m_stop[1], &stop, 1);
        m_thread.join();
        close(m_stop[0]);
        close(m_stop[1]);
        close(m_inotify);
    }
    PlantOnCreation(const PlantOnCreation&) = delete;
    PlantOnCreation& operator=(const PlantOnCreation&) = delete;

    bool Planted() const { return m_done.load(); }

private:
    void Watch()
    {
        alignas(inotify_event) char buffer[4096];
        while (!m_done.load()) {
            pollfd fds[2] = {{m_inotify, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN))
                return;
            const ssize_t length = read(m_inotify, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || std::string(event->name).rfind(m_prefix, 0) != 0)
                    continue;
                std::rename(m_planted.c_str(), (m_folder / event->name).c_str());
                m_done.store(true);
                break;
            }
        }
    }

    fs::path m_folder;
    std::string m_prefix;
    fs::path m_planted;
    int m_inotify = -1;
    int m_stop[2] = {-1, -1};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// Another file renamed over the partial file the moment a download makes it, before the download
// has checked what it opened: the file it made has lost its name and the attempt fails, yet it is
// this download's file from its making on, so the next attempt sets aside the file found under
// its name and starts over instead of asking for the rest after another file's bytes. Many
// rounds: the rename lands before the check in some, after it in others.
TEST_F(FileDownloaderTest, AFileRenamedOverANewPartialFileIsNeverResumed)
{
    const std::string bytes = Serve("renamed.bin", 20000);
    const std::string plantedBytes = "another file, renamed over the partial one";
    const std::string url = rig->HttpsUrl("renamed.bin");
    int lostAtTheOpen = 0;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        const fs::path folder = MakeScratchDir("renamed");
        const fs::path dest = folder / "renamed.bin";
        WriteFileBytes(folder / "planted", plantedBytes);
        LineSink sink;
        FileDownloader d;
        d.SetMessageSink(&sink);
        bool done = false;
        {
            PlantOnCreation watcher(folder, "renamed.bin.partdownload.", folder / "planted");
            for (int attempt = 0; attempt < 2 && !done; ++attempt)
                done = RunDownload(d, url, dest.string());
        }
        if (sink.Contains("Could not open file to download to"))
            ++lostAtTheOpen;
        if (done) {
            ASSERT_TRUE(ReadFileBytes(dest) == bytes) << "done with other bytes";
        } else {
            EXPECT_FALSE(fs::exists(dest));
        }
    }
    // Not a condition of the row, only what it met.
    RecordProperty("rounds_lost_at_the_open", lostAtTheOpen);
}

// A server that announces no length, no file time and no ETag: nothing tells whether a partial
// file is of the version served now, so without a CRC to check the result it is not resumed but
// started over; with one it is resumed without a total (not the unsigned -1), and the whole-file
// answer is written from its first byte.
TEST_F(FileDownloaderTest, UnknownServerSize)
{
    const std::string url = rig->PyHttpsUrl("no-length/5000");
    std::string bytes(5000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i & 0xFF);
    const uint32_t crc = CrcOf(bytes);
    for (const bool checked : {false, true}) {
        SCOPED_TRACE(checked ? "with a CRC" : "without a CRC");
        const fs::path dest = MakeScratchDir("nolength") / "nolength.bin";
        WritePartialFile(UndatedPartialPath(dest), bytes.substr(0, 1000));
        const uint32_t* expected = checked ? &crc : nullptr;
        FileDownloader d;
        ASSERT_TRUE(d.Start(url, dest.string(), expected)) << d.GetErrorText();
        VInternet::TransferProgress p;
        d.GetProgress(p);
        EXPECT_EQ(p.totalBytes, 0.0);
        EXPECT_EQ(p.resumeOffset, checked ? 1000.0 : 0.0);
        bool finished = false;
        while (!finished)
            ASSERT_TRUE(d.Poll(finished));
        ASSERT_TRUE(d.Finish(expected)) << d.GetErrorText();
        EXPECT_EQ(ReadFileBytes(dest), bytes);
    }
}

// A resume asks for the rest of the version whose first bytes are on disk, and of no other: the
// partial file keeps the server's strong ETag and the resume names it in If-Range, or the date
// where the server gives no strong ETag; where it gives neither (a weak ETag does not count),
// the file starts over. Paused at 68,000 of 200,000 bytes, the server's file replaced, resumed.
TEST_F(FileDownloaderTest, AResumeNeverSplicesTwoVersions)
{
    const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
    enum Change { kUnchanged, kSameDate, kNewDate };
    const struct {
        const char* what;
        const char* validators; // what the server gives
        Change change;
        const char* ifRange; // of the resume; null: the file starts over
    } cases[] = {
        {"strong ETag, unchanged", "etag=strong&date=1", kUnchanged, "\""},
        {"date only, unchanged", "etag=none&date=1", kUnchanged, kServerDate},
        {"no validator", "etag=none&date=0", kSameDate, nullptr},
        {"no validator, unchanged", "etag=none&date=0", kUnchanged, nullptr},
        {"same date, new ETag", "etag=strong&date=1", kSameDate, nullptr},
        {"weak ETag only", "etag=weak&date=0", kSameDate, nullptr},
        {"weak ETag and a date, unchanged", "etag=weak&date=1", kUnchanged, kServerDate},
        {"new date", "etag=none&date=1", kNewDate, nullptr},
        {"new date, new ETag", "etag=strong&date=1", kNewDate, nullptr},
    };
    constexpr size_t kSize = 200000, kPausedAt = 68000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "versions-" + std::to_string(&c - cases) + ".bin";
        const std::string first = Serve(name, kSize);
        const fs::path dest = dir / name;
        const std::string url = rig->PyHttpsUrl("versioned/" + name + "?" + c.validators);

        InterruptAt(url, dest, kPausedAt);

        std::string current = first;
        if (c.change != kUnchanged) {
            current = RandomBytes(kSize, 1000 + static_cast<uint32_t>(&c - cases));
            rig->PutFile(name, current, c.change == kNewDate ? kServerTime + 3600 : kServerTime);
        }
        FileDownloader resumed;
        ASSERT_TRUE(RunDownload(resumed, url, dest.string())) << resumed.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(dest) == current) << "two versions spliced";
        for (const auto& left : FolderNames(dir))
            EXPECT_NE(left.rfind(name + ".", 0), 0u) << "left: " << left;

        ASSERT_TRUE(rig->WaitForRequest("/versioned/" + name, [](const AccessEntry& e) {
            return e.method == "GET" && e.uri.find("stall") == std::string::npos;
        }));
        const AccessEntry last = ResumeGets(name).back();
        if (c.ifRange) {
            EXPECT_EQ(last.range, "bytes=" + std::to_string(kPausedAt) + "-");
            EXPECT_EQ(last.ifRange.rfind(c.ifRange, 0), 0u) << last.ifRange;
            EXPECT_EQ(last.status, 206);
        } else {
            EXPECT_EQ(last.status, 200);
            EXPECT_EQ(last.sent, kSize);
        }
    }
}

// A partial file named by the date alone, as every partial file once was, while the server gives
// a strong ETag: which version its bytes are of is unknown, so without a CRC to check the result
// the file starts over (with one it resumes: ResumedDownloadIsCheckedWhole).
TEST_F(FileDownloaderTest, APartialFileNamedByItsDateAloneStartsOverWithoutACrc)
{
    const std::string bytes = Serve("dateonly.bin", 50000);
    const fs::path dest = dir / "dateonly.bin";
    WritePartialFile(PartialPath(dest, kServerTime), std::string(20000, 'o')); // another version's bytes
    FileDownloader d;
    ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("dateonly.bin"), dest.string())) << d.GetErrorText();
    EXPECT_TRUE(ReadFileBytes(dest) == bytes);
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"dateonly.bin"});
    ASSERT_TRUE(rig->WaitForRequest("/dateonly.bin", [](const AccessEntry& e) { return e.method == "GET"; }));
    for (const auto& e : rig->RequestsFor("/dateonly.bin"))
        EXPECT_EQ(e.range, "-") << e.method;
}

TEST_F(FileDownloaderTest, FailedQueryLeavesPartialAlone)
{
    const fs::path dest = dir / "gone.bin";
    const std::string partial = PartialPath(dest, kServerTime);
    WritePartialFile(partial, "some bytes");
    LineSink sink;
    FileDownloader d;
    d.SetMessageSink(&sink);
    EXPECT_FALSE(RunDownload(d, rig->HttpsUrl("gone.bin"), dest.string()));
    EXPECT_EQ(d.GetStatus(), CurlClient::kStatusCurlError);
    EXPECT_TRUE(sink.Contains("Failed to get server size/date to compare"));
    EXPECT_EQ(ReadFileBytes(partial), "some bytes");
}

// A name too long for its partial file beside it (".partdownload." and the time add 28 bytes to
// the 255 a name may have) still downloads: its partial file takes a shorter name, cut between
// characters, which a later attempt finds again and resumes.
TEST_F(FileDownloaderTest, NamesUpToTheLimitDownloadAndResume)
{
    const std::string bytes = Serve("longname.bin", 40000);
    const std::string twoBytes = "\xC3\xA9", threeBytes = "\xE2\x82\xAC", fourBytes = "\xF0\x9F\x98\x80";
    const struct {
        const char* what;
        std::string name;
    } cases[] = {
        {"227 bytes", std::string(223, 'a') + ".bin"},
        {"228 bytes", std::string(224, 'b') + ".bin"},
        {"229 bytes", std::string(225, 'c') + ".bin"},
        {"255 bytes", std::string(251, 'd') + ".bin"},
        {"255 bytes alike but the last", std::string(251, 'd') + ".bim"},
        {"2-byte characters to the limit", Repeat(twoBytes, 127) + "x"},
        {"3-byte characters to the limit", Repeat(threeBytes, 85)},
        {"4-byte characters to the limit", Repeat(fourBytes, 63) + "abc"},
        {"a character across the cut", std::string(209, 'e') + fourBytes + std::string(42, 'f')},
    };
    std::set<std::string> partialNames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.name.size(), 255u);
        const fs::path dest = dir / c.name;
        FileDownloader fresh;
        ASSERT_TRUE(RunDownload(fresh, rig->HttpsUrl("longname.bin"), dest.string())) << fresh.GetErrorText();
        EXPECT_EQ(ReadFileBytes(dest), bytes);
        const std::string partialName = fs::path(fresh.GetPartialPath().Str()).filename().string();
        EXPECT_LE(partialName.size(), 255u);
        EXPECT_TRUE(IsWholeUtf8(partialName)) << partialName;
        EXPECT_TRUE(partialNames.insert(partialName).second) << "two names share a partial file: " << partialName;

        // Interrupted half-way: the next attempt finds the partial file under that name.
        fs::remove(dest);
        WritePartialFile(fresh.GetPartialPath().Str(), bytes.substr(0, 15000));
        FileDownloader resumed;
        ASSERT_TRUE(RunDownload(resumed, rig->HttpsUrl("longname.bin"), dest.string())) << resumed.GetErrorText();
        EXPECT_EQ(ReadFileBytes(dest), bytes);
        VInternet::TransferProgress p;
        resumed.GetProgress(p);
        EXPECT_EQ(p.resumeOffset, 15000.0);
        fs::remove(dest);
    }
}

// A server that sends no Last-Modified: the file keeps the time it was completed instead of
// 1970, and its partial file claims no date.
TEST_F(FileDownloaderTest, WithoutLastModifiedTheFileKeepsItsCompletionTime)
{
    const fs::path dest = dir / "undated.bin";
    const time_t before = std::time(nullptr);
    FileDownloader d;
    ASSERT_TRUE(RunDownload(d, rig->PyHttpsUrl("no-last-modified/5000"), dest.string())) << d.GetErrorText();
    const time_t after = std::time(nullptr);
    EXPECT_EQ(ReadFileBytes(dest), std::string(5000, 'x'));
    EXPECT_EQ(d.GetPartialPath().Str(), UndatedPartialPath(dest));
    struct stat info {};
    ASSERT_EQ(stat(dest.c_str(), &info), 0);
    // The file system's clock may be a tick behind the one read here, or (with fine-grained
    // time stamps) a tick ahead of the coarse seconds time() reads.
    EXPECT_GE(info.st_mtime, before - 1);
    EXPECT_LE(info.st_mtime, after + 1);
}

// A disk that refuses the partial file or its bytes: the error names the cause the user can put
// right, the errno is kept for the package, and the bytes already on disk stay for the next
// attempt, which resumes them.
TEST_F(FileDownloaderTest, DiskFailuresNameTheirCauseAndLoseNothing)
{
    using Fault = FileDownloader::DiskFault;
    const std::string bytes = Serve("diskfault.bin", 60000);
    const struct {
        const char* what;
        Fault point;
        int error;
        const char* cause; // after the folder; empty: no cause the user can put right
    } cases[] = {
        {"full disk", Fault::kWrite, ENOSPC, " is full"},
        {"quota", Fault::kWrite, EDQUOT, " is full"},
        {"read-only at the open", Fault::kOpen, EROFS, " cannot be written: read-only"},
        {"read-only at the write", Fault::kWrite, EROFS, " cannot be written: read-only"},
        {"no permission", Fault::kOpen, EACCES, " cannot be written: permission denied"},
        {"input/output error", Fault::kWrite, EIO, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeScratchDir("diskfault");
        const fs::path dest = folder / "diskfault.bin";
        const std::string partial = TaggedPartialPath(dest, NginxETag(kServerTime, bytes.size()));
        WritePartialFile(partial, bytes.substr(0, 1000));
        FileDownloader d;
        {
            InjectedDiskFault fault(c.point, c.error);
            EXPECT_FALSE(RunDownload(d, rig->HttpsUrl("diskfault.bin"), dest.string()));
        }
        EXPECT_EQ(d.GetDiskError(), c.error);
        const std::string text = d.GetErrorText();
        if (*c.cause) {
            EXPECT_EQ(d.GetStatus(), CurlClient::kStatusFileError);
            const std::string expected =
                std::string(c.error == ENOSPC || c.error == EDQUOT ? "The disk holding " : "") + folder.string() +
                c.cause;
            EXPECT_EQ(text, expected);
        } else {
            EXPECT_EQ(text.find(folder.string()), std::string::npos) << text;
        }
        EXPECT_EQ(ReadFileBytes(partial), bytes.substr(0, 1000)) << "the bytes on disk stay";
        EXPECT_FALSE(fs::exists(dest));

        ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("diskfault.bin"), dest.string())) << d.GetErrorText();
        EXPECT_EQ(ReadFileBytes(dest), bytes);
        EXPECT_EQ(d.GetDiskError(), 0);
        VInternet::TransferProgress p;
        d.GetProgress(p);
        EXPECT_EQ(p.resumeOffset, 1000.0);
    }
}

// A file the user puts at the destination while the transfer runs (the server holds the file's
// last bytes until it is there): the finished download takes the place, and the user's file is
// set aside whole, never replaced unseen.
TEST_F(FileDownloaderTest, AFileWrittenInPlaceDuringTheTransferIsSetAsideWhole)
{
    const std::string bytes = Serve("user-file.bin", kHeldFileSize);
    const fs::path dest = dir / "user-file.bin";
    const std::string users = "the user's own file, put here while the download ran";
    // Checked or not, the download that checks out keeps the user's file.
    const uint32_t crc = CrcOf(bytes);
    for (const uint32_t* expectedCrc : {static_cast<const uint32_t*>(nullptr), &crc}) {
        SCOPED_TRACE(expectedCrc ? "with a CRC" : "without a CRC");
        fs::remove(dest);
        fs::remove(dest.string() + ".kept");
        FileDownloader d;
        DownloadWhileAFileAppears(d, "user-file.bin", dest, expectedCrc, users);
        if (HasFatalFailure())
            return;

        EXPECT_TRUE(ReadFileBytes(dest) == bytes) << "the download is not in place";
        EXPECT_EQ(ReadFileBytes(dest.string() + ".kept"), users);
        EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"user-file.bin", "user-file.bin.kept"}));
    }
}

// A file found in the download's place beside its partial file (a resume, a retry, the next
// start) is not taken for the download, nor for a file that appeared during the transfer: it
// stays as it is, under its own name, through every attempt that a server cutting its answers
// short fails. Only as the download moves in is it kept beside it, or, of another CRC than the
// download's, replaced; the log names it either way, and the download went on from its partial file.
TEST_F(FileDownloaderTest, AFileFoundInPlaceBesideThePartialFileStaysUntilTheDownloadMovesIn)
{
    const std::string bytes = Serve("beside.bin", 60000);
    const std::string users = "the user's own beside.bin, an older copy";
    const uint32_t crc = CrcOf(bytes);
    for (const uint32_t* expectedCrc : {static_cast<const uint32_t*>(nullptr), &crc}) {
        SCOPED_TRACE(expectedCrc ? "with a CRC" : "without a CRC");
        const fs::path folder = MakeScratchDir("beside");
        const fs::path dest = folder / "beside.bin";
        const std::string partial = PartialPath(dest, kServerTime);
        WritePartialFile(partial, bytes.substr(0, 1000));
        WriteFileBytes(dest, users);
        LineSink sink;
        FileDownloader d;
        d.SetMessageSink(&sink);
        // Every answer stops at the next 20,000 bytes: two attempts fail before the third ends.
        const std::string url = rig->PyHttpsUrl("cut-at/20000/beside.bin");
        int failed = 0;
        while (!RunDownload(d, url, dest.string(), expectedCrc)) {
            ASSERT_LT(++failed, 3) << d.GetErrorText();
            EXPECT_EQ(ReadFileBytes(dest), users) << "after failed attempt " << failed;
            EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"beside.bin", "beside.bin.partdownload-sums",
                                                                     fs::path(partial).filename()}));
        }
        EXPECT_EQ(failed, 2);
        EXPECT_TRUE(ReadFileBytes(dest) == bytes) << "the download is not in place";
        const auto setAside = d.TakeFilesSetAside();
        ASSERT_EQ(setAside.size(), 1u);
        if (expectedCrc) {
            EXPECT_EQ(setAside[0].outcome, FileDownloader::SetAsideOutcome::kReplaced);
            EXPECT_TRUE(sink.Contains("replaced by the download --> " + dest.string())) << sink.All();
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"beside.bin"});
        } else {
            EXPECT_EQ(setAside[0].outcome, FileDownloader::SetAsideOutcome::kKept);
            EXPECT_EQ(ReadFileBytes(dest.string() + ".kept"), users);
            EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"beside.bin", "beside.bin.kept"}));
        }
    }
}

// Where the ticket gives a CRC, the file of another CRC that the start found in the download's
// place is the version the download replaces, and that file alone: one the user edits while the
// transfer runs (in place, at another length or at the same), or puts in its place under its name,
// is the user's new work, and is kept beside the download as any file that appeared is.
TEST_F(FileDownloaderTest, OnlyTheFileJudgedAtTheStartIsReplaced)
{
    const std::string bytes = Serve("judged.bin", 30000);
    const uint32_t crc = CrcOf(bytes);
    const std::string older = "the user's older judged.bin, of another CRC";
    using Outcome = FileDownloader::SetAsideOutcome;
    enum class During { kNothing, kEditedLonger, kEditedAtItsLength, kReplacedByName };
    const struct {
        const char* what;
        During during;
        std::string after; // what the place holds as the download moves in
        Outcome outcome;
    } cases[] = {
        {"left as the start found it", During::kNothing, older, Outcome::kReplaced},
        {"edited in place, longer", During::kEditedLonger, older + ", edited", Outcome::kKept},
        {"edited in place, at its length", During::kEditedAtItsLength, std::string(older.size(), 'e'), Outcome::kKept},
        {"another file put under its name", During::kReplacedByName, "the user's new judged.bin", Outcome::kKept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeScratchDir("judged");
        const fs::path dest = folder / "judged.bin";
        WriteFileBytes(dest, older);
        // Written long ago: an edit tells by its time, however soon it comes.
        const struct timespec longAgo[2] = {{kServerTime, 0}, {kServerTime, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, dest.c_str(), longAgo, 0), 0);
        FileDownloader d;
        ASSERT_TRUE(d.Start(rig->HttpsUrl("judged.bin"), dest.string(), &crc)) << d.GetErrorText();
        bool finished = false;
        while (!finished)
            ASSERT_TRUE(d.Poll(finished)) << d.GetErrorText();
        switch (c.during) {
        case During::kNothing: break;
        case During::kEditedLonger:
        case During::kEditedAtItsLength: {
            const int fd = open(dest.c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(pwrite(fd, c.after.data(), c.after.size(), 0), static_cast<ssize_t>(c.after.size()));
            close(fd);
            break;
        }
        case During::kReplacedByName:
            WriteFileBytes(folder / "new", c.after);
            fs::rename(folder / "new", dest);
            break;
        }
        ASSERT_TRUE(d.Finish(&crc)) << d.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(dest) == bytes) << "the download is not in place";
        const auto setAside = d.TakeFilesSetAside();
        ASSERT_EQ(setAside.size(), 1u);
        EXPECT_EQ(setAside[0].outcome, c.outcome);
        if (c.outcome == Outcome::kKept) {
            EXPECT_EQ(ReadFileBytes(dest.string() + ".kept"), c.after) << "the user's work is lost";
            EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"judged.bin", "judged.bin.kept"}));
        } else {
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"judged.bin"});
        }
    }
}

// What the download finds in its place and sets aside as it moves in is kept only where it could
// be a loss: an empty file, or one holding the download's very bytes (its own earlier copy that
// nothing recorded, fetched again after a crash; a ticket opened again), goes, and the log says
// so; any other bytes stay beside the download, however close (one byte apart, one byte short).
TEST_F(FileDownloaderTest, AKeptCopyThatIsEmptyOrTheDownloadsVeryBytesIsNotKept)
{
    const std::string bytes = Serve("copies.bin", 70000);
    std::string oneByteApart = bytes;
    oneByteApart[35000] = static_cast<char>(oneByteApart[35000] ^ 1);
    using Outcome = FileDownloader::SetAsideOutcome;
    const struct {
        const char* what;
        std::string inPlace;
        Outcome outcome;
        const char* logged;
    } cases[] = {
        {"the download's very bytes", bytes, Outcome::kDroppedSame, "held the download's very bytes; it is not kept"},
        {"empty", "", Outcome::kDroppedEmpty, "was empty; it is not kept"},
        {"one byte apart", oneByteApart, Outcome::kKept, "kept beside it as"},
        {"one byte short", bytes.substr(0, bytes.size() - 1), Outcome::kKept, "kept beside it as"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeScratchDir("copies");
        const fs::path dest = folder / "copies.bin";
        WriteFileBytes(dest, c.inPlace);
        LineSink sink;
        FileDownloader d;
        d.SetMessageSink(&sink);
        ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("copies.bin"), dest.string())) << d.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(dest) == bytes);
        const auto setAside = d.TakeFilesSetAside();
        ASSERT_EQ(setAside.size(), 1u);
        EXPECT_EQ(setAside[0].outcome, c.outcome);
        EXPECT_TRUE(sink.Contains(c.logged)) << sink.All();
        if (c.outcome == Outcome::kKept) {
            EXPECT_TRUE(ReadFileBytes(dest.string() + ".kept") == c.inPlace);
            EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"copies.bin", "copies.bin.kept"}));
        } else {
            EXPECT_EQ(FolderNames(folder), std::vector<std::string>{"copies.bin"});
        }
    }
}

// A file kept from the download's place is the user's, and says so by its name: it is logged, and
// no later run removes it or puts another file under its name, whether the same downloader or a
// new one for the same destination (as at the next start, when an unfinished package is restored
// and checks its files again) finds the download in place, a damaged copy in its place, or
// another file of the user's appearing in its place; each such file is kept under a name of its own.
TEST_F(FileDownloaderTest, AFileKeptFromTheDownloadsPlaceOutlivesLaterRuns)
{
    const std::string bytes = Serve("kept.bin", kHeldFileSize);
    const uint32_t crc = CrcOf(bytes);
    enum Later { kDownloadInPlace, kDamagedCopyInPlace, kAnotherUserFile };
    const std::string firstFile = "the user's first file", secondFile = "the user's second file";
    for (const bool newDownloader : {true, false})
        for (const Later later : {kDownloadInPlace, kDamagedCopyInPlace, kAnotherUserFile}) {
            SCOPED_TRACE(testing::Message() << "new downloader " << newDownloader << ", later " << later);
            const fs::path folder = MakeScratchDir("kept");
            const fs::path dest = folder / "kept.bin";
            const std::string keptPath = dest.string() + ".kept", secondKeptPath = dest.string() + ".kept-2";
            LineSink sink;
            FileDownloader first, second;
            first.SetMessageSink(&sink);
            second.SetMessageSink(&sink);
            DownloadWhileAFileAppears(first, "kept.bin", dest, &crc, firstFile);
            if (HasFatalFailure())
                return;
            EXPECT_TRUE(sink.Contains("kept beside it as --> " + keptPath));

            FileDownloader& next = newDownloader ? second : first;
            std::vector<std::string> expected{"kept.bin", "kept.bin.kept"};
            if (later == kAnotherUserFile) {
                fs::remove(dest); // the user moved the download elsewhere
                DownloadWhileAFileAppears(next, "kept.bin", dest, &crc, secondFile);
                if (HasFatalFailure())
                    return;
                EXPECT_TRUE(sink.Contains("kept beside it as --> " + secondKeptPath));
                expected.push_back("kept.bin.kept-2");
            } else {
                if (later == kDamagedCopyInPlace)
                    WriteFileBytes(dest, "a damaged copy of the download");
                ASSERT_TRUE(RunDownload(next, rig->HttpsUrl("kept.bin"), dest.string(), &crc)) << next.GetErrorText();
            }

            EXPECT_TRUE(ReadFileBytes(dest) == bytes) << "the download is not in place";
            EXPECT_EQ(FilesHolding(folder, firstFile), 1u) << "the user's first file is lost";
            EXPECT_EQ(ReadFileBytes(keptPath), firstFile);
            if (later == kAnotherUserFile) {
                EXPECT_EQ(FilesHolding(folder, secondFile), 1u) << "the user's second file is lost";
                EXPECT_EQ(ReadFileBytes(secondKeptPath), secondFile);
            }
            EXPECT_EQ(FolderNames(folder), expected);
        }
}

// Another version of the same length comes after the partial file's, from a server that ignores
// If-Range (after the size query: the GET is answered from the other version) or without the size
// query (the file replaced): neither its 206 nor its 416 completes the partial file, whatever
// length it names, unless its own validators name the partial file's version. The partial file
// starts over, and the next attempt fetches the other version whole.
TEST_F(FileDownloaderTest, AnAnswerOfAnotherVersionNeverCompletesThePartialFile)
{
    constexpr size_t kSize = 100000, kHalf = 50000;
    enum Arrives { kAfterTheQuery, kReplaced };
    const struct {
        const char* what;
        const char* validators;
        bool whole; // the partial file holds the whole of its version: the answer is a 416
        Arrives arrives;
    } cases[] = {
        {"a 206 after the size query, strong ETag", "etag=strong&date=1", false, kAfterTheQuery},
        {"a 206 after the size query, date only", "etag=none&date=1", false, kAfterTheQuery},
        {"a 416 after the size query, strong ETag", "etag=strong&date=1", true, kAfterTheQuery},
        {"a 416 after the size query, date only", "etag=none&date=1", true, kAfterTheQuery},
        {"a 416 after a refused size query, strong ETag", "etag=strong&date=1&head=405", true, kReplaced},
        {"a 416 after a refused size query, date only", "etag=none&date=1&head=405", true, kReplaced},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "other-version-" + std::to_string(&c - cases) + ".bin";
        Serve(name, kSize);
        const fs::path folder = MakeScratchDir("other-version");
        const fs::path dest = folder / name;
        const std::string url = rig->PyHttpsUrl("versioned/" + name + "?" + c.validators);
        std::string partial;
        if (c.whole) {
            // A download ended right after its last byte: its file, under its partial name.
            FileDownloader whole;
            ASSERT_TRUE(RunDownload(whole, url, dest.string())) << whole.GetErrorText();
            partial = whole.GetPartialPath().Str();
            fs::rename(dest, partial);
            WritePartialFile(partial, ReadFileBytes(partial));
        } else {
            partial = InterruptAt(url, dest, kHalf);
        }
        // The same length; a strong ETag alone tells it apart, a date alone by a later date.
        const bool dated = std::string(c.validators).find("etag=none") != std::string::npos;
        const std::string other = RandomBytes(kSize, 3000 + static_cast<uint32_t>(&c - cases));
        const time_t otherTime = dated ? kServerTime + 3600 : kServerTime;
        std::string resumeUrl = url;
        if (c.arrives == kAfterTheQuery) {
            rig->PutFile(name + "-other", other, otherTime);
            resumeUrl += "&after-head=" + name + "-other";
        } else {
            rig->PutFile(name, other, otherTime);
        }

        FileDownloader d;
        EXPECT_FALSE(RunDownload(d, resumeUrl, dest.string()))
            << "done with " << (c.whole ? "the old" : "a spliced") << " file";
        EXPECT_EQ(d.GetStatus(), CurlClient::kStatusReceiveError) << d.GetErrorText();
        EXPECT_FALSE(fs::exists(dest));
        EXPECT_FALSE(fs::exists(partial)) << "left to be resumed again";
        ASSERT_TRUE(RunDownload(d, resumeUrl, dest.string())) << d.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(dest) == other);
    }
}

// A range answer that names no total ("bytes 1179648-1279647/*"), after a size query refused or
// answered without a length, proves no end: taken as the rest, it completed the file at 1,279,648
// of its 3,145,728 bytes. What may follow is asked for until the server says where the file ends
// (a 416 naming the length, a whole answer, a range with its total), and the file is whole; a 416
// naming no length fails it in words that say so, its bytes on disk kept.
TEST_F(FileDownloaderTest, ARangeAnswerWithoutATotalIsFollowedToTheFilesEnd)
{
    constexpr size_t kSize = 3145728, kOnDisk = 1179648;
    const struct {
        const char* what;
        const char* query;
        bool whole;
        size_t piece = 100000; // the most bytes of one answer
    } cases[] = {
        {"a refused size query, a 416 naming the length", "head=405", true},
        {"a size query without a length, a 416 naming the length", "head=nolength", true},
        {"a refused size query, then the whole file", "head=405&end=whole", true},
        {"a refused size query, the last piece naming the length", "head=405&end=total", true},
        {"a refused size query, a 416 naming no length", "head=405&end=bare", false},
        // The size query gave the length: a range without a total to its end is the rest, and
        // nothing is asked past it (where a bare 416 would fail the file).
        {"a size query with the length, the rest naming no total, a 416 naming no length past it", "end=bare", true,
         kSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "no-total-" + std::to_string(&c - cases) + ".bin";
        const std::string bytes = Serve(name, kSize);
        const fs::path dest = MakeScratchDir("no-total") / name;
        const std::string partial = PartialPath(dest, kServerTime);
        WritePartialFile(partial, bytes.substr(0, kOnDisk));
        FileDownloader d;
        const bool done = RunDownload(
            d, rig->PyHttpsUrl("no-total/" + std::to_string(c.piece) + "/" + name + "?" + c.query), dest.string());
        ASSERT_EQ(done, c.whole) << d.GetErrorText();
        if (c.whole) {
            EXPECT_EQ(fs::file_size(dest), kSize);
            EXPECT_TRUE(ReadFileBytes(dest) == bytes);
        } else {
            EXPECT_FALSE(fs::exists(dest));
            EXPECT_STREQ(d.GetErrorText(), "The server never gave the file's length, so the download cannot tell it "
                                           "is whole");
            EXPECT_EQ(fs::file_size(partial), kSize) << "the bytes on disk are kept";
        }
    }
}

// A server that answers every range past the partial file's end with more bytes and never a total
// (a broken or hostile one) is followed only so far in a run: the run fails, saying so, with what
// arrived kept for the next attempt, where it asked for piece after piece and grew the file for as
// long as the server went on (here until the rig's 1000th piece, whose 416 then passed the file,
// 1,000,000 bytes too long, as whole).
TEST_F(FileDownloaderTest, AServerThatNeverGivesTheLengthIsFollowedOnlySoFar)
{
    constexpr size_t kSize = 20000, kPiece = 1000;
    const std::string bytes = Serve("endless.bin", kSize);
    const fs::path dest = MakeScratchDir("endless") / "endless.bin";
    const std::string partial = PartialPath(dest, kServerTime);
    WritePartialFile(partial, bytes.substr(0, kPiece));
    FileDownloader d;
    EXPECT_FALSE(RunDownload(d, rig->PyHttpsUrl("no-total/1000/endless.bin?head=405&end=endless"), dest.string()));
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_STREQ(d.GetErrorText(), "The server sent part after part without ever giving the file's length");
    // The first answer and a hundred more past it, kept: the file's own bytes and the filler after.
    EXPECT_GT(fs::file_size(partial), kSize) << "what arrived is kept";
    EXPECT_LE(fs::file_size(partial), kPiece * 102);
}

// A partial file of the length the size query gives is not the whole file on the query's word:
// a HEAD that names too short a length leaves the rest to be fetched, and an empty partial file
// with a HEAD of 0 is fetched too (an empty answer then, with both saying 0 bytes: the empty file).
TEST_F(FileDownloaderTest, APartialFileOfTheQueriedLengthIsAskedForItsRest)
{
    const std::string bytes = Serve("lying-head.bin", 300000);
    const std::string empty = Serve("empty-head.bin", 0);
    const fs::path folder = MakeScratchDir("queried-length");
    const fs::path lyingDest = folder / "lying-head.bin", emptyDest = folder / "empty-head.bin";
    const struct {
        const char* what;
        std::string url;
        fs::path dest;
        std::string partial, onDisk;
        const std::string& served; // within two attempts
    } cases[] = {
        {"a HEAD naming the partial file's 100,000 bytes of 300,000",
         rig->PyHttpsUrl("odd-range/lying-head.bin?head-length=100000"), lyingDest, PartialPath(lyingDest, kServerTime),
         bytes.substr(0, 100000), bytes},
        {"an empty partial file, a HEAD of 0", rig->HttpsUrl("empty-head.bin"), emptyDest,
         TaggedPartialPath(emptyDest, NginxETag(kServerTime, 0)), "", empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WritePartialFile(c.partial, c.onDisk);
        FileDownloader d;
        bool done = false;
        for (int attempt = 0; attempt < 2 && !done; ++attempt)
            done = RunDownload(d, c.url, c.dest.string());
        ASSERT_TRUE(done) << d.GetErrorText();
        EXPECT_TRUE(ReadFileBytes(c.dest) == c.served);
        EXPECT_FALSE(fs::exists(c.partial)) << "no partial file is left";
    }
}

// A resume refused with an HTTP error after a refused size query: the error answer's body is no
// part of the file, so the progress never shows the bytes on disk and it as all but the whole.
TEST_F(FileDownloaderTest, AnErrorAnswersBodyIsNoPartOfTheProgress)
{
    const fs::path dest = dir / "refused-progress.bin";
    WritePartialFile(PartialPath(dest, kServerTime), std::string(50000, 'p'));
    FileDownloader d;
    ASSERT_TRUE(d.Start(rig->PyHttpsUrl("status/404?body=12345678"), dest.string(), nullptr)) << d.GetErrorText();
    double mostPercent = 0, mostTotal = 0;
    bool finished = false;
    while (!finished) {
        ASSERT_TRUE(d.Poll(finished));
        VInternet::TransferProgress p;
        d.GetProgress(p);
        mostPercent = std::max(mostPercent, p.percent);
        mostTotal = std::max(mostTotal, p.totalBytes);
    }
    EXPECT_FALSE(d.Finish(nullptr));
    EXPECT_STREQ(d.GetErrorText(), "The requested URL returned error: 404");
    EXPECT_EQ(mostPercent, 0.0);
    EXPECT_EQ(mostTotal, 0.0) << "the total is unknown";
}

// Without the size query, among several partial files of the destination the one written last
// is taken up: its bytes are the ones resumed, in one attempt.
TEST_F(FileDownloaderTest, TheNewestPartialFileIsResumedWithoutTheSizeQuery)
{
    constexpr size_t kSize = 100000;
    const std::string bytes = Serve("newest.bin", kSize);
    const fs::path dest = dir / "newest.bin";
    const struct {
        std::string path, bytes;
        time_t written;
    } partials[] = {
        {PartialPath(dest, kServerTime - 3600), RandomBytes(30000, 77), kServerTime - 3600},
        {PartialPath(dest, kServerTime), bytes.substr(0, 60000), kServerTime},
    };
    for (const auto& p : partials) {
        WritePartialFile(p.path, p.bytes);
        const struct timespec times[2] = {{p.written, 0}, {p.written, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, p.path.c_str(), times, 0), 0);
    }
    FileDownloader d;
    ASSERT_TRUE(RunDownload(d, rig->PyHttpsUrl("versioned/newest.bin?etag=none&head=405"), dest.string()))
        << d.GetErrorText();
    EXPECT_TRUE(ReadFileBytes(dest) == bytes);
    ASSERT_TRUE(rig->WaitForRequest("/versioned/newest.bin", [](const AccessEntry& e) { return e.method == "GET"; }));
    EXPECT_EQ(rig->RequestsFor("/versioned/newest.bin").back().range, "bytes=60000-");
}

std::atomic<int> g_userWritesLeft{0};
std::atomic<int> g_userWrites{0};

void WriteAUsersFile(const char* destination)
{
    if (g_userWritesLeft.fetch_sub(1) <= 0)
        return;
    WriteFileBytes(destination, "the user's file " + std::to_string(++g_userWrites));
}

// Something writes at the destination while the finished download moves in (a hook between
// setting aside the file found there and the move): every file written there is kept under a
// name of its own, the download moving in once the place is free; one that keeps coming back
// fails the download, its bytes left in the partial file, and nothing written there is lost.
TEST_F(FileDownloaderTest, AFileWrittenInPlaceAsTheDownloadMovesInIsKept)
{
    const std::string bytes = Serve("moving-in.bin", 30000);
    for (const int writes : {1, 100}) {
        SCOPED_TRACE(testing::Message() << writes << " writes at the move");
        const fs::path folder = MakeScratchDir("moving-in");
        const fs::path dest = folder / "moving-in.bin";
        FileDownloader d;
        ASSERT_TRUE(d.Start(rig->HttpsUrl("moving-in.bin"), dest.string(), nullptr)) << d.GetErrorText();
        bool finished = false;
        while (!finished)
            ASSERT_TRUE(d.Poll(finished));
        WriteFileBytes(dest, "the user's file 0");
        g_userWrites = 0;
        g_userWritesLeft = writes;
        FileDownloader::SetMoveInHook(&WriteAUsersFile);
        const bool done = d.Finish(nullptr);
        FileDownloader::SetMoveInHook(nullptr);
        for (int written = 0; written <= g_userWrites; ++written)
            EXPECT_EQ(FilesHolding(folder, "the user's file " + std::to_string(written)), 1u) << written << " lost";
        if (writes == 1) {
            EXPECT_TRUE(done) << d.GetErrorText();
            EXPECT_TRUE(ReadFileBytes(dest) == bytes);
        } else {
            EXPECT_FALSE(done);
            EXPECT_EQ(d.GetStatus(), CurlClient::kStatusFileError);
            EXPECT_EQ(FilesHolding(folder, bytes), 1u) << "the download's bytes are lost";
        }
    }
}

// The partial file swapped for another file once the download has set aside what was in its place:
// planted where the partial file was, just before it moves in.
std::string g_partialToSwap;
void SwapThePartialFile(const char*)
{
    const std::string planted = g_partialToSwap + ".planted";
    WriteFileBytes(planted, "a file put in the partial file's place");
    fs::rename(planted, g_partialToSwap);
}

// A download that cannot move in after it set aside the user's file (here the partial file was
// swapped for another as it moved) leaves the place as it found it: the user's file is back under
// its own name, nothing of it kept beside it, and what went in is set aside as a failed copy.
TEST_F(FileDownloaderTest, ADownloadThatCannotMoveInPutsTheUsersFileBack)
{
    Serve("put-back.bin", 30000);
    const fs::path folder = MakeScratchDir("put-back");
    const fs::path dest = folder / "put-back.bin";
    const std::string users = "the user's own put-back.bin";
    WriteFileBytes(dest, users);
    FileDownloader d;
    ASSERT_TRUE(d.Start(rig->HttpsUrl("put-back.bin"), dest.string(), nullptr)) << d.GetErrorText();
    bool finished = false;
    while (!finished)
        ASSERT_TRUE(d.Poll(finished));
    g_partialToSwap = d.GetPartialPath().Str();
    FileDownloader::SetMoveInHook(&SwapThePartialFile);
    const bool done = d.Finish(nullptr);
    FileDownloader::SetMoveInHook(nullptr);
    EXPECT_FALSE(done);
    EXPECT_EQ(d.GetStatus(), CurlClient::kStatusFileError);
    EXPECT_EQ(ReadFileBytes(dest), users);
    EXPECT_TRUE(d.TakeFilesSetAside().empty());
    EXPECT_EQ(FolderNames(folder), (std::vector<std::string>{"put-back.bin", "put-back.bin.crcfailed"}));
}

// Where a pipe is put in place of the partial file on a resumed run, and how it comes there.
enum class PipeAt {
    kReadAsTheRunStarts,    // at the read of the partial file's CRC as the resume starts
    kFirstWrite,            // after the start, before the transfer writes its first byte
    kCheckAfterTheTransfer, // at the CRC check after the transfer (the read at the start found no file)
};
PipeAt g_pipeAt = PipeAt::kFirstWrite;
int g_crcReads = 0;

// A pipe nobody writes into or reads from, in place of the partial file, which waits beside it.
void PlantAPipe(const std::string& partial)
{
    fs::rename(partial, partial + ".aside");
    const std::string pipe = partial + ".pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::rename(pipe, partial);
}

void AtTheCrcRead(const char* partial)
{
    const int read = ++g_crcReads;
    if (g_pipeAt == PipeAt::kReadAsTheRunStarts && read == 1)
        PlantAPipe(partial);
    if (g_pipeAt == PipeAt::kCheckAfterTheTransfer) {
        if (read == 1)
            fs::rename(partial, std::string(partial) + ".aside"); // back after the start
        else
            PlantAPipe(partial);
    }
}

// A pipe put in place of the partial file of a resumed run with a CRC (in a folder others may
// rename in, say), whenever it comes: at the read of its CRC as the run starts, between the start
// and the transfer's first write, or once the transfer is under way. Each open of the partial file
// is made without waiting, so the attempt fails at once (or, where the pipe came as the run
// started, starts the file afresh), where an open waited for a writer (or a reader) that never
// came, holding the download's worker and the quit behind it. The next attempt completes.
TEST_F(FileDownloaderTest, APipeInThePartialFilesPlaceIsNeverWaitedFor)
{
    const std::string bytes = Serve("piped.bin", 60000);
    const uint32_t crc = CrcOf(bytes);
    const struct {
        const char* what;
        PipeAt at;
    } cases[] = {
        {"at the read of its CRC as the run starts", PipeAt::kReadAsTheRunStarts},
        {"before the transfer's first write", PipeAt::kFirstWrite},
        {"at the CRC check after the transfer", PipeAt::kCheckAfterTheTransfer},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dest = MakeScratchDir("piped") / "piped.bin";
        const std::string partial = PartialPath(dest, kServerTime);
        WritePartialFile(partial, bytes.substr(0, 20000));
        g_pipeAt = c.at;
        g_crcReads = 0;
        FileDownloader::SetCrcReadHook(&AtTheCrcRead);
        bool done = false;
        {
            const ZpTest::RowDeadline deadline(std::chrono::seconds(30));
            FileDownloader d;
            ASSERT_TRUE(d.Start(rig->HttpsUrl("piped.bin"), dest.string(), &crc)) << d.GetErrorText();
            if (c.at == PipeAt::kFirstWrite)
                PlantAPipe(partial);
            if (c.at == PipeAt::kCheckAfterTheTransfer)
                fs::rename(partial + ".aside", partial);
            bool finished = false;
            while (!finished && d.Poll(finished)) {
            }
            done = finished && d.Finish(&crc);
            // Where the pipe came before the transfer's first write it is never written into; one
            // met as the run starts (or no file there) starts the file afresh, without the pipe.
            if (c.at == PipeAt::kFirstWrite)
                EXPECT_FALSE(done);
            FileDownloader::SetCrcReadHook(nullptr);
            ASSERT_TRUE(RunDownload(d, rig->HttpsUrl("piped.bin"), dest.string(), &crc)) << d.GetErrorText();
        }
        EXPECT_TRUE(ReadFileBytes(dest) == bytes);
    }
}

// The rule of what a download holds reads a file for its CRC only where the file it opened is a
// plain file of the user's alone: a name judged a moment before may stand for another file by then
// (in a folder others may rename in). A file anyone may write, its CRC the expected one, is not the
// download's, where it was; a pipe put under the name is never opened, where the read waited for a
// writer for ever (the question of free space, and the quit behind it, with it).
TEST(InPlaceRuleTest, ACrcIsReadOnlyFromAPlainFileOfTheUsersAlone)
{
    using VInternet::InPlaceRule::Verdict;
    const fs::path dir = MakeScratchDir("in-place-rule");
    const std::string bytes = RandomBytes(5000, 97);
    const uint32_t crc = VInternet::Crc32(bytes.data(), bytes.size());
    for (const auto& [name, mode] : {std::pair{"own.bin", 0644}, std::pair{"anyone.bin", 0666}}) {
        WriteFileBytes(dir / name, bytes);
        ASSERT_EQ(chmod((dir / name).c_str(), static_cast<mode_t>(mode)), 0);
    }
    ASSERT_EQ(mkfifo((dir / "pipe.bin").c_str(), 0644), 0);
    VFoundation::ConfinedFolder folder;
    ASSERT_TRUE(folder.Open(SString(dir.string()), SString(), false));
    VInternet::DownloadFolders folders;
    const VInternet::FolderStanding at = folders.StandingOf(folder.GetDescriptor(), SString(dir.string()));
    const ZpTest::RowDeadline deadline(std::chrono::seconds(20));
    EXPECT_EQ(VInternet::InPlaceRule::ByCrc(folder, at, SString("own.bin"), crc), Verdict::kTheDownloads);
    EXPECT_EQ(VInternet::InPlaceRule::ByCrc(folder, at, SString("anyone.bin"), crc), Verdict::kNotTheDownloads);
    EXPECT_EQ(VInternet::InPlaceRule::ByCrc(folder, at, SString("pipe.bin"), crc), Verdict::kNotTheDownloads);
}

// A package's folders are judged once for the package, and a folder a walk of the download made
// is the download's own. Here every folder of the location carries an access list that lets
// anyone write it (an NFSv4 one, as a server may give a new folder from its parent's): a folder the
// walk makes is taken, and taken again on the walks after; one found there is refused, and so is
// a folder put under the made one's name since, judged again for what it is.
TEST(DownloadFoldersTest, AFolderTheDownloadMadeIsItsOwnAndAnotherPutInItsPlaceIsJudgedAgain)
{
    const fs::path dir = MakeScratchDir("download-folders"), location = dir / "location";
    fs::create_directories(location);
    const std::string anyoneWrites =
        Nfs4AccessList({{kNfs4Allow, 0, kNfs4Read | kNfs4Write | kNfs4DeleteChild | kNfs4Execute, "EVERYONE@"}});
    VFoundation::SetAttributeReader([&](int fd, const char* name, std::string& bytes) {
        char path[PATH_MAX] = {};
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t length = readlink(self.c_str(), path, sizeof path - 1);
        if (std::strcmp(name, "system.nfs4_acl") != 0 || length <= 0 ||
            std::string(path, static_cast<size_t>(length)).rfind(location.string(), 0) != 0)
            return ENODATA;
        bytes = anyoneWrites;
        return 0;
    });
    VInternet::DownloadFolders folders;
    std::vector<std::string> refused;
    const auto open = [&](const char* below, bool create) {
        VFoundation::ConfinedFolder folder;
        return folder.Open(SString(location.string()), SString(below), create,
                           folders.Judge(SString(location.string()),
                                         [&](const SString& path, const VFoundation::OtherWriters& writers) {
                                             EXPECT_EQ(writers.listed.kind, VFoundation::ListedWriter::Kind::kAnyone);
                                             refused.push_back(path.Str());
                                         }));
    };
    fs::create_directories(location / "Found");
    EXPECT_TRUE(open("Made/Deeper", true)) << "a folder the walk made was refused";
    EXPECT_TRUE(open("Made/Deeper", false)) << "refused on the next walk";
    EXPECT_FALSE(open("Found", false));
    fs::rename(location / "Made", location / "Moved");
    fs::create_directories(location / "Made/Deeper");
    EXPECT_FALSE(open("Made/Deeper", false));
    VFoundation::SetAttributeReader(nullptr);
    EXPECT_EQ(refused, (std::vector<std::string>{(location / "Found").string(), (location / "Made").string()}));
}

} // namespace
