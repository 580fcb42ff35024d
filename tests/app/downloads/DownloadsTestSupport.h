#pragma once

// Shared pieces of the download-engine tests: a shell stand-in that records what the engine
// tells the user and the log, the HTTPS rig with its CA trusted, and a driver that hands a
// package's jobs to a real job server the way the download manager does.

#include "app/downloads/DownloadAggregate.h"
#include "app/downloads/DownloadManager.h"
#include "app/products/ShellServices.h"
#include "foundation/jobs/VJobServer.h"
#include "tests/foundation/internet/PartialFiles.h"
#include "tests/support/HttpsRig.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ZpTest {

// The shell services of a test program: fixed folders under the test home, English texts (the
// key itself), and a record of log lines and message boxes.
class RecordingShell : public IShellServices {
public:
    struct Message {
        std::string title;
        std::string text;
    };

    RecordingShell();

    VFoundation::SString ContentServerUrl() override;
    void GetRegisteredSoftware(RegistrationsCallback) override {}
    void WriteLogLine(const VFoundation::SString& line) override;
    bool IsDetailedErrorLoggingEnabled() override { return false; }
    void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text) override;
    VFoundation::SString Translate(const char* key) override { return VFoundation::SString(key); }
    VFoundation::SString ResourcesPath() override { return Under("Resources"); }
    VFoundation::SString AppSupportPath() override { return Under(".local/share/Zarnworks/Zarn Pellucor"); }
    VFoundation::SString RunningDownloadsPath() override
    {
        return Under(".local/share/Zarnworks/Zarn Pellucor/RunningDownloads");
    }
    VFoundation::SString ScrapeURLPath() override { return Under(".local/share/Zarnworks/Zarn Pellucor/ScrapeURL"); }
    VFoundation::SString LogsFolderPath() override { return Under(".local/state"); }
    VFoundation::SString HistoryLogPath() override;
    VFoundation::SString DownloadLocationPath() override { return Under("Downloads/Zarnworks"); }
    // Recorded, not taken: the location the engine asked to keep, "" when none.
    void StoreDownloadLocationPath(const VFoundation::SString& folder) override;
    std::string StoredDownloadLocation() const;

    // Questions: each is recorded, and answered by the next scripted answer (No when none is
    // left); each folder chooser is recorded as "message|title|start folder" and answered by the
    // next scripted folder (cancelled when none is left).
    bool ConfirmYesNo(const VFoundation::SString& question) override;
    bool ChooseFolder(const VFoundation::SString& message, const VFoundation::SString& title,
                      const VFoundation::SString& startFolder, VFoundation::SString& chosen) override;
    void ScriptAnswers(std::vector<bool> answers);
    void ScriptFolders(std::vector<std::string> folders);
    std::vector<std::string> Questions() const;

    // Tests that count history lines give themselves a file of their own.
    void SetHistoryLogPath(const std::filesystem::path& path);
    void SetContentServerUrl(const std::string& url);

    std::vector<Message> Messages() const;
    std::vector<std::string> LogLines() const;
    bool LogContains(const std::string& text) const;
    // Forgets the records and the scripted answers.
    void ClearRecords();

private:
    static VFoundation::SString Under(const char* relative) { return (TestHome() / relative).string(); }

    mutable std::mutex m_lock;
    std::vector<Message> m_messages;
    std::vector<std::string> m_log;
    std::vector<std::string> m_questions;
    std::string m_storedLocation;
    std::deque<bool> m_answers;
    std::deque<std::string> m_folders;
    std::string m_historyPath;
    std::string m_contentServerUrl;
};

// The program's shell stand-in, installed on first use.
RecordingShell& TestShell();

// Tests against the loopback nginx, with the test CA trusted and the shell stand-in installed.
class RigTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    static inline HttpsRig* rig = nullptr;
};

// Hands out a package's jobs to one job server of `workers` threads the way the download
// manager does on each tick: the next pending job whenever the server has none waiting and the
// package is neither paused, removed nor complete.
class PackageDriver {
public:
    explicit PackageDriver(int workers);
    ~PackageDriver();
    PackageDriver(const PackageDriver&) = delete;
    PackageDriver& operator=(const PackageDriver&) = delete;

    VFoundation::VJobServer* Server() const { return m_server.Get(); }
    void Tick(DownloadAggregate& package);
    // Ticks (every 2 ms) until `done` holds; false after the time-out.
    bool RunUntil(DownloadAggregate& package, const std::function<bool()>& done,
                  std::chrono::seconds timeout = std::chrono::seconds(60));
    // Until every file has succeeded or failed and no job of the package is on the server.
    bool RunToEnd(DownloadAggregate& package, std::chrono::seconds timeout = std::chrono::seconds(60));

private:
    VFoundation::VObjectRef<VFoundation::VJobServer> m_server;
};

// The application's preference domain, as start-up names it; set by the manager's tests.
inline constexpr const char* kApplicationDomain = "com.zarnworks.zarnpellucor";

// Calls the manager's tick every 2 ms until `done` holds; false after the time-out.
bool TickUntil(DownloadManager& manager, const std::function<bool()>& done,
               std::chrono::seconds timeout = std::chrono::seconds(60));

// A job server that runs nothing: it keeps the jobs handed to it, in order, and reports them
// queued as a real server does.
class RecordingServer : public VFoundation::VJobServer {
public:
    RecordingServer() : VJobServer("Recorder", 10, 1) {}
    // Like a server that stops: the jobs it never ran fail.
    ~RecordingServer() override
    {
        for (auto& job : jobs)
            job->SetStatus(this, VFoundation::VJob::kFailed);
    }
    bool AddJob(VFoundation::VObjectRef<VFoundation::VJob>& job, bool) override
    {
        jobs.push_back(job);
        job->SetStatus(this, VFoundation::VJob::kQueued);
        return true;
    }
    std::vector<VFoundation::VObjectRef<VFoundation::VJob>> jobs;
};

// A descriptor file as text, in the layout the folder scan writes. Entries without a CRC get no
// "CRC" attribute.
struct DescriptorEntry {
    std::string filePath;
    bool hasCrc = true;
    uint32_t crc = 0;
};
std::string DescriptorXml(const std::string& webLocation, const std::string& folderName, const std::string& exePathMac,
                          const std::vector<DescriptorEntry>& entries, const std::string& description = "Test package",
                          const char* downloadSize = nullptr);

// The text with XML's special characters escaped, for attribute values.
std::string XmlEscape(const std::string& text);

// zlib's CRC-32 of the bytes.
uint32_t ZlibCrc(const std::string& bytes);

// Every regular file below a folder, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& folder);

// Lines of a text file (without their line feeds).
std::vector<std::string> ReadLines(const std::filesystem::path& path);

// The partial file of `name` served by the rig's nginx: named by the strong ETag nginx gives it.
std::string NginxPartialName(const std::string& name, time_t mtime, size_t size);

// Runs a program (no shell) and returns its exit status, -1 when it could not run.
int RunProgram(const std::vector<std::string>& args);

// A package of the kind given that runs `before` once, ahead of the write-out that comes when every
// file has arrived.
template <class Package>
class WrittenOutAfter : public Package {
public:
    template <class... Arguments>
    explicit WrittenOutAfter(std::function<void()> before, Arguments&&... arguments)
        : Package(std::forward<Arguments>(arguments)...),
          m_before(std::move(before))
    {}
    int WriteOutFiles() override
    {
        if (m_before && this->GetSucceededCount() == static_cast<unsigned>(this->GetFileCount()))
            std::exchange(m_before, nullptr)();
        return Package::WriteOutFiles();
    }

private:
    std::function<void()> m_before;
};

} // namespace ZpTest
