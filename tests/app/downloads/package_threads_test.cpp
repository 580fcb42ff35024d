// Packages under concurrency: job callbacks on four workers against the GUI thread's scheduling,
// queries and controls; the folder scan's progress and cancel read and set from another thread.
// Run under ThreadSanitizer as well.

#include "app/downloads/DownloadFileAggregate.h"
#include "app/downloads/ScanJob.h"
#include "tests/app/downloads/DownloadsTestSupport.h"

#include <future>
#include <thread>

namespace {

using namespace ZpTest;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs downloads and a folder scan on other threads while the test's own thread keeps calling into
// the same objects. The first test ticks a 40-file package and a single file through one shared
// driver, and between ticks it takes a Snapshot of each and toggles pause, checking bounds on
// every pass and exact totals once both are complete. The second polls a scan's progress while it
// runs, once to its end and once cancelled on the way.
class PackageThreadsTest : public RigTest {};

// Everything the footer, the rows and the manager ask of a package on each tick.
struct Snapshot {
    bool finished, complete, failures, running, checking;
    unsigned succeeded, failed;
    size_t active;
    int64_t size;
    uint64_t downloaded, present;
};

Snapshot Query(DownloadAggregate& package)
{
    // The fields are filled by position, so this order must match Snapshot's; two swapped bools
    // would still compile. Each value comes from its own call, made in turn while callbacks may
    // run, so the fields need not describe one instant.
    return {package.IsFinished(),
            package.IsComplete(),
            package.HasFailures(),
            package.HasRunningJobs(),
            package.IsCheckingExistingFiles(),
            package.GetSucceededCount(),
            package.GetFailedCount(),
            package.GetActiveProgress(true).size(),
            package.GetDownloadSize(),
            package.GetBytesDownloaded(),
            package.GetBytesAlreadyPresent()};
}

TEST_F(PackageThreadsTest, CallbacksOnFourWorkersAgainstQueriesAndControls)
{
    const fs::path dir = MakeScratchDir("threads");
    const fs::path location = dir / "Downloads";
    TestShell().SetHistoryLogPath(dir / "history.log");
    constexpr int kFiles = 40;
    std::vector<DescriptorEntry> entries;
    uint64_t total = 0;
    for (int i = 0; i < kFiles; ++i) {
        const std::string bytes = RandomBytes(20000 + 1000 * i, 100 + i);
        const std::string name = "f" + std::to_string(i) + ".bin";
        WriteFileBytes(rig->WwwDir() / "threads" / name, bytes);
        entries.push_back({name, true, ZlibCrc(bytes)});
        // Sizes run from 20000 to 59000 bytes, which makes the total 1580000.
        total += bytes.size();
    }
    WriteFileBytes(location / "Threads" / "f0.bin", "stale"); // one file checked in place first
    const fs::path ticket = dir / "Threads.zarndownload";
    WriteFileBytes(ticket, DescriptorXml(rig->HttpsUrl("threads"), "Threads", "", entries));
    VObjectRef<DownloadAggregate> package(new DownloadAggregate(ticket.string(), location.string()));
    rig->PutFile("threads-single/one.bin", RandomBytes(200000, 7));
    VObjectRef<DownloadFileAggregate> single(
        new DownloadFileAggregate(rig->HttpsUrl("slow/threads-single/one.bin"), location.string(), ""));

    PackageDriver driver(4);
    uint64_t lastDownloaded = 0;
    int ticks = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    // A failed file does not end this loop; only both completing or the 60 seconds do, and the
    // asserts below then tell which.
    while (!(package->IsComplete() && single->IsComplete()) && std::chrono::steady_clock::now() < deadline) {
        driver.Tick(*package);
        driver.Tick(*single);
        const Snapshot s = Query(*package);
        EXPECT_LE(s.succeeded + s.failed, static_cast<unsigned>(kFiles));
        EXPECT_LE(s.active, 4u);
        // The count may stand still, as during the pause, but must never fall from one tick to the
        // next.
        EXPECT_GE(s.downloaded, lastDownloaded);
        lastDownloaded = s.downloaded;
        Query(*single);
        package->GetFailedFilesReport();
        // The left side runs first, so ticks grows once per pass. The two toggles cancel out,
        // which the IsPaused check after the loop relies on.
        if (++ticks == 20 || ticks == 40) {
            package->TogglePause(); // paused, then running again
            single->TogglePause();
        }
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(package->IsComplete()) << package->GetFailedFilesReport().Str();
    ASSERT_TRUE(single->IsComplete()) << single->GetFailedFilesReport().Str();
    EXPECT_FALSE(package->IsPaused());
    // The five stale bytes of f0.bin must not add to the sum, which is exactly the served size.
    EXPECT_EQ(package->GetBytesDownloaded() + package->GetBytesAlreadyPresent(), total);
    // One line for the package and one for the single file.
    EXPECT_EQ(ReadLines(dir / "history.log").size(), 2u);
    // Released while the server may still report the last jobs' ends: the reports go nowhere.
    package.Reset();
    single.Reset();
}

TEST_F(PackageThreadsTest, ScanProgressAndCancelFromAnotherThread)
{
    const fs::path root = MakeScratchDir("scan-threads");
    for (int i = 0; i < 300; ++i)
        WriteFileBytes(root / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i)), std::string(500, 'q'));
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "to the end");
        VObjectRef<ScanJob> job = ScanJob::Create();
        // Written beside the scanned folder, not in it, and under a name for each pass, so the
        // full pass's file cannot be mistaken for the cancelled one's.
        const fs::path out = root.parent_path() / (cancel ? "cancelled.zarndownload" : "full.zarndownload");
        job->SetParameters(root.string(), out.string(), "https://x.invalid", "", "", "", "", "");
        // A deferred launch would never report ready and the loop below would not end, so the
        // policy is explicit.
        auto run = std::async(std::launch::async, [&] { return job->DoJob(); });
        float last = 0;
        while (run.wait_for(1ms) != std::future_status::ready) {
            const float progress = job->GetProgress();
            EXPECT_GE(progress, last);
            last = progress;
            // Later polls may set the flag again until the job returns.
            if (cancel && progress > 0.2f)
                job->SetCancelFlag();
        }
        EXPECT_EQ(run.get(), !cancel);
        EXPECT_EQ(fs::exists(out), !cancel);
    }
}

} // namespace
