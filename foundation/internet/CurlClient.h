#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "foundation/core/VObject.h"
#include "foundation/internet/ContentRange.h"
#include "foundation/text/SString.h"
#include "foundation/threads/VCriticalSection.h"
#include "foundation/values/VDate.h"

namespace VInternet {

using VFoundation::SString;

class ThreadMulti;

// Receives the client's diagnostic lines; never owned by the client.
class TransferLogSink {
public:
    virtual ~TransferLogSink() = default;
    virtual void Write(const char* line) = 0;
};

// Live progress of one transfer. Sizes count the whole file, a resumed part included.
struct TransferProgress {
    TransferProgress();
    double totalBytes;
    double downloadedBytes;
    double finalSize;        // set only when a download is skipped as already complete
    double percent;          // 0 to 100
    double secondsRemaining; // -1 when no estimate exists
    double speed;            // bytes per second
    double totalTime;        // seconds
    double resumeOffset;     // bytes already on disk when the transfer was resumed
    bool valid;
};

// Certificate authorities that every transfer trusts, as one PEM file; empty means the system's
// bundle. Peer and host verification are always on: this is how a private CA becomes trusted.
void SetCertificateAuthorityFile(const SString& path);
SString GetCertificateAuthorityFile();

// A transfer that receives fewer than kLowSpeedLimit bytes a second for the low-speed time on end
// is ended as timed out (status 11): a connection gone silent with its socket open, as when a NAT
// entry or a Wi-Fi network drops, would otherwise hold its transfer forever. A file download so
// ended is tried again, resuming from its partial file. The time is one setting for the process,
// read when each request is set up; tests shorten it.
constexpr int kLowSpeedLimit = 100; // bytes per second: almost nothing
constexpr int kDefaultLowSpeedSeconds = 60;
void SetLowSpeedTime(int seconds);
int GetLowSpeedTime();

// Why no transfer can be made (libcurl, loaded at the first transfer, could not be loaded or is
// too old): every transfer fails with it as its error. Empty while transfers can be made, and
// before the first.
SString GetTransferLibraryProblem();

// An ETag that names one version of a file byte for byte: a quoted tag, not a weak one ("W/...").
bool IsStrongETag(const std::string& tag);

// Replaces every occurrence of `from` (never empty), searching on after each inserted replacement.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

// One libcurl transfer at a time: blocking GET/POST, a header-only size and date query, and
// asynchronous transfers driven step by step, with cancellation, a pause, a live progress record
// and a small status code.
//
// A pause ends the asynchronous transfer, or the size query (its connection is let go), as soon as
// it is requested: the progress callback takes it even when no data arrives, the write callback of
// a derived class with the next block. Whoever drives the request sees it end with StoppedForPause
// and starts a new one once the pause is withdrawn.
class CurlClient {
public:
    enum Status {
        kStatusNone = 0,
        kStatusInProgress = 1,
        kStatusCrcReadFailed = 2,
        kStatusCrcMismatch = 3,
        kStatusFileError = 5,
        kStatusCancelled = 6,
        kStatusQueryOrEmpty = 7,
        kStatusCurlError = 8,
        kStatusResolveOrMultiError = 9,
        kStatusReceiveError = 10,
        kStatusTimedOut = 11,
        kStatusDone = 12,
    };

    // libcurl's write function with the client as user data: bytes taken, 0 to abort, or
    // CURL_WRITEFUNC_PAUSE to pause.
    using WriteCallback = size_t (*)(const void* data, size_t size, size_t count, CurlClient* client);

    CurlClient();
    virtual ~CurlClient();
    CurlClient(const CurlClient&) = delete;
    CurlClient& operator=(const CurlClient&) = delete;

    bool Get(const SString& url, WriteCallback write);
    bool Post(const SString& url, const SString& body, WriteCallback write);
    // Size (-1 when the server announced none) and file time (the epoch when none) of a URL, and,
    // when asked for, its strong ETag (empty when it has none). A pause ends it, false with
    // StoppedForPause true.
    bool QueryFileInfo(const SString& url, int64_t& size, VFoundation::VDate& fileTime, SString* strongETag = nullptr);

    bool StartAsync(const SString& url, WriteCallback write);
    // Waits up to a second for activity and advances the transfer once.
    bool PerformStep(bool& finished);
    bool ReadTransferResult();
    // Ends the asynchronous transfer's handles. On the thread that started it (the multi handle
    // it used is that thread's, kept for its next transfer), or once that thread has let go of
    // the transfer's handles itself.
    void ReleaseHandles();
    bool SetResumeFrom(uint64_t offset, uint64_t expectedTotal);
    // Resume only while the server's file still has this modification time: a changed file is
    // answered in full (SetResumeFrom's request then fails; SetRangeFrom's hands it over) instead
    // of being spliced onto old bytes.
    bool SetResumeCondition(time_t fileTime);
    // Asks for the bytes from `offset` on, as SetResumeFrom does, except that an answer with the
    // whole file (200) is handed to the write callback as it comes, for it to write from the start.
    bool SetRangeFrom(uint64_t offset, uint64_t expectedTotal);
    // Resume only while the server's file still has this strong ETag (SetRangeFrom's request;
    // a changed file is answered in full).
    bool SetResumeCondition(const SString& strongETag);
    bool SetPostBody(const SString& body);
    // Time limits in milliseconds for the requests that follow: for the connection and for the
    // whole transfer. 0 keeps the defaults (30 s to connect, no overall limit).
    void SetTimeouts(long connectMs, long totalMs)
    {
        m_connectTimeoutMs = connectMs;
        m_totalTimeoutMs = totalMs;
    }

    // Any thread.
    void Cancel();
    bool IsCancelled() const
    {
        return m_cancel.load(std::memory_order_acquire) || (m_cancelSource && m_cancelSource->load());
    }
    // An owner's flag (a job's cancel flag) that stops transfers as Cancel does. Unlike the
    // client's own flag it is not cleared when the next request is set up, so a cancel that comes
    // just before a request starts is not lost. Not owned; must outlive the client's transfers.
    void SetCancelSource(const std::atomic<bool>* source) { m_cancelSource = source; }
    // Requests or withdraws a pause. A request wakes a transfer waiting for data, which then ends
    // paused; withdrawn before the transfer took it, nothing happens.
    void SetPaused(bool pause);
    bool IsPaused();
    // The asynchronous transfer that finished ended because it took a pause: nothing failed, and
    // the next request resumes it. For the transfer's own thread, once PerformStep finished it.
    bool StoppedForPause();
    bool GetProgress(TransferProgress& out) const;

    void SetProgressComplete(double size);
    // Maps a libcurl result to the status and a message; true when it was an error.
    bool HandleResult(CURLcode code);
    // The last libcurl result of an asynchronous transfer or size query.
    CURLcode GetLastResult() const { return m_lastResult; }
    // Whether the last size query's request went out to the server: a failure is then the
    // server's own answer to it (an error status, a connection closed unanswered or reset), not a
    // fault on the way there (no such host, no connection, a certificate refused).
    bool QueryReachedServer() const { return m_queryReachedServer; }

    void Log(const char* line);
    void Log(const SString& line);
    void SetMessageSink(TransferLogSink* sink) { m_sink = sink; }

    int GetStatus() const { return m_status.load(std::memory_order_acquire); }
    const char* GetErrorText() const { return m_errorBuffer; }

protected:
    bool SetTransferOptions(const SString& url, WriteCallback write);
    bool SetHeadOptions(const SString& url);
    // For a transfer just started: its answer is to carry the file time as well.
    bool RequestFileTime();
    // Size (-1 when none was announced) and file time of the answer being received; for the
    // transfer's own thread, from its write callback on.
    void ReadAnswerFileInfo(int64_t& size, VFoundation::VDate& fileTime);
    // The strong ETag of the answer being received; empty when it has none, only a weak one, or
    // more than one.
    SString ReadAnswerStrongETag();
    // The HTTP status of the answer being received, or just received; 0 when there is none.
    long ReadAnswerStatus();
    // Its Content-Range; false when it has none, more than one, or one that says nothing sound.
    bool ReadAnswerContentRange(ContentRange& range);
    // The progress record counts from zero again: a range asked for was answered in full.
    void RestartProgressFromZero();
    void SetStatus(int status) { m_status.store(status, std::memory_order_release); }
    void SetErrorText(const char* text);

    // Pause state: 0 running, 1 pause requested, 2 paused (set when a callback took the request).
    enum PauseState { kRunning = 0, kPauseRequested = 1, kPaused = 2 };
    // For the callbacks, with m_lock held: true when a pause was requested of the asynchronous
    // transfer, which is now paused and must end (the caller returns libcurl's abort).
    bool TakePauseRequest();
    // Whether a pause is requested or taken, and not withdrawn: for work between requests that
    // looks for it often. Any thread, without the lock.
    bool IsPauseWanted() const { return m_pauseState.load(std::memory_order_acquire) != kRunning; }
    // For work between requests that a pause ends as it ends a request (a partial file read back):
    // takes the pause requested, as a request's callback would; true when one was requested or
    // taken.
    bool TakePauseBetweenRequests();
    VFoundation::VCriticalSection& GetLock() { return *m_lock; }

    char m_errorBuffer[CURL_ERROR_SIZE];

private:
    static size_t WriteTrampoline(char* data, size_t size, size_t count, void* user);
    static size_t DiscardBody(char* data, size_t size, size_t count, void* user);
    static int ProgressCallback(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t);
    static int DebugCallback(CURL* handle, curl_infotype type, char* data, size_t size, void* user);
    bool SetCommonOptions(const SString& url);
    // Runs a blocking request set up on the handle; false, with its error named, when it failed.
    bool PerformBlocking();
    // Gives a failure that libcurl left without words (its error buffer empty) a text of its own.
    void NameUnnamedFailure(CURLcode code);
    // A request that can take a pause (an asynchronous transfer, a size query) is pausable.
    bool CreateEasyHandle(bool pausable = false);
    // Runs the request set up on the handle through a multi handle of its own, so that a pause or
    // a cancel wakes it at once; its libcurl result goes to m_lastResult. False when it could not run.
    bool PerformWakeable();
    bool AddHandleToNewMulti();
    void StartProgressAt(uint64_t offset, uint64_t expectedTotal);
    bool AddHeader(const std::string& line);
    void CleanupEasyHandle();
    void ResetProgress();

    std::atomic<bool> m_cancel{false};
    const std::atomic<bool>* m_cancelSource = nullptr;
    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    ThreadMulti* m_threadMulti = nullptr; // the thread's multi handle that m_multi is, if it is
    curl_slist* m_headers = nullptr;
    TransferLogSink* m_sink = nullptr;
    std::atomic<int> m_status{kStatusNone};
    CURLcode m_lastResult = CURLE_OK;
    bool m_queryReachedServer = false;

    mutable std::mutex m_progressLock; // the record is written by the transfer, read by anyone
    TransferProgress m_progress;
    bool m_reportProgress = true;
    bool m_ipv4Only = true;
    long m_connectTimeoutMs = 0;
    long m_totalTimeoutMs = 0;

    VFoundation::VObjectRef<VFoundation::VCriticalSection> m_lock;
    // Changed with m_lock held; atomic for IsPauseWanted, which reads it without the lock.
    std::atomic<int> m_pauseState{kRunning};
    bool m_pausable = false;        // a request that takes a pause is set up (with m_lock)
    bool m_stoppedForPause = false; // it ended by taking a pause (with m_lock)
    WriteCallback m_write = nullptr;
};

} // namespace VInternet
