// The HTTP client against the loopback rig: size queries, blocking and asynchronous transfers,
// certificate checks (also after redirects), result mapping, cancellation and the pause handshake.

#include "foundation/internet/CurlClient.h"
#include "foundation/internet/DataDownloader.h"
#include "tests/foundation/internet/InternetTestSupport.h"

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace ZpTest;
using VFoundation::SString;
using VInternet::CurlClient;
using VInternet::DataDownloader;

// Takes the bytes of an asynchronous transfer.
std::string g_received;
size_t Collect(const void* data, size_t size, size_t count, CurlClient*)
{
    g_received.append(static_cast<const char*>(data), size * count);
    return size * count;
}

// Runs an asynchronous transfer to its end; returns ReadTransferResult's answer.
bool RunAsync(CurlClient& client, const std::string& url)
{
    g_received.clear();
    if (!client.StartAsync(url, &Collect))
        return false;
    bool finished = false;
    while (!finished)
        if (!client.PerformStep(finished))
            return false;
    const bool ok = client.ReadTransferResult();
    client.ReleaseHandles();
    return ok;
}

std::string BodyOf(const DataDownloader& d)
{
    return std::string(reinterpret_cast<const char*>(d.GetData().GetData()), d.GetData().GetLength());
}

using CurlClientTest = RigTest;

TEST_F(CurlClientTest, QueryFileInfoReadsSizeAndTime)
{
    struct Case {
        std::string url;
        int64_t size;
        time_t time;
    } cases[] = {
        {rig->HttpsUrl("hello.txt"), 19, 1614693909},
        {rig->PyHttpsUrl("no-last-modified/5"), 5, 0}, // no Last-Modified: the epoch
        {rig->PyHttpsUrl("no-length/5"), -1, 0},       // no Content-Length: -1
    };
    for (const auto& c : cases) {
        CurlClient client;
        int64_t size = 0;
        VFoundation::VDate time;
        ASSERT_TRUE(client.QueryFileInfo(c.url, size, time)) << c.url << ": " << client.GetErrorText();
        EXPECT_EQ(client.GetStatus(), CurlClient::kStatusDone);
        EXPECT_EQ(size, c.size) << c.url;
        EXPECT_EQ(time.GetTime(), c.time) << c.url;
    }
    EXPECT_TRUE(rig->WaitForRequest("/hello.txt", [](const AccessEntry& e) { return e.method == "HEAD"; }));
}

// HTTP errors: the size query and the asynchronous transfer report libcurl's code 22 as status 8;
// the blocking GET only returns false.
TEST_F(CurlClientTest, HttpErrorsFail)
{
    const std::string missing = rig->HttpsUrl("no-such-file.bin");
    LineSink sink;
    CurlClient client;
    client.SetMessageSink(&sink);
    int64_t size = 0;
    VFoundation::VDate time;
    EXPECT_FALSE(client.QueryFileInfo(missing, size, time));
    EXPECT_EQ(client.GetStatus(), CurlClient::kStatusCurlError);
    EXPECT_TRUE(sink.Contains("Curl Result was not OK, and has the code 22")) << sink.All();

    CurlClient async;
    EXPECT_FALSE(RunAsync(async, rig->HttpsUrl("error/x")));
    EXPECT_EQ(async.GetStatus(), CurlClient::kStatusCurlError);
    EXPECT_EQ(async.GetLastResult(), CURLE_HTTP_RETURNED_ERROR);

    DataDownloader blocking;
    EXPECT_FALSE(blocking.Get(rig->PyHttpsUrl("status/404?body=gone")));
    EXPECT_EQ(blocking.GetStatus(), CurlClient::kStatusNone);
    EXPECT_STRNE(blocking.GetErrorText(), "");
}

// A size query that failed tells whether its request reached the server: an error status, or a
// connection closed unanswered as hardened servers close a HEAD's, is the server's own answer; a
// certificate refused is a fault on the way there, the request never sent.
TEST_F(CurlClientTest, AFailedSizeQueryTellsWhetherItReachedTheServer)
{
    const struct {
        const char* what;
        std::string url;
        bool reached;
    } cases[] = {
        {"an HTTP error", rig->HttpsUrl("no-such-file.bin"), true},
        {"nginx closes it unanswered", rig->HttpsUrl("no-head/hello.txt"), true},
        {"another server closes it unanswered", rig->PyHttpsUrl("drop-head/status/200"), true},
        {"a certificate nobody trusts", rig->UntrustedUrl("hello.txt"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CurlClient client;
        int64_t size = 0;
        VFoundation::VDate time;
        EXPECT_FALSE(client.QueryFileInfo(c.url, size, time));
        EXPECT_EQ(client.QueryReachedServer(), c.reached) << client.GetErrorText();
    }
}

// Certificates are verified whatever the scheme of the first URL: nothing turns verification off.
TEST_F(CurlClientTest, CertificateVerificationHoldsAcrossRedirects)
{
    const struct {
        const char* what;
        std::string url;
        bool ok;
    } cases[] = {
        {"trusted https", rig->HttpsUrl("hello.txt"), true},
        {"plain http", rig->HttpUrl("hello.txt"), true},
        {"http redirected to trusted https", rig->HttpUrl("to-https/hello.txt"), true},
        {"untrusted https", rig->UntrustedUrl("hello.txt"), false},
        {"http redirected to untrusted https", rig->HttpUrl("to-untrusted/hello.txt"), false},
        {"redirect that stays on plain http", rig->HttpUrl("redirect/hello.txt"), false},
    };
    for (const auto& c : cases) {
        CurlClient async;
        EXPECT_EQ(RunAsync(async, c.url), c.ok) << c.what;
        EXPECT_EQ(g_received == "Hello from the rig\n", c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(async.GetStatus(), CurlClient::kStatusCurlError) << c.what;
        }

        DataDownloader blocking;
        EXPECT_EQ(blocking.Get(c.url), c.ok) << c.what;
    }
    EXPECT_TRUE(rig->WaitForRequest("/hello.txt", [&](const AccessEntry& e) { return e.port == rig->HttpPort(); }));
    // The rig's own CA is what makes its certificate good.
    VInternet::SetCertificateAuthorityFile("");
    CurlClient withoutRigCa;
    const bool okWithoutCa = RunAsync(withoutRigCa, rig->HttpsUrl("hello.txt"));
    VInternet::SetCertificateAuthorityFile(rig->CaFile().string());
    EXPECT_FALSE(okWithoutCa);
    EXPECT_EQ(withoutRigCa.GetLastResult(), CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(CurlClientTest, AsyncTransferEscapesSpacesAndTracksProgress)
{
    CurlClient client;
    ASSERT_TRUE(RunAsync(client, rig->HttpsUrl("with space.txt"))) << client.GetErrorText();
    EXPECT_EQ(g_received, "a name with a space\n");
    EXPECT_TRUE(rig->WaitForRequest("/with%20space.txt", [](const AccessEntry& e) { return e.status == 200; }));

    const std::string medium = ReadFileBytes(rig->WwwDir() / "medium.bin");
    ASSERT_TRUE(RunAsync(client, rig->HttpsUrl("medium.bin")));
    EXPECT_EQ(g_received, medium);
    VInternet::TransferProgress p;
    EXPECT_TRUE(client.GetProgress(p));
    EXPECT_DOUBLE_EQ(p.totalBytes, static_cast<double>(medium.size()));
    EXPECT_DOUBLE_EQ(p.downloadedBytes, static_cast<double>(medium.size()));
    EXPECT_DOUBLE_EQ(p.percent, 100.0);
    EXPECT_GT(p.speed, 0.0);
}

// Without a length there is no total: percent stays 0 and there is no time estimate.
TEST_F(CurlClientTest, ProgressWithoutTotalHasNoEstimate)
{
    CurlClient client;
    ASSERT_TRUE(RunAsync(client, rig->PyHttpsUrl("no-length/300000")));
    EXPECT_EQ(g_received.size(), 300000u);
    VInternet::TransferProgress p;
    EXPECT_FALSE(client.GetProgress(p));
    EXPECT_EQ(p.percent, 0.0);
    EXPECT_EQ(p.secondsRemaining, -1.0);
    EXPECT_EQ(p.downloadedBytes, 300000.0);
}

TEST_F(CurlClientTest, PostSendsBodyWithItsLength)
{
    DataDownloader post;
    ASSERT_TRUE(post.Post(rig->PyHttpsUrl("echo"), "name=value&x=1"));
    const std::string echo = BodyOf(post);
    EXPECT_NE(echo.find("\"method\": \"POST\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"body\": \"name=value&x=1\""), std::string::npos) << echo;
    EXPECT_NE(echo.find("\"content-length\": \"14\""), std::string::npos) << echo;
    // The body is never cleared: a second request appends.
    ASSERT_TRUE(post.Get(rig->HttpsUrl("hello.txt")));
    EXPECT_EQ(BodyOf(post), echo + "Hello from the rig\n");
}

// A body larger than the downloader accepts ends the transfer instead of filling memory.
TEST_F(CurlClientTest, OversizedBodyIsRefused)
{
    LineSink sink;
    DataDownloader d;
    d.SetMessageSink(&sink);
    d.SetMaxBodyBytes(100000);
    EXPECT_FALSE(d.Get(rig->PyHttpsUrl("no-length/300000")));
    EXPECT_LE(d.GetData().GetLength(), 100000u);
    EXPECT_TRUE(sink.Contains("Response body larger than 100000 bytes")) << sink.All();
    DataDownloader fits;
    fits.SetMaxBodyBytes(300000);
    EXPECT_TRUE(fits.Get(rig->PyHttpsUrl("no-length/300000")));
    EXPECT_EQ(fits.GetData().GetLength(), 300000u);
}

// A resume that names the file time the partial bytes came from is refused (answered in full,
// which libcurl reports as a range error) when the server's file has changed since.
TEST_F(CurlClientTest, ResumeConditionRejectsChangedFile)
{
    const std::string bytes = RandomBytes(200000, 3);
    rig->PutFile("changing.bin", bytes, 1700000000);
    const struct {
        time_t partialFrom;
        bool resumes;
    } cases[] = {{1700000000, true}, {1600000000, false}};
    for (const auto& c : cases) {
        CurlClient client;
        g_received.clear();
        ASSERT_TRUE(client.StartAsync(rig->HttpsUrl("changing.bin"), &Collect));
        ASSERT_TRUE(client.SetResumeFrom(1000, bytes.size()));
        ASSERT_TRUE(client.SetResumeCondition(c.partialFrom));
        bool finished = false;
        while (!finished)
            ASSERT_TRUE(client.PerformStep(finished));
        EXPECT_EQ(client.ReadTransferResult(), c.resumes) << c.partialFrom;
        if (c.resumes)
            EXPECT_EQ(g_received, bytes.substr(1000));
        else
            EXPECT_EQ(client.GetLastResult(), CURLE_RANGE_ERROR);
    }
    // nginx writes the line of the refused transfer when it sees the connection go.
    EXPECT_TRUE(rig->WaitForRequest("/changing.bin", [](const AccessEntry& e) { return e.status == 200; }));
    const auto log = rig->RequestsFor("/changing.bin");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].status, 206);
    EXPECT_EQ(log[0].range, "bytes=1000-");
    EXPECT_EQ(log[0].ifRange, "Tue, 14 Nov 2023 22:13:20 GMT");
    EXPECT_EQ(log[1].status, 200);
}

// A cancelled request returns promptly even when the server says nothing at all.
TEST_F(CurlClientTest, CancelStopsSilentRequests)
{
    const struct {
        const char* what;
        std::string url;
    } cases[] = {
        {"no TLS answer", rig->SilentUrl("x")},
        {"no HTTP answer", rig->PyHttpsUrl("never-answer")},
        {"stalls after headers", rig->PyHttpsUrl("stall-after-headers")},
    };
    for (const auto& c : cases) {
        DataDownloader client;
        std::atomic<std::chrono::steady_clock::time_point> cancelledAt{};
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            cancelledAt = std::chrono::steady_clock::now();
            client.Cancel();
        });
        EXPECT_FALSE(client.Get(c.url)) << c.what;
        const auto returnedAt = std::chrono::steady_clock::now();
        canceller.join();
        // Measured from the cancel itself: a slow machine may start the canceller late.
        const double afterCancel = std::chrono::duration<double>(returnedAt - cancelledAt.load()).count();
        EXPECT_GT(afterCancel, 0.0) << c.what << ": ended before it was cancelled";
        EXPECT_LT(afterCancel, 1.3) << c.what;
        EXPECT_EQ(client.GetStatus(), CurlClient::kStatusCancelled) << c.what;
    }
}

TEST_F(CurlClientTest, TimeoutsEndSilentRequestsByThemselves)
{
    const struct {
        const char* what;
        std::string url;
    } cases[] = {
        {"no TLS answer", rig->SilentUrl("x")},
        {"no HTTP answer", rig->PyHttpsUrl("never-answer")},
    };
    for (const auto& c : cases) {
        DataDownloader client;
        client.SetTimeouts(400, 400);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.Get(c.url)) << c.what;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GT(took, 0.3) << c.what;
        EXPECT_LT(took, 3.0) << c.what;
    }
}

TEST(CurlClientResults, HandleResultMapsCodes)
{
    const struct {
        CURLcode code;
        int status;
        const char* message;
    } cases[] = {
        {CURLE_COULDNT_RESOLVE_HOST, 9, "Curl could not resolve host"},
        {CURLE_OPERATION_TIMEDOUT, 11, "Curl transfer timed out"},
        {CURLE_RECV_ERROR, 10, "Curl receive error"},
        {CURLE_HTTP_RETURNED_ERROR, 8, "Curl Result was not OK, and has the code 22"},
        {CURLE_PEER_FAILED_VERIFICATION, 8, "Curl Result was not OK, and has the code 60"},
    };
    for (const auto& c : cases) {
        LineSink sink;
        CurlClient client;
        client.SetMessageSink(&sink);
        EXPECT_TRUE(client.HandleResult(c.code));
        EXPECT_EQ(client.GetStatus(), c.status) << c.code;
        EXPECT_EQ(sink.All(), std::string(c.message) + "\n");
    }
    CurlClient client;
    EXPECT_FALSE(client.HandleResult(CURLE_OK));
    EXPECT_EQ(client.GetStatus(), CurlClient::kStatusNone);
}

// Pause requested and withdrawn before the transfer took it: no pause, nothing to resume.
TEST(CurlClientPause, WithdrawnRequestNeverPauses)
{
    CurlClient client;
    client.SetPaused(true);
    EXPECT_FALSE(client.IsPaused());
    client.SetPaused(true); // still only requested
    client.SetPaused(false);
    EXPECT_FALSE(client.IsPaused());
}

TEST(CurlClientProgress, CompletionRecordKeepsResumeOffset)
{
    CurlClient client;
    VInternet::TransferProgress p;
    EXPECT_FALSE(client.GetProgress(p));
    client.SetProgressComplete(1234);
    EXPECT_TRUE(client.GetProgress(p));
    EXPECT_EQ(p.totalBytes, 1234);
    EXPECT_EQ(p.downloadedBytes, 1234);
    EXPECT_EQ(p.finalSize, 1234);
    EXPECT_EQ(p.percent, 100);
    EXPECT_EQ(p.secondsRemaining, 0);
    EXPECT_EQ(p.resumeOffset, 0);
}

TEST(ReplaceAll, ReplacesEveryOccurrenceOnce)
{
    const struct {
        std::string text, from, to, expected;
    } cases[] = {
        {"a b  c", " ", "%20", "a%20b%20%20c"},
        {"", " ", "%20", ""},
        {"no spaces", "x", "y", "no spaces"},
        {"aaa", "a", "aa", "aaaaaa"}, // the inserted text is not searched again
        {"abab", "ab", "", ""},
    };
    for (auto c : cases) {
        VInternet::ReplaceAll(c.text, c.from, c.to);
        EXPECT_EQ(c.text, c.expected);
    }
}

// The rig lives as long as the program holds it, whichever thread started it, and stops when
// released.
TEST(HttpsRigLifetime, OutlivesTheThreadThatStartedIt)
{
    std::unique_ptr<HttpsRig> own;
    std::thread([&] { own = std::make_unique<HttpsRig>(MakeScratchDir("own-rig")); }).join();
    std::this_thread::sleep_for(std::chrono::seconds(1)); // a rig told to stop is gone by now
    const SString previousCa = VInternet::GetCertificateAuthorityFile();
    VInternet::SetCertificateAuthorityFile(own->CaFile().string());
    const std::string url = own->HttpsUrl("hello.txt");
    DataDownloader whileHeld;
    EXPECT_TRUE(whileHeld.Get(url)) << whileHeld.GetErrorText();
    own.reset();
    DataDownloader afterRelease;
    EXPECT_FALSE(afterRelease.Get(url));
    VInternet::SetCertificateAuthorityFile(previousCa);
}

// A transfer paused mid-file lets its connection go; a run started again while the pause still
// stands starts paused and ends at once, before any byte, however the last one ended; once the
// pause is withdrawn, the next run fetches. The first answer stands still after its first bytes,
// so the pause is taken mid-file; the later ones end by themselves at the same point, so a run
// that failed to pause ends instead of waiting.
TEST_F(CurlClientTest, APausedTransferStartsPausedAgainUntilResumed)
{
    constexpr size_t kStop = 40000;
    const std::string bytes = RandomBytes(3 * kStop, 7);
    rig->PutFile("paused.bin", bytes);
    const std::string stalling = "stall-at/" + std::to_string(kStop) + "/paused.bin";
    const std::string cut = "cut-at/" + std::to_string(kStop) + "/paused.bin";
    CurlClient client;
    const auto runToTheEnd = [&client] {
        bool finished = false;
        while (!finished)
            ASSERT_TRUE(client.PerformStep(finished));
    };

    g_received.clear();
    ASSERT_TRUE(client.StartAsync(rig->PyHttpsUrl(stalling), &Collect));
    bool finished = false;
    while (g_received.size() < kStop) {
        ASSERT_TRUE(client.PerformStep(finished));
        ASSERT_FALSE(finished) << client.GetErrorText();
    }
    client.SetPaused(true);
    runToTheEnd();
    EXPECT_TRUE(client.StoppedForPause());
    EXPECT_TRUE(client.IsPaused());
    client.ReleaseHandles();
    EXPECT_TRUE(rig->WaitForRequest("/" + stalling, [](const AccessEntry& e) { return e.sent == kStop; }))
        << "the paused transfer's connection was not let go";

    g_received.clear();
    ASSERT_TRUE(client.StartAsync(rig->PyHttpsUrl(cut), &Collect));
    runToTheEnd();
    EXPECT_TRUE(client.StoppedForPause()) << "a run started while paused did not pause";
    EXPECT_TRUE(client.IsPaused());
    EXPECT_EQ(g_received.size(), 0u) << "bytes arrived while paused";
    client.ReleaseHandles();

    client.SetPaused(false);
    g_received.clear();
    ASSERT_TRUE(client.StartAsync(rig->PyHttpsUrl(cut), &Collect));
    runToTheEnd();
    EXPECT_FALSE(client.StoppedForPause());
    EXPECT_FALSE(client.IsPaused());
    EXPECT_TRUE(g_received == bytes.substr(0, kStop)) << g_received.size() << " bytes after the resume";
    client.ReleaseHandles();
}

} // namespace
