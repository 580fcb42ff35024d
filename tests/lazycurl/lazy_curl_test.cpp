// libcurl loaded at the first transfer through a table of its functions. The first test must run
// first: it sees the process before libcurl is loaded. The transfers read a local file through
// file://, so every option value libcurl reads back (long, pointer, callback, curl_off_t) shows
// in what arrives. No test here uses the program's own library but the last, which names a
// too old one for it.

#include "foundation/internet/CurlClient.h"
#include "lib/lazycurl/LazyCurl.h"
#include "tests/support/TestEnvironment.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kContent = "0123456789abcdef";
constexpr const char* kMissingLibrary = "libzp-no-such-curl.so.4";

bool LibcurlMapped()
{
    void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

// The real library, for the tests that transfer.
LazyCurl::Loader& Libcurl()
{
    static LazyCurl::Loader* loader = new LazyCurl::Loader("libcurl.so.4");
    return *loader;
}

std::string LocalFileUrl()
{
    const auto path = ZpTest::TestHome() / "content.txt";
    ZpTest::WriteFileBytes(path, kContent);
    return "file://" + path.string();
}

std::size_t Append(char* data, std::size_t size, std::size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct Transfer {
    CURLcode result = CURLE_FAILED_INIT;
    std::string body;
    curl_off_t downloaded = -1;
    long fileTime = -1;
};

// From an offset (a curl_off_t option), with the file's time asked for (a long option).
Transfer Fetch(const LazyCurl::Library& curl, const std::string& url, curl_off_t offset)
{
    Transfer transfer;
    CURL* easy = curl.EasyInit();
    if (!easy)
        return transfer;
    curl.EasySetOption(easy, CURLOPT_URL, url.c_str());
    curl.EasySetOption(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl.EasySetOption(easy, CURLOPT_WRITEDATA, &transfer.body);
    curl.EasySetOption(easy, CURLOPT_RESUME_FROM_LARGE, offset);
    curl.EasySetOption(easy, CURLOPT_FILETIME, 1L);
    transfer.result = curl.EasyPerform(easy);
    curl.EasyGetInfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &transfer.downloaded);
    curl.EasyGetInfo(easy, CURLINFO_FILETIME, &transfer.fileTime);
    curl.EasyCleanup(easy);
    return transfer;
}

TEST(LazyCurl, NothingIsLoadedBeforeTheFirstUseWhichSeveralThreadsMayMakeAtOnce)
{
    ASSERT_FALSE(LibcurlMapped());
    EXPECT_EQ(Libcurl().IfLoaded(), nullptr);
    EXPECT_FALSE(LibcurlMapped());

    const std::string url = LocalFileUrl();
    std::vector<Transfer> transfers(4);
    std::vector<const LazyCurl::Library*> tables(transfers.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < transfers.size(); ++i)
        threads.emplace_back([&, i] {
            tables[i] = Libcurl().Load();
            if (tables[i])
                transfers[i] = Fetch(*tables[i], url, 0);
        });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < transfers.size(); ++i) {
        EXPECT_EQ(tables[i], tables[0]) << "one table for every thread";
        EXPECT_EQ(transfers[i].result, CURLE_OK);
        EXPECT_EQ(transfers[i].body, kContent);
    }
    EXPECT_NE(Libcurl().IfLoaded(), nullptr);
    EXPECT_TRUE(LibcurlMapped());
    EXPECT_EQ(Libcurl().Failure(), "");
}

TEST(LazyCurl, EveryKindOfOptionValueReachesLibcurl)
{
    const LazyCurl::Library* curl = Libcurl().Load();
    ASSERT_NE(curl, nullptr);
    const std::string url = LocalFileUrl();
    struct stat info {};
    ASSERT_EQ(stat((ZpTest::TestHome() / "content.txt").c_str(), &info), 0);

    const Transfer transfer = Fetch(*curl, url, 10);
    EXPECT_EQ(transfer.result, CURLE_OK);
    EXPECT_EQ(transfer.body, "abcdef");
    EXPECT_EQ(transfer.downloaded, 6);
    EXPECT_EQ(transfer.fileTime, static_cast<long>(info.st_mtime));

    // The share's data kinds travel as int: a known one is taken, an unknown one refused.
    CURLSH* share = curl->ShareInit();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(curl->ShareSetOption(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS), CURLSHE_OK);
    EXPECT_EQ(curl->ShareSetOption(share, CURLSHOPT_SHARE, static_cast<curl_lock_data>(1000)), CURLSHE_BAD_OPTION);
    EXPECT_EQ(curl->ShareSetOption(share, CURLSHOPT_UNSHARE, CURL_LOCK_DATA_DNS), CURLSHE_OK);
    EXPECT_EQ(curl->ShareCleanup(share), CURLSHE_OK);
}

TEST(LazyCurl, AMultiTransferRunsToItsEnd)
{
    const LazyCurl::Library* curl = Libcurl().Load();
    ASSERT_NE(curl, nullptr);
    const std::string url = LocalFileUrl();
    std::string body;
    CURL* easy = curl->EasyInit();
    CURLM* multi = curl->MultiInit();
    ASSERT_NE(easy, nullptr);
    ASSERT_NE(multi, nullptr);
    curl->EasySetOption(easy, CURLOPT_URL, url.c_str());
    curl->EasySetOption(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl->EasySetOption(easy, CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(curl->MultiAddHandle(multi, easy), CURLM_OK);
    EXPECT_EQ(curl->MultiWakeup(multi), CURLM_OK);
    int running = 1;
    while (running > 0 && curl->MultiPerform(multi, &running) == CURLM_OK && running > 0)
        curl->MultiPoll(multi, nullptr, 0, 100, nullptr);
    int queued = 0;
    CURLMsg* message = curl->MultiInfoRead(multi, &queued);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->msg, CURLMSG_DONE);
    EXPECT_EQ(message->data.result, CURLE_OK);
    EXPECT_EQ(body, kContent);
    EXPECT_EQ(curl->MultiRemoveHandle(multi, easy), CURLM_OK);
    curl->EasyCleanup(easy);
    EXPECT_EQ(curl->MultiCleanup(multi), CURLM_OK);
}

std::size_t Keep(const void*, std::size_t size, std::size_t count, VInternet::CurlClient*) { return size * count; }

// A missing library, or one too old, is a reason the transfer fails with: the program goes on,
// and the connection check shows the reason.
TEST(LazyCurl, AMissingOrTooOldLibraryIsTheTransfersErrorNotTheProgramsEnd)
{
    LazyCurl::Loader missing(kMissingLibrary);
    EXPECT_EQ(missing.Load(), nullptr);
    EXPECT_NE(missing.Failure().find(std::string(kMissingLibrary) + " could not be loaded"), std::string::npos)
        << missing.Failure();
    EXPECT_EQ(missing.Load(), nullptr) << "tried once";

    // A library with every function called but without the options every transfer sets is
    // refused when it is loaded, naming the version found and the one needed.
    ASSERT_TRUE(LazyCurl::UseProgramLibrary(ZP_FAKE_OLD_LIBCURL));
    EXPECT_EQ(VInternet::GetTransferLibraryProblem().Str(), "") << "nothing tried yet";
    VInternet::CurlClient client;
    EXPECT_FALSE(client.Get(VFoundation::SString(LocalFileUrl()), &Keep));
    const std::string problem = VInternet::GetTransferLibraryProblem().Str();
    for (const char* part : {"libcurl 7.81.0", "older than 7.85.0", ZP_FAKE_OLD_LIBCURL})
        EXPECT_NE(problem.find(part), std::string::npos) << part << " in " << problem;
    EXPECT_EQ(std::string(client.GetErrorText()), problem.substr(0, CURL_ERROR_SIZE - 1));
    EXPECT_EQ(client.GetStatus(), VInternet::CurlClient::kStatusCurlError);
    EXPECT_FALSE(LazyCurl::UseProgramLibrary("libcurl.so.4")) << "named once, before the first use";
}

} // namespace
