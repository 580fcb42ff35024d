// The application log: what reaches the file, in which order, and what a run leaves behind.

#include "app/LogFile.h"
#include "app/downloads/HistoryLog.h"
#include "tests/app/shell/ShellTestSupport.h"
#include "tests/support/RowDeadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using ShellTest::LogLines;
using ShellTest::ReadLog;

namespace {

class LogFileTest : public testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(LogsFolderPath().Str()); }
};

} // namespace

TEST_F(LogFileTest, StartsWithTheShortHostReport)
{
    LogFile log;
    ASSERT_TRUE(log.IsOpen());
    const auto contents = ReadLog();
    EXPECT_EQ(contents.report.rfind("\nDetecting host architecture:\nHostName:", 0), 0u) << contents.report;
    for (const char* label : {"UserName:", "UserHome:", "Byte order:", "Physical Memory:", "CPU speed:",
                              "Number of CPUs:", "Processor name:", "Operating system:", "OS major version:"})
        EXPECT_NE(contents.report.find(std::string("\n") + label), std::string::npos) << label;
    EXPECT_EQ(contents.report.find("SSE"), std::string::npos) << "the short report has no processor features";
    EXPECT_EQ(contents.report.find("build:"), std::string::npos);
    EXPECT_TRUE(contents.lines.empty());
}

TEST_F(LogFileTest, TheFirst250LinesBetweenFlushesAreWrittenInOrder)
{
    LogFile log;
    for (int i = 0; i < 251; ++i)
        log.WriteLine(("line " + std::to_string(i)).c_str());
    EXPECT_TRUE(LogLines().empty()) << "lines reach the file only when flushed";
    log.FlushQueue();

    std::vector<std::string> expected;
    for (int i = 0; i < 250; ++i)
        expected.push_back("line " + std::to_string(i));
    EXPECT_EQ(LogLines(), expected);

    // The ring has room again after the flush, and keeps its order across the wrap.
    log.WriteLine("after the flush");
    log.FlushQueue();
    EXPECT_EQ(LogLines().back(), "after the flush");
}

TEST_F(LogFileTest, LineBreaksEmptyTextsAndNullWriteLinesAsGiven)
{
    LogFile log;
    log.WriteLine("first half\nsecond half");
    log.WriteLine("");
    log.WriteLine(static_cast<const char*>(nullptr));
    log.WriteLine(VFoundation::SString("from a string"));
    log.WriteLine("  spaces kept  ");
    log.FlushQueue();
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"first half", "second half", "", "", "from a string", "  spaces kept  "}));
}

TEST_F(LogFileTest, ARestartKeepsOnlyTheNewRunAndShutDownWritesWhatIsQueued)
{
    {
        LogFile first;
        first.WriteLine("first run, flushed");
        first.FlushQueue();
        first.WriteLine("first run, written at shut-down");
    }
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"first run, flushed", "first run, written at shut-down"}));

    LogFile second;
    EXPECT_TRUE(LogLines().empty());
    second.WriteLine("second run");
    second.FlushQueue();
    EXPECT_EQ(LogLines(), std::vector<std::string>{"second run"});
}

TEST_F(LogFileTest, ALogThatCannotBeOpenedSaysSoOnceAndKeepsItsLinesQueued)
{
    // A folder where the file should be: it cannot be opened for writing, even by root.
    std::filesystem::create_directories(LogFilePath().Str());
    testing::internal::CaptureStderr();
    {
        LogFile log;
        EXPECT_FALSE(log.IsOpen());
        for (int i = 0; i < 260; ++i)
            log.WriteLine("queued");
        log.FlushQueue();
        // The queued lines are released with the log (the leak checker watches).
    }
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Zarn Pellucor.log"), std::string::npos) << errors;
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_TRUE(std::filesystem::is_directory(LogFilePath().Str()));
}

TEST_F(LogFileTest, TheApplicationRouteWritesToTheAttachedLogOrToStandardError)
{
    testing::internal::CaptureStderr();
    LogFile::WriteApplicationLine("nobody attached");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "nobody attached\n");

    LogFile log;
    LogFile::AttachApplicationLog(&log);
    LogFile::WriteApplicationLine("attached");
    LogFile::WriteApplicationLineOnce("a complaint about a setting");
    LogFile::WriteApplicationLineOnce("a complaint about a setting");
    LogFile::WriteApplicationLineOnce("another complaint");
    LogFile::AttachApplicationLog(nullptr);
    log.FlushQueue();
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"attached", "a complaint about a setting", "another complaint"}));
}

TEST_F(LogFileTest, EveryRouteToTheLogKeepsSecretsOut)
{
    testing::internal::CaptureStderr();
    LogFile::WriteApplicationLine("grant_type=refresh_token&refresh_token=r-1");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "grant_type=refresh_token&refresh_token=[redacted]\n");

    LogFile log;
    LogFile::AttachApplicationLog(&log);
    LogFile::WriteApplicationLine("Failed to get registered software. Error details: {'accessToken': 'a-2'}");
    LogFile::AttachApplicationLog(nullptr);
    log.WriteLine("password: p-3");
    log.WriteLine(VFoundation::SString("Authorization: Bearer b-4"));
    log.FlushQueue();
    EXPECT_EQ(LogLines(), (std::vector<std::string>{
                              "Failed to get registered software. Error details: {'accessToken': '[redacted]'}",
                              "password: [redacted]",
                              "Authorization: Bearer [redacted]",
                          }));
}

// Common shapes of secrets in server answers, request traces and addresses: each is redacted in
// the log and in a file written beside it, and ordinary text that merely resembles one stays.
TEST_F(LogFileTest, CommonSecretShapesAreRedactedInTheFiles)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Authorization: Basic dXNlcjpwYXNz", "Authorization: Basic [redacted]"},
        {"proxy-authorization: Digest username=\"u\", response=\"r\"", "proxy-authorization: Digest [redacted]"},
        {"db_password=hunter2&user=alice", "db_password=[redacted]&user=alice"},
        {"password = hunter2", "password = [redacted]"},
        {"{\"newPassword\": \"p1\", \"userName\": \"alice\"}",
         "{\"newPassword\": \"[redacted]\", \"userName\": \"alice\"}"},
        {"GET /files/a.zip?token=t0k3n&v=2", "GET /files/a.zip?token=[redacted]&v=2"},
        {"Cookie: sid=abc; theme=dark", "Cookie: [redacted]"},
        {"Set-Cookie: session=abc; Path=/; HttpOnly", "Set-Cookie: [redacted]"},
        {"https://alice:s3cret@downloads.example.com/a.zip", "https://alice:[redacted]@downloads.example.com/a.zip"},
        {"apiKey=k1 X-Api-Key: k2", "apiKey=[redacted] X-Api-Key: [redacted]"},
        {"{\"session_token\":\"st\",\"expires_in\":60}", "{\"session_token\":\"[redacted]\",\"expires_in\":60}"},
        {"data=%7B%22access_token%22%3A%22a1%22%2C%22expires_in%22%3A3600%7D",
         "data=%7B%22access_token%22%3A%22[redacted]%22%2C%22expires_in%22%3A3600%7D"},
        {"basic setup: 3 files, state of the art, error code = 7, token_type=Bearer",
         "basic setup: 3 files, state of the art, error code = 7, token_type=Bearer"},
        {"mailto alice@example.com, https://example.com/a@2x.png, Password reset sent",
         "mailto alice@example.com, https://example.com/a@2x.png, Password reset sent"},
    };
    const std::string errors = (LogsFolderPath().Str() + "/Package-Errors.log");
    std::string report;
    {
        LogFile log;
        for (const auto& c : cases) {
            log.WriteLine(c.in);
            report += std::string(c.in) + "\n";
        }
        log.FlushQueue();
    }
    ASSERT_TRUE(LogFile::WritePrivateFile(errors, report));
    const std::vector<std::string> inFile = LogLines();
    const std::string inErrors = ZpTest::ReadFileBytes(errors);
    ASSERT_EQ(inFile.size(), std::size(cases));
    std::string expectedErrors;
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(inFile[i], cases[i].out) << cases[i].in;
        expectedErrors += std::string(cases[i].out) + "\n";
    }
    EXPECT_EQ(inErrors, expectedErrors);
}

// What someone put in the place of a file of the logs folder is never waited for, written into or
// made private: a pipe (read or not), a second name of another file of the user's, a file of
// another user's. The application goes on without the file and says so on standard error, once
// for a file written again and again.
TEST_F(LogFileTest, WhatStandsInALogFilesPlaceIsNeitherWaitedForNorWrittenInto)
{
    namespace fs = std::filesystem;
    const std::string logs = LogsFolderPath().Str();
    const std::string victim = ZpTest::MakeScratchDir("victim").string() + "/notes.txt";
    const std::string errors = logs + "/Package-Errors.log";
    const struct {
        const char* file;
        std::string path;
        std::function<bool()> use; // true when the file was written
    } files[] = {
        {"the log", LogFilePath().Str(), [] { return LogFile().IsOpen(); }},
        {"an error report", errors,
         [&] {
             const bool first = LogFile::WritePrivateFile(errors, "a\n");
             return LogFile::WritePrivateFile(errors, "b\n") || first;
         }},
        {"the history", HistoryLogPath().Str(),
         [] {
             LogFile start; // makes the history private
             return HistoryLog::Append(HistoryLogPath(), "Pads", "/dl/Pads", "/dl/Pads/Setup.pkg");
         }},
    };
    enum class Kind { kUnreadPipe, kReadPipe, kHardLink, kOthersFile };
    const struct {
        const char* what;
        Kind kind;
    } kinds[] = {{"a pipe nobody reads", Kind::kUnreadPipe},
                 {"a pipe someone reads", Kind::kReadPipe},
                 {"a second name of another file", Kind::kHardLink},
                 {"another user's file", Kind::kOthersFile}};
    for (const auto& file : files) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(file.file) + ", " + kind.what);
            if (kind.kind == Kind::kOthersFile && geteuid() != 0)
                continue; // only the superuser can give a file to another user
            fs::remove_all(logs);
            fs::create_directories(logs);
            ZpTest::WriteFileBytes(victim, "kept");
            ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
            int reader = -1;
            switch (kind.kind) {
            case Kind::kUnreadPipe:
            case Kind::kReadPipe:
                ASSERT_EQ(::mkfifo(file.path.c_str(), 0644), 0);
                if (kind.kind == Kind::kReadPipe)
                    reader = ::open(file.path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                break;
            case Kind::kHardLink: fs::create_hard_link(victim, file.path); break;
            case Kind::kOthersFile:
                ZpTest::WriteFileBytes(file.path, "kept");
                ASSERT_EQ(::chmod(file.path.c_str(), 0666), 0);
                ASSERT_EQ(::chown(file.path.c_str(), 65534, 65534), 0);
                break;
            }
            testing::internal::CaptureStderr();
            {
                const ZpTest::RowDeadline deadline(std::chrono::seconds(10));
                EXPECT_FALSE(file.use());
            }
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(file.path), std::string::npos) << said;
            if (reader >= 0) {
                char byte = 0;
                EXPECT_LE(::read(reader, &byte, 1), 0) << "nothing went into the pipe";
                ::close(reader);
            }
            EXPECT_EQ(ZpTest::ReadFileBytes(victim), "kept");
            EXPECT_EQ(fs::status(victim).permissions(), fs::perms(0644));
            if (kind.kind == Kind::kOthersFile) {
                EXPECT_EQ(ZpTest::ReadFileBytes(file.path), "kept");
                EXPECT_EQ(fs::status(file.path).permissions(), fs::perms(0666));
            }
        }
    }
}
