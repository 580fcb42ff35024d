// Download jobs driven from other threads: abort and resume, pause and resume (data flowing or the
// connection silent), a silent connection that ends, cancel on a silent server, the CRC check
// flag, and jobs on a real job server.

#include "foundation/internet/Crc32.h"
#include "foundation/internet/DataDownloadJob.h"
#include "foundation/internet/FileDownloadJob.h"
#include "foundation/internet/ReadBack.h"
#include "foundation/jobs/VJobServer.h"
#include "tests/foundation/internet/InternetTestSupport.h"
#include "tests/support/RowDeadline.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace ZpTest;
using VFoundation::VJob;
using VFoundation::VJobServer;
using VFoundation::VObjectRef;
using VInternet::CurlClient;
using VInternet::DataDownloadJob;
using VInternet::FileDownloadJob;
using VInternet::SString;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr time_t kServerTime = 1700000000;

uintmax_t SizeOrZero(const fs::path& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// Polls until the predicate holds or the time runs out.
template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds timeout = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The partial file of a server that gives a date and no ETag: named by the date.
std::string DatedPartialPath(const fs::path& dest, time_t serverTime)
{
    std::tm local{};
    localtime_r(&serverTime, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
    return dest.string() + ".partdownload." + stamp;
}

size_t Count(const std::vector<AccessEntry>& entries, const std::string& method)
{
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const AccessEntry& e) { return e.method == method; }));
}

// The requests for a path once every earlier one has been logged: a last query, marked, is sent
// and waited for (servers log a request as it ends), and left out.
std::vector<AccessEntry> SettledRequestsFor(const std::string& path)
{
    static int markers = 0;
    const std::string marker = "settled=" + std::to_string(++markers);
    const std::string url = (path.rfind("/slow/", 0) == 0 ? HttpsRig::Get().HttpsUrl(path.substr(1))
                                                          : HttpsRig::Get().PyHttpsUrl(path.substr(1))) +
                            "?" + marker;
    int64_t size = 0;
    VFoundation::VDate time;
    CurlClient().QueryFileInfo(SString(url), size, time);
    const auto isMarker = [&](const AccessEntry& e) { return e.uri.find(marker) != std::string::npos; };
    EXPECT_TRUE(HttpsRig::Get().WaitForRequest(path, isMarker));
    std::vector<AccessEntry> entries = HttpsRig::Get().RequestsFor(path);
    entries.erase(std::remove_if(entries.begin(), entries.end(), isMarker), entries.end());
    return entries;
}

// Aborts the job when the scope ends: a test that fails half-way does not wait for a run held on.
struct AbortAtExit {
    FileDownloadJob& job;
    ~AbortAtExit() { job.Abort(); }
};

// What stops a run while it reads a whole file (a resume's read-back, a CRC check of the file in
// place): the job servers stopping at a quit, the job aborted for good at a removal, or a pause.
enum class ReadStop { kQuit, kRemoval, kPause };

// Starts `job` on `server` with every read slowed to a stick's pace, and stops it as `stop` says
// once `readFirst` chunks are read (0: at its first): the stop is taken within a chunk's time and
// the run's end, with room for a busy machine, far below the `chunks` chunks' six seconds.
void StopAfterChunks(VJobServer& server, const VObjectRef<FileDownloadJob>& job, ReadStop stop, int readFirst,
                     int chunks)
{
    const StickPacedReadBack slowed;
    VObjectRef<VJob> queued(job);
    ASSERT_TRUE(server.AddJob(queued, true));
    ASSERT_TRUE(slowed.WaitForChunks(readFirst + 1));
    const auto stoppedAt = std::chrono::steady_clock::now();
    switch (stop) {
    case ReadStop::kQuit: server.StopThreads(); break;
    case ReadStop::kRemoval:
        job->AbortPermanently();
        EXPECT_TRUE(WaitUntil([&] { return job->GetStatus() == VJob::kFinishedAfterFailure; }, 20s));
        break;
    case ReadStop::kPause:
        job->Pause(true);
        EXPECT_TRUE(WaitUntil([&] { return job->GetDownloader().IsPaused(); }, 20s));
        break;
    }
    EXPECT_LT(SecondsSince(stoppedAt), 2.0) << "the read went on";
    EXPECT_LT(slowed.Chunks(), chunks);
}

// The download after such a stop: a paused job, let go, completes within the same attempt; after
// a quit or a removal the next run, made by `makeJob`, does.
template <typename MakeJob>
void CompleteAfterTheStop(VJobServer& server, FileDownloadJob& job, ReadStop stop, const MakeJob& makeJob)
{
    if (stop == ReadStop::kPause) {
        ASSERT_TRUE(job.Pause(false));
        ASSERT_TRUE(WaitUntil([&] { return job.GetStatus() == VJob::kFinishedAfterSuccess; }, 30s))
            << job.GetDownloader().GetErrorText();
        EXPECT_EQ(job.GetAttempts(), 1u) << "a pause is no failed attempt";
    } else {
        auto next = makeJob();
        ASSERT_TRUE(next->DoJob()) << next->GetDownloader().GetErrorText();
    }
    server.StopThreads();
}

class DownloadJobTest : public RigTest {
protected:
    void SetUp() override { dir = MakeScratchDir("jobs"); }
    VObjectRef<FileDownloadJob> MakeJob(const std::string& url, const fs::path& dest)
    {
        VObjectRef<FileDownloadJob> job(new FileDownloadJob());
        job->SetURL(url);
        job->SetDestinationPath(dest.string());
        return job;
    }
    // The only file of the folder whose name marks it as partial (of `name` when given).
    fs::path PartialIn(const fs::path& folder, const std::string& name = "")
    {
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().find(name + ".partdownload.") != std::string::npos)
                return e.path();
        return {};
    }
    fs::path dir;
};

// Aborted mid-file, the job fails and keeps its partial file (stamped with the server's time);
// the next run asks only for the missing bytes.
TEST_F(DownloadJobTest, AbortMidFileThenRunAgainResumes)
{
    // Large beside the slow rate, so the abort lands mid-file even on a slow, busy machine; the
    // second run is at full speed.
    const std::string bytes = RandomBytes(1000000, 21);
    rig->PutFile("resume.bin", bytes, kServerTime);
    const fs::path dest = dir / "resume.bin";
    auto job = MakeJob(rig->HttpsUrl("slow/resume.bin"), dest);

    auto run = std::async(std::launch::async, [&] { return job->DoJob(); });
    ASSERT_TRUE(WaitUntil([&] { return job->GetProgress() >= 0.05f; }));
    EXPECT_TRUE(job->Abort());
    ASSERT_EQ(run.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(run.get());
    EXPECT_FALSE(fs::exists(dest));

    const fs::path partial = PartialIn(dir);
    const auto kept = SizeOrZero(partial);
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, bytes.size());
    EXPECT_EQ(fs::last_write_time(partial), fs::last_write_time(rig->WwwDir() / "resume.bin"));
    EXPECT_EQ(ReadFileBytes(partial), bytes.substr(0, kept));

    // Same file at full speed: the partial file's name still matches its file time.
    job->ClearCancel();
    job->SetURL(rig->HttpsUrl("resume.bin"));
    ASSERT_TRUE(job->DoJob()) << job->GetDownloader().GetErrorText();
    EXPECT_EQ(job->GetAttempts(), 2u);
    EXPECT_EQ(ReadFileBytes(dest), bytes);
    EXPECT_FLOAT_EQ(job->GetProgress(), 1.0f);
    const std::string range = "bytes=" + std::to_string(kept) + "-";
    EXPECT_TRUE(rig->WaitForRequest(
        "/resume.bin",
        [&](const AccessEntry& e) { return e.status == 206 && e.range == range && e.sent == bytes.size() - kept; }))
        << "no 206 for " << range;
}

// Paused, a transfer lets its connection go at once, whether data flows or the connection has
// gone silent (no data comes that could take the pause), and the partial file keeps what arrived.
// Resumed, a new request asks for the rest and the file completes intact, at no cost of an
// attempt; aborted while paused, the run ends at once. Pause itself only waits a moment: it is
// called on the GUI thread.
TEST_F(DownloadJobTest, APauseLetsTheConnectionGoAndTheResumeAsksForTheRest)
{
    const std::string bytes = RandomBytes(600000, 22); // several seconds at the slow rate
    const struct {
        const char* what;
        const char* file;
        bool silent; // else sent at the slow rate
        bool resume; // else aborted while paused
    } cases[] = {
        {"data flowing", "pause-flowing.bin", false, true},
        {"connection silent", "pause-silent.bin", true, true},
        {"connection silent, aborted", "pause-aborted.bin", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rig->PutFile(c.file, bytes, kServerTime);
        // The silent server stops half-way; the path is as the server logs it.
        const std::string path = (c.silent ? "/stall-at/300000/" : "/slow/") + std::string(c.file);
        const std::string url = c.silent ? rig->PyHttpsUrl(path.substr(1)) : rig->HttpsUrl(path.substr(1));
        const fs::path dest = dir / c.file;
        auto job = MakeJob(url, dest);
        auto run = std::async(std::launch::async, [&] { return job->DoJob(); });
        // A case that fails half-way ends the run before waiting for it.
        const AbortAtExit abortAtExit{*job};
        ASSERT_TRUE(WaitUntil(
            [&] { return c.silent ? SizeOrZero(PartialIn(dir, c.file)) == 300000 : job->GetProgress() > 0.05f; }));

        const auto pausedAt = std::chrono::steady_clock::now();
        job->Pause(true);
        EXPECT_LT(SecondsSince(pausedAt), 0.5);
        EXPECT_TRUE(job->IsPausedJob());
        ASSERT_TRUE(WaitUntil([&] { return job->GetDownloader().IsPaused(); }));
        EXPECT_TRUE(job->Pause(true)); // already paused
        // The server logs the first request once its connection has ended.
        ASSERT_TRUE(rig->WaitForRequest(
            path, [&](const AccessEntry& e) { return e.range == "-" && e.sent < bytes.size(); }, 20s))
            << "the paused transfer kept its connection";
        const auto held = SizeOrZero(PartialIn(dir, c.file));
        ASSERT_GT(held, 0u);
        ASSERT_LT(held, bytes.size());

        if (!c.resume) {
            const auto abortAt = std::chrono::steady_clock::now();
            job->Abort();
            ASSERT_EQ(run.wait_for(3s), std::future_status::ready);
            EXPECT_FALSE(run.get());
            EXPECT_LT(SecondsSince(abortAt), 1.0);
            EXPECT_EQ(SizeOrZero(PartialIn(dir, c.file)), held) << "kept for a later run";
            continue;
        }
        ASSERT_TRUE(job->Pause(false));
        EXPECT_FALSE(job->GetDownloader().IsPaused());
        ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
        EXPECT_TRUE(run.get()) << job->GetDownloader().GetErrorText();
        EXPECT_EQ(ReadFileBytes(dest), bytes);
        EXPECT_EQ(job->GetAttempts(), 1u) << "a pause is no failed attempt";
        const std::string range = "bytes=" + std::to_string(held) + "-";
        EXPECT_TRUE(rig->WaitForRequest(path,
                                        [&](const AccessEntry& e) {
                                            return e.method == "GET" && e.status == 206 && e.range == range &&
                                                   e.sent == bytes.size() - held;
                                        }))
            << "no new request for " << range;
        // Once the resumed transfer has completed, nothing more is asked: one taken for paused
        // would be asked for once more.
        const auto asked = SettledRequestsFor(path);
        EXPECT_EQ(Count(asked, "HEAD"), 1u);
        EXPECT_EQ(Count(asked, "GET"), 2u);
    }
}

// A pause that comes while a size query (HEAD) waits for its answer ends that query at once, as it
// ends a transfer: the job is paused within a second, though the server never answers, and no
// attempt is spent. Resumed, it asks again and completes. The query a resume sends first, and the
// one an empty answer brings (is the file known to be empty?), alike.
TEST_F(DownloadJobTest, APauseDuringTheSizeQueryTakesEffectAtOnce)
{
    const std::string bytes = RandomBytes(100000, 27);
    const struct {
        const char* what;
        std::string file, served;
        size_t partial; // bytes of it already held
    } cases[] = {
        {"the query of a resume", "query-pause.bin", bytes, 30000},
        {"the query of an empty answer", "empty-pause.bin", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZpTest::RowDeadline deadline(std::chrono::seconds(60));
        rig->PutFile(c.file, c.served, kServerTime);
        const std::string path = "/silent-head/1/" + c.file;
        const fs::path dest = dir / c.file;
        if (c.partial > 0)
            WritePartialFile(DatedPartialPath(dest, kServerTime), c.served.substr(0, c.partial));
        auto job = MakeJob(rig->PyHttpsUrl(path.substr(1)), dest);
        auto run = std::async(std::launch::async, [&] { return job->DoJob(); });
        const AbortAtExit abortAtExit{*job};
        ASSERT_TRUE(rig->WaitForRequest(
            path, [](const AccessEntry& e) { return e.method == "HEAD" && e.status == 0; }, 20s));

        job->Pause(true);
        EXPECT_TRUE(WaitUntil([&] { return job->GetDownloader().IsPaused(); }, 1s))
            << "the size query did not take the pause";
        EXPECT_EQ(run.wait_for(0s), std::future_status::timeout) << "the run ended instead of waiting";

        ASSERT_TRUE(job->Pause(false));
        ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
        EXPECT_TRUE(run.get()) << job->GetDownloader().GetErrorText();
        EXPECT_TRUE(fs::is_regular_file(dest));
        EXPECT_EQ(ReadFileBytes(dest), c.served);
        EXPECT_EQ(job->GetAttempts(), 1u) << "a pause is no failed attempt";
        if (c.partial > 0) {
            const std::string range = "bytes=" + std::to_string(c.partial) + "-";
            EXPECT_TRUE(rig->WaitForRequest(
                path, [&](const AccessEntry& e) { return e.method == "GET" && e.status == 206 && e.range == range; }));
        }
    }
}

// An abort stops a job whose server never answers, within about a second.
TEST_F(DownloadJobTest, AbortOnSilentServerReturnsWithinASecond)
{
    const struct {
        const char* what;
        std::string url;
    } cases[] = {
        {"no TLS answer", rig->SilentUrl("file.bin")},
        {"no HTTP answer", rig->PyHttpsUrl("never-answer")},
    };
    for (const auto& c : cases) {
        auto job = MakeJob(c.url, dir / "silent.bin");
        auto run = std::async(std::launch::async, [&] { return job->DoJob(); });
        std::this_thread::sleep_for(300ms);
        const auto abortAt = std::chrono::steady_clock::now();
        job->Abort();
        ASSERT_EQ(run.wait_for(3s), std::future_status::ready) << c.what;
        EXPECT_FALSE(run.get()) << c.what;
        EXPECT_LT(SecondsSince(abortAt), 1.3) << c.what;
        EXPECT_TRUE(job->IsCancelled());
    }
}

// Runs `work` on another thread and gives it `limit` to end. When it takes longer, `rescue` frees
// it (so a failing test ends instead of hanging) and the result is false.
bool EndsWithin(std::chrono::milliseconds limit, const std::function<void()>& work, const std::function<void()>& rescue)
{
    auto done = std::async(std::launch::async, work);
    if (done.wait_for(limit) == std::future_status::ready)
        return true;
    while (done.wait_for(100ms) != std::future_status::ready)
        rescue();
    return false;
}

// The low-speed time, set for the process for one test and put back after it.
class ShortLowSpeedTime {
public:
    explicit ShortLowSpeedTime(int seconds) { VInternet::SetLowSpeedTime(seconds); }
    ~ShortLowSpeedTime() { VInternet::SetLowSpeedTime(VInternet::kDefaultLowSpeedSeconds); }
    ShortLowSpeedTime(const ShortLowSpeedTime&) = delete;
    ShortLowSpeedTime& operator=(const ShortLowSpeedTime&) = delete;
};

// A connection that goes silent with its socket open (a dropped NAT entry or Wi-Fi network) ends
// once almost nothing has arrived for the low-speed time: a minute unless set otherwise, here a
// second. The file's run fails as timed out, keeping what arrived, and the next run asks only for
// the rest; a data request ends the same way.
TEST_F(DownloadJobTest, ASilentConnectionEndsAndTheNextRunAsksForTheRest)
{
    EXPECT_EQ(VInternet::GetLowSpeedTime(), 60);
    const ShortLowSpeedTime shortTime(1);
    const std::string bytes = RandomBytes(200, 25);
    rig->PutFile("silent.bin", bytes, kServerTime);
    const std::string path = "/stall-at/100/silent.bin";
    auto job = MakeJob(rig->PyHttpsUrl(path.substr(1)), dir / "silent.bin");
    bool result = true;
    ASSERT_TRUE(EndsWithin(
        20s, [&] { result = job->DoJob(); }, [&] { job->Abort(); }))
        << "the silent connection held the run";
    EXPECT_FALSE(result);
    EXPECT_EQ(job->GetDownloader().GetStatus(), CurlClient::kStatusTimedOut);
    EXPECT_EQ(ReadFileBytes(PartialIn(dir)), bytes.substr(0, 100));

    ASSERT_TRUE(job->DoJob()) << job->GetDownloader().GetErrorText();
    EXPECT_EQ(ReadFileBytes(dir / "silent.bin"), bytes);
    EXPECT_TRUE(rig->WaitForRequest(path, [](const AccessEntry& e) {
        return e.method == "GET" && e.status == 206 && e.range == "bytes=100-" && e.sent == 100;
    }));

    VObjectRef<DataDownloadJob> data(new DataDownloadJob());
    data->SetURL(rig->PyHttpsUrl("stall-after-headers"));
    EXPECT_TRUE(EndsWithin(
        20s, [&] { result = data->DoJob(); }, [&] { data->Abort(); }))
        << "the silent connection held the data request";
    EXPECT_FALSE(result);
}

// An abort that comes before the run has set up its requests is not lost: the job's flag stays set,
// so the run ends at once instead of waiting forever on a server that never answers.
TEST_F(DownloadJobTest, AbortBeforeTheRunIsNotLost)
{
    auto job = MakeJob(rig->PyHttpsUrl("never-answer"), dir / "early.bin");
    job->Abort();
    bool result = true;
    EXPECT_TRUE(EndsWithin(
        3s, [&] { result = job->DoJob(); }, [&] { job->GetDownloader().Cancel(); }));
    EXPECT_FALSE(result);
    EXPECT_EQ(job->GetDownloader().GetStatus(), CurlClient::kStatusCancelled);
    EXPECT_EQ(job->GetAttempts(), 1u);

    // Once the flag is cleared the job runs normally again.
    rig->PutFile("early.bin", "after the abort", kServerTime);
    job->ClearCancel();
    job->SetURL(rig->HttpsUrl("early.bin"));
    ASSERT_TRUE(job->DoJob()) << job->GetDownloader().GetErrorText();
    EXPECT_EQ(ReadFileBytes(dir / "early.bin"), "after the abort");
}

// A job server that stops sets the flags of its running jobs: that ends file and data requests to
// a server that never answers, so stopping does not wait for them forever.
TEST_F(DownloadJobTest, StoppingTheServerEndsRequestsToSilentServers)
{
    // Queries that no earlier request of this program carried (tests may be repeated).
    static int run = 0;
    const std::string fileQuery = "?file" + std::to_string(++run), dataQuery = "?data" + std::to_string(run);
    const std::string url = rig->PyHttpsUrl("never-answer");
    VObjectRef<FileDownloadJob> file = MakeJob(url + fileQuery, dir / "never.bin");
    VObjectRef<DataDownloadJob> data(new DataDownloadJob());
    data->SetURL(url + dataQuery);
    const struct {
        const char* what;
        VObjectRef<VJob> job;
        std::string query;
        std::function<void()> rescue;
    } cases[] = {
        {"file job", VObjectRef<VJob>(file), fileQuery, [&] { file->GetDownloader().Cancel(); }},
        {"data job", VObjectRef<VJob>(data), dataQuery, [&] { data->Abort(); }},
    };
    for (const auto& c : cases) {
        VObjectRef<VJobServer> server(new VJobServer("DownloadServer_1", 10, 1));
        VObjectRef<VJob> job = c.job;
        ASSERT_TRUE(server->AddJob(job, true)) << c.what;
        // The request is under way once the server has read it.
        ASSERT_TRUE(rig->WaitForRequest(
            "/never-answer", [&](const AccessEntry& e) { return e.uri == "/never-answer" + c.query; }, 20s))
            << c.what;
        EXPECT_TRUE(EndsWithin(
            3s, [&] { server->StopThreads(); }, c.rescue))
            << c.what;
        EXPECT_EQ(job->GetStatus(), VJob::kFinishedAfterFailure) << c.what;
    }
}

// A quit (the job servers stop), a removal (the job is aborted for good) or a pause that comes
// while a resume reads its partial file back against its record ends the read-back within a
// chunk, where each waited for the whole file (seconds here, minutes on a stick), whether it comes
// at the first chunk or after a few. The partial file and its record stay as they were: the next
// run goes on from all the record vouches for, and the file completes with the served bytes. So
// does a partial file left without a record, read whole where a CRC checks the file at its end:
// the record begun for it goes, with the chunks already read, and the next run reads it again,
// never cut back to what was read.
TEST_F(DownloadJobTest, AQuitARemovalOrAPauseEndsTheReadBackOfThePartialFile)
{
    constexpr size_t kChunk = VInternet::ResumeRecord::kChunkBytes;
    constexpr int kHeldChunks = 150; // 6 s of reading at the slowed pace
    constexpr size_t kHeld = kHeldChunks * kChunk + 5000;
    const std::string bytes = RandomBytes(kHeld + 200000, 29);
    const uint32_t crc = VInternet::Crc32(bytes.data(), bytes.size());
    const struct {
        const char* what;
        const char* file;
        ReadStop stop;
        bool recorded; // else left without a record, and checked by its CRC
        int readFirst; // chunks read before the stop
    } cases[] = {
        {"a quit", "readback-quit.bin", ReadStop::kQuit, true, 0},
        {"a removal", "readback-removal.bin", ReadStop::kRemoval, true, 0},
        {"a pause", "readback-pause.bin", ReadStop::kPause, true, 0},
        {"a quit, without a record", "readback-unrecorded.bin", ReadStop::kQuit, false, 0},
        {"a quit after the third chunk", "readback-quit-later.bin", ReadStop::kQuit, true, 3},
        {"a quit after the third chunk, without a record", "readback-unrecorded-later.bin", ReadStop::kQuit, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZpTest::RowDeadline deadline(60s);
        rig->PutFile(c.file, bytes, kServerTime);
        const fs::path dest = dir / c.file;
        const fs::path partial = DatedPartialPath(dest, kServerTime), record = dest.string() + ".partdownload-sums";
        if (c.recorded)
            WritePartialFile(partial, bytes.substr(0, kHeld));
        else
            WriteFileBytes(partial, bytes.substr(0, kHeld));
        const std::string recordAsWritten = c.recorded ? ReadFileBytes(record) : std::string();
        // Dated, without an ETag: the partial file's name above.
        const std::string path = "/versioned/" + std::string(c.file),
                          url = rig->PyHttpsUrl(path.substr(1) + "?etag=none");
        const auto makeJob = [&] {
            auto made = MakeJob(url, dest);
            made->SetExpectedCrc(crc);
            made->SetCheckCrc(!c.recorded);
            return made;
        };
        auto job = makeJob();
        const AbortAtExit abortAtExit{*job};
        VObjectRef<VJobServer> server(new VJobServer("DownloadServer_1", 10, 1));
        StopAfterChunks(*server, job, c.stop, c.readFirst, kHeldChunks);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(ReadFileBytes(partial) == bytes.substr(0, kHeld)) << "the partial file was changed";
        if (c.recorded)
            EXPECT_TRUE(ReadFileBytes(record) == recordAsWritten) << "the record was changed";
        else
            EXPECT_FALSE(fs::exists(record)) << "half a record, which would cut the file back";

        CompleteAfterTheStop(*server, *job, c.stop, makeJob);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(ReadFileBytes(dest) == bytes);
        const std::string range = "bytes=" + std::to_string(kHeld) + "-";
        EXPECT_TRUE(rig->WaitForRequest(
            path, [&](const AccessEntry& e) { return e.method == "GET" && e.status == 206 && e.range == range; }))
            << "no resume from all the record vouches for (" << range << ")";
    }
}

// The same stops during the CRC check of a file already at the destination, which a run makes
// before it fetches anything, at its first chunk or after a few: each ends the check within a
// chunk, where it read the whole file
// (seconds here, minutes on a stick). A stopped check judges nothing: the file is neither called
// done nor replaced, set aside or removed; a pause checks it again as it resumes, and after a quit
// or a removal the next run does. The download's own file is then kept unfetched, and one of
// another CRC is fetched and replaced.
TEST_F(DownloadJobTest, AQuitARemovalOrAPauseEndsTheCrcCheckOfTheFileInPlace)
{
    constexpr int kChunks = 150; // 6 s of reading at the slowed pace
    const std::string bytes = RandomBytes(kChunks * VInternet::ReadBack::kChunkBytes, 31);
    const std::string otherVersion = RandomBytes(bytes.size(), 32);
    const uint32_t crc = VInternet::Crc32(bytes.data(), bytes.size());
    const struct {
        const char* what;
        const char* file;
        ReadStop stop;
        bool downloads; // the file in place is the download's, else of another CRC
        int readFirst;  // chunks read before the stop
    } cases[] = {
        {"a quit", "inplace-quit.bin", ReadStop::kQuit, true, 0},
        {"a removal", "inplace-removal.bin", ReadStop::kRemoval, true, 0},
        {"a pause", "inplace-pause.bin", ReadStop::kPause, true, 0},
        {"a quit, another version in place", "inplace-other.bin", ReadStop::kQuit, false, 0},
        {"a quit after the third chunk", "inplace-quit-later.bin", ReadStop::kQuit, true, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ZpTest::RowDeadline deadline(60s);
        rig->PutFile(c.file, bytes, kServerTime);
        const fs::path dest = dir / c.file;
        const std::string inPlace = c.downloads ? bytes : otherVersion;
        WriteFileBytes(dest, inPlace);
        const std::string path = "/versioned/" + std::string(c.file),
                          url = rig->PyHttpsUrl(path.substr(1) + "?etag=none");
        // Those of this row alone: the log keeps an earlier run's of the test.
        const size_t getsBefore = Count(SettledRequestsFor(path), "GET");
        const auto makeJob = [&] {
            auto made = MakeJob(url, dest);
            made->SetExpectedCrc(crc);
            made->SetCheckCrc(true);
            return made;
        };
        auto job = makeJob();
        const AbortAtExit abortAtExit{*job};
        VObjectRef<VJobServer> server(new VJobServer("DownloadServer_1", 10, 1));
        StopAfterChunks(*server, job, c.stop, c.readFirst, kChunks);
        if (HasFatalFailure())
            return;
        EXPECT_NE(job->GetStatus(), VJob::kFinishedAfterSuccess) << "a check stopped half-way passed";
        EXPECT_TRUE(ReadFileBytes(dest) == inPlace) << "the file in place was changed";
        for (const auto& entry : fs::directory_iterator(dir))
            EXPECT_EQ(entry.path().filename().string().rfind(std::string(c.file) + ".", 0), std::string::npos)
                << entry.path() << ": the file in place was set aside, or a fetch began";
        EXPECT_EQ(Count(SettledRequestsFor(path), "GET"), getsBefore) << "fetched while its check was stopped";

        CompleteAfterTheStop(*server, *job, c.stop, makeJob);
        if (HasFatalFailure())
            return;
        EXPECT_TRUE(ReadFileBytes(dest) == bytes);
        EXPECT_EQ(Count(SettledRequestsFor(path), "GET"), getsBefore + (c.downloads ? 0u : 1u));
    }
}

TEST_F(DownloadJobTest, CheckFlagMakesTheJobVerifyItsCrc)
{
    const std::string bytes = RandomBytes(30000, 23);
    rig->PutFile("checked.bin", bytes, kServerTime);
    const fs::path dest = dir / "checked.bin";
    auto job = MakeJob(rig->HttpsUrl("checked.bin"), dest);
    job->SetExpectedCrc(VInternet::Crc32(bytes.data(), bytes.size(), 0) + 1);

    // Without the flag the expected CRC is not used.
    ASSERT_TRUE(job->DoJob());
    EXPECT_TRUE(job->DestinationExists());

    // With it, the file in place (now of the wrong CRC) is fetched again, and the download fails
    // its check: its copy is set aside, and the place keeps what was there.
    job->SetCheckCrc(true);
    EXPECT_FALSE(job->DoJob());
    EXPECT_EQ(job->GetDownloader().GetStatus(), CurlClient::kStatusCrcMismatch);
    EXPECT_EQ(ReadFileBytes(dest), bytes);
    EXPECT_EQ(ReadFileBytes(job->GetDownloader().GetSetAsidePath().Str()), bytes);

    job->SetExpectedCrc(VInternet::Crc32(bytes.data(), bytes.size(), 0));
    ASSERT_TRUE(job->DoJob());
    EXPECT_EQ(ReadFileBytes(dest), bytes);
    EXPECT_EQ(job->GetAttempts(), 3u);

    job->AbortPermanently();
    EXPECT_EQ(job->GetAttempts(), 0xFFFFFFFFu);
    EXPECT_TRUE(job->IsCancelled());
    job->DeleteDestination();
    EXPECT_FALSE(job->DestinationExists());
}

// Records the delegate calls of the jobs it watches.
class Recorder : public VFoundation::IVJobDelegate {
public:
    void JobQueued(VJobServer*, VJob*) override { Add("queued"); }
    void JobStarted(VJobServer*, VJob*) override { Add("started"); }
    void JobSucceeded(VJobServer*, VJob*) override { Add("succeeded"); }
    void JobFailed(VJobServer*, VJob*) override { Add("failed"); }
    void JobFinished(VJobServer*, VJob*) override { Add("finished"); }

    std::vector<std::string> WaitFor(size_t finishedCount)
    {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait_for(hold, 20s, [&] { return m_finished >= finishedCount; });
        return m_events;
    }

private:
    void Add(const char* event)
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_events.emplace_back(event);
        if (std::string(event) == "finished")
            ++m_finished;
        m_changed.notify_all();
    }
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    size_t m_finished = 0;
};

TEST_F(DownloadJobTest, JobsOnAJobServer)
{
    const std::string bytes = RandomBytes(200000, 24);
    rig->PutFile("served.bin", bytes, kServerTime);
    VObjectRef<VJobServer> server(new VJobServer("DownloadServer_1", 10, 1));

    Recorder fileEvents;
    VObjectRef<VJob> fileJob(new FileDownloadJob(&fileEvents));
    auto* download = static_cast<FileDownloadJob*>(fileJob.Get());
    download->SetURL(rig->HttpsUrl("served.bin"));
    download->SetDestinationPath((dir / "served.bin").string());
    ASSERT_TRUE(server->AddJob(fileJob, true));
    EXPECT_EQ(fileEvents.WaitFor(1), (std::vector<std::string>{"queued", "started", "succeeded", "finished"}));
    EXPECT_EQ(ReadFileBytes(dir / "served.bin"), bytes);

    // A data job sends a GET for a blank body and a POST of any other body.
    const struct {
        std::string body;
        const char* method;
    } cases[] = {{"", "GET"}, {" \t\n", "GET"}, {"a=1", "POST"}};
    for (const auto& c : cases) {
        Recorder events;
        VObjectRef<VJob> job(new DataDownloadJob(&events));
        auto* data = static_cast<DataDownloadJob*>(job.Get());
        data->SetURL(rig->PyHttpsUrl("echo"));
        data->SetRequestBody(c.body);
        ASSERT_TRUE(server->AddJob(job, true));
        EXPECT_EQ(events.WaitFor(1).at(2), "succeeded") << c.method;
        const std::string echo(reinterpret_cast<const char*>(data->GetData().GetData()), data->GetData().GetLength());
        EXPECT_NE(echo.find(std::string("\"method\": \"") + c.method + "\""), std::string::npos) << echo;
        EXPECT_EQ(data->GetProgress(), 0.0f);
    }

    // A failing request fails the job.
    Recorder failing;
    VObjectRef<VJob> missing(new DataDownloadJob(&failing));
    static_cast<DataDownloadJob*>(missing.Get())->SetURL(rig->HttpsUrl("missing.json"));
    ASSERT_TRUE(server->AddJob(missing, true));
    EXPECT_EQ(failing.WaitFor(1).at(2), "failed");
    server->StopThreads();
}

TEST(DownloadJobClasses, CreatedByNameWithoutDelegate)
{
    FileDownloadJob::GetStaticClass(); // registered on first use
    DataDownloadJob::GetStaticClass();
    for (const char* name : {"FileDownloadJob", "DataDownloadJob"}) {
        VObjectRef<VFoundation::VObject> object;
        VFoundation::VClass::CreateInstance(object, VFoundation::VClass::FindClass(name));
        ASSERT_TRUE(object) << name;
        EXPECT_STREQ(object->GetClassName(), name);
        EXPECT_TRUE(object->IsKindOf(VJob::GetStaticClass()));
        EXPECT_EQ(static_cast<VJob*>(object.Get())->GetDelegate(), nullptr);
    }
}

} // namespace
