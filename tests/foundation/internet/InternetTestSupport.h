#pragma once

// Shared pieces of the HTTP tests: the rig with its CA trusted, a sink that keeps the client's
// lines, and a driver that runs a FileDownloader the way a job does.

#include "foundation/internet/CurlClient.h"
#include "foundation/internet/FileDownloader.h"
#include "tests/foundation/internet/PartialFiles.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

namespace ZpTest {

class RigTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        rig = &HttpsRig::Get();
        VInternet::SetCertificateAuthorityFile(rig->CaFile().string());
    }
    static inline HttpsRig* rig = nullptr;
};

class LineSink : public VInternet::TransferLogSink {
public:
    void Write(const char* line) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.emplace_back(line);
    }
    bool Contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        return std::any_of(m_lines.begin(), m_lines.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::string All() const
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::string all;
        for (const auto& l : m_lines)
            all += l + "\n";
        return all;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

// Start, poll until finished, finish: what FileDownloadJob does, without a job server.
inline bool RunDownload(VInternet::FileDownloader& d, const std::string& url, const std::string& dest,
                        const uint32_t* crc = nullptr)
{
    if (!d.Start(url, dest, crc))
        return false;
    if (d.GetStatus() == VInternet::CurlClient::kStatusDone)
        return true;
    bool finished = false;
    while (!finished)
        if (!d.Poll(finished))
            return false;
    return d.Finish(crc);
}

inline double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace ZpTest
