// libcurl loaded on its first use. The first test must run first: it sees the process before
// libcurl is loaded. The transfers read a local file through file://, so every option value
// libcurl reads back (long, pointer, callback, curl_off_t) shows in what arrives.

#include "lib/lazycurl/LazyCurl.h"
#include "tests/support/TestEnvironment.h"

#include <curl/curl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kContent = "0123456789abcdef";

bool LibcurlMapped()
{
    void* library = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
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
Transfer Fetch(const std::string& url, curl_off_t offset)
{
    Transfer transfer;
    CURL* easy = curl_easy_init();
    if (!easy)
        return transfer;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer.body);
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, offset);
    curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
    transfer.result = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &transfer.downloaded);
    curl_easy_getinfo(easy, CURLINFO_FILETIME, &transfer.fileTime);
    curl_easy_cleanup(easy);
    return transfer;
}

TEST(LazyCurl, NothingIsLoadedBeforeTheFirstUseWhichSeveralThreadsMayMakeAtOnce)
{
    ASSERT_FALSE(LibcurlMapped());
    // A global initialisation alone is kept for the load.
    EXPECT_EQ(curl_global_init(CURL_GLOBAL_ALL), CURLE_OK);
    EXPECT_FALSE(LazyCurl::IsLoaded());
    EXPECT_FALSE(LibcurlMapped());

    const std::string url = LocalFileUrl();
    std::vector<Transfer> transfers(4);
    std::vector<std::thread> threads;
    for (Transfer& transfer : transfers)
        threads.emplace_back([&transfer, &url] { transfer = Fetch(url, 0); });
    for (std::thread& thread : threads)
        thread.join();
    for (const Transfer& transfer : transfers) {
        EXPECT_EQ(transfer.result, CURLE_OK);
        EXPECT_EQ(transfer.body, kContent);
    }
    EXPECT_TRUE(LazyCurl::IsLoaded());
    EXPECT_TRUE(LibcurlMapped());
    curl_global_cleanup();
}

TEST(LazyCurl, EveryKindOfOptionValueReachesLibcurl)
{
    const std::string url = LocalFileUrl();
    struct stat info {};
    ASSERT_EQ(stat((ZpTest::TestHome() / "content.txt").c_str(), &info), 0);

    const Transfer transfer = Fetch(url, 10);
    EXPECT_EQ(transfer.result, CURLE_OK);
    EXPECT_EQ(transfer.body, "abcdef");
    EXPECT_EQ(transfer.downloaded, 6);
    EXPECT_EQ(transfer.fileTime, static_cast<long>(info.st_mtime));

    // The share's data kinds travel as int: a known one is taken, an unknown one refused.
    CURLSH* share = curl_share_init();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS), CURLSHE_OK);
    EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_SHARE, static_cast<curl_lock_data>(1000)), CURLSHE_BAD_OPTION);
    EXPECT_EQ(curl_share_setopt(share, CURLSHOPT_UNSHARE, CURL_LOCK_DATA_DNS), CURLSHE_OK);
    EXPECT_EQ(curl_share_cleanup(share), CURLSHE_OK);
}

TEST(LazyCurl, AMultiTransferRunsToItsEnd)
{
    const std::string url = LocalFileUrl();
    std::string body;
    CURL* easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    ASSERT_NE(easy, nullptr);
    ASSERT_NE(multi, nullptr);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    ASSERT_EQ(curl_multi_add_handle(multi, easy), CURLM_OK);
    EXPECT_EQ(curl_multi_wakeup(multi), CURLM_OK);
    int running = 1;
    while (running > 0 && curl_multi_perform(multi, &running) == CURLM_OK && running > 0)
        curl_multi_poll(multi, nullptr, 0, 100, nullptr);
    int queued = 0;
    CURLMsg* message = curl_multi_info_read(multi, &queued);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->msg, CURLMSG_DONE);
    EXPECT_EQ(message->data.result, CURLE_OK);
    EXPECT_EQ(body, kContent);
    EXPECT_EQ(curl_multi_remove_handle(multi, easy), CURLM_OK);
    curl_easy_cleanup(easy);
    EXPECT_EQ(curl_multi_cleanup(multi), CURLM_OK);
}

} // namespace
