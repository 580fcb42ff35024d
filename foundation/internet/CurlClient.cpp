#include "foundation/internet/CurlClient.h"

#include "lib/lazycurl/LazyCurl.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace VInternet {

using VFoundation::ScopedCriticalSection;
using VFoundation::VCriticalSection;
using VFoundation::VObjectRef;

namespace {

// No transfer of the system waits longer than this for a connection: a dead address must not hold
// a worker for libcurl's default of five minutes.
constexpr long kConnectTimeoutSeconds = 30;
// Larger receive blocks: fewer callbacks and writes for big files.
constexpr long kReceiveBufferBytes = 256 * 1024;
constexpr long kMaxRedirects = 20;

std::mutex g_caLock;
std::string g_caFile;
std::atomic<int> g_lowSpeedSeconds{kDefaultLowSpeedSeconds};

// libcurl's functions: loaded when a client makes its first handle (CreateEasyHandle), so there
// for every call made with a handle.
const LazyCurl::Library& Curl() { return *LazyCurl::IfLoaded(); }

// Wraps the checks of one option set-up so the first failing option ends it.
struct OptionSetter {
    CURL* handle;
    bool ok = true;
    template <class T>
    OptionSetter& operator()(CURLoption option, T value)
    {
        if (ok)
            ok = Curl().EasySetOption(handle, option, value) == CURLE_OK;
        return *this;
    }
};

// Connections, TLS sessions and resolved names kept for the next request of the same thread: a
// download server's worker fetches file after file from one host, and each file would otherwise
// pay a new TCP and TLS handshake. Kept per thread, because libcurl does not let several threads
// use one connection cache at the same time; the locks guard a handle cleaned up elsewhere.
class ThreadConnectionCache {
public:
    ThreadConnectionCache() : m_share(Curl().ShareInit())
    {
        if (!m_share)
            return;
        Curl().ShareSetOption(m_share, CURLSHOPT_LOCKFUNC, &ThreadConnectionCache::Lock);
        Curl().ShareSetOption(m_share, CURLSHOPT_UNLOCKFUNC, &ThreadConnectionCache::Unlock);
        Curl().ShareSetOption(m_share, CURLSHOPT_USERDATA, this);
        for (const curl_lock_data kind : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS})
            Curl().ShareSetOption(m_share, CURLSHOPT_SHARE, kind);
    }
    ThreadConnectionCache(const ThreadConnectionCache&) = delete;
    ThreadConnectionCache& operator=(const ThreadConnectionCache&) = delete;

    CURLSH* Get() const { return m_share; }

    // At the thread's end. A cache that a handle still uses (one not yet cleaned up) is left
    // to it: libcurl refuses to free it, and its locks must outlive the handle.
    static void Release(ThreadConnectionCache* cache)
    {
        if (!cache->m_share || Curl().ShareCleanup(cache->m_share) == CURLSHE_OK)
            delete cache;
    }

private:
    static void Lock(CURL*, curl_lock_data kind, curl_lock_access, void* user)
    {
        static_cast<ThreadConnectionCache*>(user)->m_locks[kind].lock();
    }
    static void Unlock(CURL*, curl_lock_data kind, void* user)
    {
        static_cast<ThreadConnectionCache*>(user)->m_locks[kind].unlock();
    }

    CURLSH* m_share;
    std::mutex m_locks[CURL_LOCK_DATA_LAST];
};

CURLSH* ThisThreadsConnections()
{
    struct Holder {
        ThreadConnectionCache* cache = new ThreadConnectionCache();
        ~Holder() { ThreadConnectionCache::Release(cache); }
    };
    thread_local Holder holder;
    return holder.cache->Get();
}

} // namespace

bool IsStrongETag(const std::string& tag)
{
    // A quoted opaque tag of visible characters, not a weak one ("W/..."); a server's text beyond
    // that, or one too long to be a tag, is no validator to trust.
    constexpr size_t kLongestTag = 256;
    if (tag.size() < 2 || tag.size() > kLongestTag || tag.front() != '"' || tag.back() != '"')
        return false;
    for (size_t i = 1; i + 1 < tag.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(tag[i]);
        if (c < 0x21 || c > 0x7E || c == '"')
            return false;
    }
    return true;
}

// The calling thread's multi handle, kept from one asynchronous transfer to the next: a download
// server's worker runs file after file, and a multi handle made for each would cost each file a
// socket pair (libcurl's wake-up), its tables and their clean-up. It serves one transfer at a
// time, so each transfer's end is its own; a second transfer started on the thread meanwhile gets
// a multi handle of its own. Only its own thread drives it; others only wake it. Cleaned up when
// the thread ends.
class ThreadMulti {
public:
    ThreadMulti() : m_multi(Curl().MultiInit()) {}
    ~ThreadMulti()
    {
        if (m_multi)
            Curl().MultiCleanup(m_multi);
    }
    ThreadMulti(const ThreadMulti&) = delete;
    ThreadMulti& operator=(const ThreadMulti&) = delete;

    // The handle for a transfer, null while another transfer has it.
    CURLM* Take()
    {
        if (!m_multi || m_taken.exchange(true))
            return nullptr;
        return m_multi;
    }
    void Give() { m_taken.store(false); }

private:
    CURLM* m_multi;
    std::atomic<bool> m_taken{false};
};

namespace {

ThreadMulti& ThisThreadsMulti()
{
    thread_local ThreadMulti multi;
    return multi;
}

} // namespace

void SetCertificateAuthorityFile(const SString& path)
{
    std::lock_guard<std::mutex> hold(g_caLock);
    g_caFile = path.Str();
}

SString GetCertificateAuthorityFile()
{
    std::lock_guard<std::mutex> hold(g_caLock);
    return SString(g_caFile);
}

void SetLowSpeedTime(int seconds) { g_lowSpeedSeconds.store(seconds); }

int GetLowSpeedTime() { return g_lowSpeedSeconds.load(); }

SString GetTransferLibraryProblem() { return SString(LazyCurl::LoadFailure()); }

void ReplaceAll(std::string& text, const std::string& from, const std::string& to)
{
    if (from.empty())
        return;
    std::string::size_type position = 0;
    while ((position = text.find(from, position)) != std::string::npos) {
        text.replace(position, from.size(), to);
        position += to.size();
    }
}

TransferProgress::TransferProgress()
    : totalBytes(0),
      downloadedBytes(0),
      finalSize(0),
      percent(0),
      secondsRemaining(0),
      speed(0),
      totalTime(0),
      resumeOffset(0),
      valid(false)
{}

CurlClient::CurlClient() : m_lock(new VCriticalSection()) { std::memset(m_errorBuffer, 0, sizeof m_errorBuffer); }

CurlClient::~CurlClient() { ReleaseHandles(); }

// ---------------------------------------------------------------------------------------------
// Handles and options

bool CurlClient::CreateEasyHandle(bool pausable)
{
    CleanupEasyHandle();
    if (!LazyCurl::Load()) {
        // No transfer without libcurl: the reason is the transfer's error.
        const std::string reason = LazyCurl::LoadFailure();
        Log(reason.c_str());
        SetErrorText(reason.c_str());
        SetStatus(kStatusCurlError);
        return false;
    }
    CURL* easy = Curl().EasyInit();
    if (!easy) {
        Log("Curl Handle is NULL!!!");
        SetErrorText("The transfer could not be set up");
        SetStatus(kStatusCurlError);
        return false;
    }
    ScopedCriticalSection hold(m_lock);
    m_easy = easy;
    // A blocking request never takes a pause: an asynchronous transfer and a size query do.
    m_pausable = pausable;
    // Whether this request ends for a pause is yet to be seen: a transfer that completes after
    // an earlier one was paused is no pause.
    m_stoppedForPause = false;
    // A request that was paused when the last one ended starts paused again.
    if (pausable && m_pauseState == kPaused)
        m_pauseState = kPauseRequested;
    return true;
}

void CurlClient::CleanupEasyHandle()
{
    CURL* easy;
    {
        ScopedCriticalSection hold(m_lock);
        easy = m_easy;
        m_easy = nullptr;
    }
    if (easy)
        Curl().EasyCleanup(easy);
    if (m_headers) {
        Curl().SlistFreeAll(m_headers);
        m_headers = nullptr;
    }
}

void CurlClient::ReleaseHandles()
{
    CURL* easy;
    CURLM* multi;
    ThreadMulti* threadMulti;
    {
        // Under the lock: another thread's resume may be waking the multi handle.
        ScopedCriticalSection hold(m_lock);
        easy = m_easy;
        multi = m_multi;
        m_multi = nullptr;
        threadMulti = std::exchange(m_threadMulti, nullptr);
    }
    if (easy && multi)
        Curl().MultiRemoveHandle(multi, easy);
    CleanupEasyHandle();
    // The thread's own multi handle stays for the thread's next transfer.
    if (threadMulti)
        threadMulti->Give();
    else if (multi)
        Curl().MultiCleanup(multi);
}

void CurlClient::SetErrorText(const char* text) { std::snprintf(m_errorBuffer, sizeof m_errorBuffer, "%s", text); }

// Options every request shares: address, redirects, protocols and certificate checks, time-outs,
// the error buffer, the progress (and cancel) callback and the optional trace.
bool CurlClient::SetCommonOptions(const SString& url)
{
    m_cancel.store(false, std::memory_order_release);
    std::memset(m_errorBuffer, 0, sizeof m_errorBuffer);

    OptionSetter set{m_easy};
    set(CURLOPT_URL, url.c_str())(CURLOPT_FOLLOWLOCATION, 1L)(CURLOPT_MAXREDIRS, kMaxRedirects)
        // Plain http only where a URL asks for it; a redirect may only lead to https, and the
        // certificate of every https peer is verified, whatever the first URL was.
        (CURLOPT_PROTOCOLS_STR, "http,https")(CURLOPT_REDIR_PROTOCOLS_STR, "https")(CURLOPT_SSL_VERIFYPEER, 1L)(
            CURLOPT_SSL_VERIFYHOST, 2L)(CURLOPT_FAILONERROR, 1L)(CURLOPT_NOSIGNAL, 1L)(
            CURLOPT_ERRORBUFFER, m_errorBuffer)(CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    const SString caFile = GetCertificateAuthorityFile();
    if (!caFile.IsEmpty())
        set(CURLOPT_CAINFO, caFile.c_str());
    // The trace carries headers and texts only, and only when someone listens.
    if (m_sink) {
        Curl().EasySetOption(m_easy, CURLOPT_VERBOSE, 1L);
        set(CURLOPT_DEBUGFUNCTION, &CurlClient::DebugCallback)(CURLOPT_DEBUGDATA, this);
    }
    if (m_connectTimeoutMs > 0)
        set(CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    if (m_ipv4Only)
        set(CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    // A request whose answer goes silent (the size query's too) ends instead of waiting forever.
    if (const int seconds = GetLowSpeedTime(); seconds > 0)
        set(CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(kLowSpeedLimit))(CURLOPT_LOW_SPEED_TIME,
                                                                        static_cast<long>(seconds));
    if (CURLSH* connections = ThisThreadsConnections())
        set(CURLOPT_SHARE, connections);
    // Always installed: besides progress it is what stops a cancelled transfer on a silent server.
    set(CURLOPT_XFERINFOFUNCTION, &CurlClient::ProgressCallback)(CURLOPT_XFERINFODATA, this)(CURLOPT_NOPROGRESS, 0L);
    return set.ok;
}

bool CurlClient::SetTransferOptions(const SString& url, WriteCallback write)
{
    m_write = write;
    if (!SetCommonOptions(url))
        return false;
    OptionSetter set{m_easy};
    set(CURLOPT_WRITEFUNCTION, &CurlClient::WriteTrampoline)(CURLOPT_WRITEDATA, this)(
        CURLOPT_TIMEOUT_MS, m_totalTimeoutMs)(CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    return set.ok;
}

bool CurlClient::SetHeadOptions(const SString& url)
{
    if (!SetCommonOptions(url))
        return false;
    OptionSetter set{m_easy};
    set(CURLOPT_WRITEFUNCTION, &CurlClient::DiscardBody)(CURLOPT_WRITEDATA, this)(CURLOPT_HEADER, 1L)(CURLOPT_NOBODY,
                                                                                                      1L);
    return set.ok;
}

// ---------------------------------------------------------------------------------------------
// Callbacks

size_t CurlClient::WriteTrampoline(char* data, size_t size, size_t count, void* user)
{
    auto* client = static_cast<CurlClient*>(user);
    if (!client || !client->m_write)
        return 0;
    return client->m_write(data, size, count, client);
}

size_t CurlClient::DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

int CurlClient::ProgressCallback(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t, curl_off_t)
{
    auto* client = static_cast<CurlClient*>(user);
    if (client->IsCancelled())
        return 1; // aborts the transfer even when no byte arrives
    {
        // Called without data too: a pause is taken on a silent connection as well.
        ScopedCriticalSection hold(*client->m_lock);
        if (client->TakePauseRequest())
            return 1;
    }
    if (!client->m_reportProgress)
        return 0;
    // An error answer's body is no part of the file: counted, a refused resume would show the
    // bytes on disk and a few more as all but the whole of it.
    long status = 0;
    if (Curl().EasyGetInfo(client->m_easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 400)
        return 0;

    double totalTime = 0;
    curl_off_t bytesPerSecond = 0;
    if (Curl().EasyGetInfo(client->m_easy, CURLINFO_TOTAL_TIME, &totalTime) != CURLE_OK)
        totalTime = 0;
    if (Curl().EasyGetInfo(client->m_easy, CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond) != CURLE_OK)
        bytesPerSecond = 0;
    const double speed = static_cast<double>(bytesPerSecond);
    const double total = static_cast<double>(dlTotal);
    const double now = static_cast<double>(dlNow);

    std::lock_guard<std::mutex> hold(client->m_progressLock);
    TransferProgress& p = client->m_progress;
    // libcurl counts this answer's bytes only: a resumed file is the bytes on disk and the rest.
    if (total > 0)
        p.totalBytes = std::max(p.resumeOffset + total, p.totalBytes);
    p.downloadedBytes = p.resumeOffset + now;
    p.percent = p.totalBytes > 0 ? p.downloadedBytes / p.totalBytes * 100.0 : 0.0;
    p.totalTime = totalTime;
    p.speed = speed;
    p.secondsRemaining = (total > 0 && speed > 0) ? (total - now) / speed : -1.0;
    p.valid = total > 0;
    return 0;
}

int CurlClient::DebugCallback(CURL*, curl_infotype type, char* data, size_t size, void* user)
{
    auto* client = static_cast<CurlClient*>(user);
    if (!client->m_sink || (type != CURLINFO_TEXT && type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT))
        return 0;
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    line.push_back('\0');
    client->m_sink->Write(line.data());
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Blocking requests

bool CurlClient::Get(const SString& url, WriteCallback write)
{
    if (!CreateEasyHandle())
        return false;
    const bool ok = SetTransferOptions(url, write) && PerformBlocking();
    CleanupEasyHandle();
    return ok;
}

bool CurlClient::PerformBlocking()
{
    const CURLcode result = Curl().EasyPerform(m_easy);
    if (result == CURLE_OK)
        return true;
    NameUnnamedFailure(result);
    return false;
}

void CurlClient::NameUnnamedFailure(CURLcode code)
{
    // libcurl names most failures in the error buffer, not every one: the failure still says what.
    if (m_errorBuffer[0] == '\0')
        SetErrorText(
            VFoundation::FormatString("The transfer failed (libcurl error %d)", static_cast<int>(code)).c_str());
}

bool CurlClient::Post(const SString& url, const SString& body, WriteCallback write)
{
    if (!CreateEasyHandle())
        return false;
    if (!SetTransferOptions(url, write)) {
        CleanupEasyHandle();
        return false;
    }
    if (!SetPostBody(body))
        return false; // it has cleaned the handle up
    const bool ok = PerformBlocking();
    CleanupEasyHandle();
    return ok;
}

bool CurlClient::SetPostBody(const SString& body)
{
    const long length = static_cast<long>(std::strlen(body.c_str()));
    if (Curl().EasySetOption(m_easy, CURLOPT_POSTFIELDS, body.c_str()) != CURLE_OK ||
        Curl().EasySetOption(m_easy, CURLOPT_POSTFIELDSIZE, length) != CURLE_OK) {
        CleanupEasyHandle();
        return false;
    }
    return true;
}

bool CurlClient::QueryFileInfo(const SString& url, int64_t& size, VFoundation::VDate& fileTime, SString* strongETag)
{
    SetStatus(kStatusQueryOrEmpty);
    // A query that fails before it runs says nothing of the server: no earlier request's result.
    m_lastResult = CURLE_OK;
    m_queryReachedServer = false;
    if (!CreateEasyHandle(true))
        return false;
    bool ok = SetHeadOptions(url) && RequestFileTime() && PerformWakeable();
    // Read before the handles go: libcurl counts the bytes of a request once it has sent them.
    long requestBytes = 0;
    m_queryReachedServer =
        Curl().EasyGetInfo(m_easy, CURLINFO_REQUEST_SIZE, &requestBytes) == CURLE_OK && requestBytes > 0;
    if (ok && StoppedForPause()) {
        // No failure: whoever asked waits, as for any pause, and asks again.
        Log("The size query ended for a pause");
        ReleaseHandles();
        return false;
    }
    if (ok)
        ok = !HandleResult(m_lastResult);
    curl_off_t length = -1;
    curl_off_t time = -1;
    if (ok)
        ok = !HandleResult(Curl().EasyGetInfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length)) &&
             !HandleResult(Curl().EasyGetInfo(m_easy, CURLINFO_FILETIME_T, &time));
    if (ok && strongETag)
        *strongETag = ReadAnswerStrongETag();
    ReleaseHandles();
    if (!ok)
        return false;
    SetStatus(kStatusDone);
    size = static_cast<int64_t>(length);
    fileTime = VFoundation::VDate(static_cast<time_t>(time));
    return true;
}

bool CurlClient::AddHandleToNewMulti()
{
    ThreadMulti& threads = ThisThreadsMulti();
    CURLM* multi = threads.Take();
    ThreadMulti* threadMulti = multi ? &threads : nullptr;
    if (!multi)
        multi = Curl().MultiInit();
    if (!multi) {
        Log("Curl Multi Handle is NULL!!!");
        SetErrorText("The transfer could not be set up");
        SetStatus(kStatusCurlError);
        return false;
    }
    {
        // Under the lock: from here on a pause or a cancel wakes it.
        ScopedCriticalSection hold(m_lock);
        m_multi = multi;
        m_threadMulti = threadMulti;
    }
    const CURLMcode added = Curl().MultiAddHandle(m_multi, m_easy);
    if (added != CURLM_OK) {
        Log(VFoundation::FormatString("CurlM Result was not OK, and has the code %d", static_cast<int>(added)));
        SetErrorText(VFoundation::FormatString("The transfer could not be started (libcurl multi error %d)",
                                               static_cast<int>(added))
                         .c_str());
        SetStatus(kStatusResolveOrMultiError);
        return false;
    }
    return true;
}

bool CurlClient::PerformWakeable()
{
    if (!AddHandleToNewMulti())
        return false;
    bool finished = false;
    while (!finished)
        if (!PerformStep(finished))
            return false;
    CURLcode result = CURLE_GOT_NOTHING;
    int queued = 0;
    while (CURLMsg* message = Curl().MultiInfoRead(m_multi, &queued))
        if (message->msg == CURLMSG_DONE)
            result = message->data.result;
    m_lastResult = result;
    return true;
}

bool CurlClient::RequestFileTime() { return m_easy && Curl().EasySetOption(m_easy, CURLOPT_FILETIME, 1L) == CURLE_OK; }

void CurlClient::ReadAnswerFileInfo(int64_t& size, VFoundation::VDate& fileTime)
{
    curl_off_t length = -1;
    curl_off_t time = -1;
    if (!m_easy || Curl().EasyGetInfo(m_easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
        length = -1;
    if (!m_easy || Curl().EasyGetInfo(m_easy, CURLINFO_FILETIME_T, &time) != CURLE_OK)
        time = -1;
    size = static_cast<int64_t>(length);
    fileTime = VFoundation::VDate(static_cast<time_t>(time));
}

// ---------------------------------------------------------------------------------------------
// Asynchronous transfers

void CurlClient::ResetProgress()
{
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_progress = TransferProgress();
}

bool CurlClient::StartAsync(const SString& url, WriteCallback write)
{
    ReleaseHandles();
    ResetProgress();
    SetStatus(kStatusInProgress);
    m_lastResult = CURLE_OK;
    std::string escaped = url.Str();
    ReplaceAll(escaped, " ", "%20");

    if (!CreateEasyHandle(true))
        return false;
    return SetTransferOptions(SString(escaped), write) && AddHandleToNewMulti();
}

bool CurlClient::PerformStep(bool& finished)
{
    finished = false;
    if (!m_multi)
        return false;
    int running = 0;
    CURLMcode code = Curl().MultiPoll(m_multi, nullptr, 0, 1000, nullptr);
    if (code == CURLM_OK)
        code = Curl().MultiPerform(m_multi, &running);
    if (code != CURLM_OK) {
        Log(VFoundation::FormatString("CurlM Result was not OK, and has the code %d", static_cast<int>(code)));
        SetErrorText(
            VFoundation::FormatString("The transfer broke off (libcurl multi error %d)", static_cast<int>(code))
                .c_str());
        SetStatus(kStatusResolveOrMultiError);
        return false;
    }
    finished = running == 0;
    return true;
}

bool CurlClient::ReadTransferResult()
{
    if (!m_multi)
        return true;
    int queued = 0;
    CURLMsg* message = Curl().MultiInfoRead(m_multi, &queued);
    if (message && queued == 0 && message->msg == CURLMSG_DONE) {
        m_lastResult = message->data.result;
        if (HandleResult(m_lastResult))
            return false;
    }
    return true;
}

bool CurlClient::SetResumeFrom(uint64_t offset, uint64_t expectedTotal)
{
    if (!m_easy || Curl().EasySetOption(m_easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(offset)) != CURLE_OK)
        return false;
    StartProgressAt(offset, expectedTotal);
    return true;
}

bool CurlClient::SetRangeFrom(uint64_t offset, uint64_t expectedTotal)
{
    char range[32];
    std::snprintf(range, sizeof range, "%llu-", static_cast<unsigned long long>(offset));
    if (!m_easy || Curl().EasySetOption(m_easy, CURLOPT_RANGE, range) != CURLE_OK)
        return false;
    StartProgressAt(offset, expectedTotal);
    return true;
}

void CurlClient::RestartProgressFromZero()
{
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_progress.resumeOffset = 0;
    m_progress.downloadedBytes = 0;
    m_progress.totalBytes = 0;
}

void CurlClient::StartProgressAt(uint64_t offset, uint64_t expectedTotal)
{
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_progress.resumeOffset = static_cast<double>(offset);
    // The bytes on disk are there from the start: a reader between here and the first progress
    // report sees them, not a count fallen to nothing.
    m_progress.downloadedBytes = static_cast<double>(offset);
    m_progress.totalBytes = static_cast<double>(expectedTotal);
}

bool CurlClient::SetResumeCondition(time_t fileTime)
{
    if (!m_easy)
        return false;
    std::tm utc{};
    char header[80];
    if (!gmtime_r(&fileTime, &utc))
        return false;
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // HTTP dates are English whatever the user's locale.
    std::snprintf(header, sizeof header, "If-Range: %s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday],
                  utc.tm_mday, months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return AddHeader(header);
}

bool CurlClient::SetResumeCondition(const SString& strongETag)
{
    return m_easy && IsStrongETag(strongETag.Str()) && AddHeader("If-Range: " + strongETag.Str());
}

bool CurlClient::AddHeader(const std::string& line)
{
    curl_slist* headers = Curl().SlistAppend(m_headers, line.c_str());
    if (!headers)
        return false;
    m_headers = headers;
    return Curl().EasySetOption(m_easy, CURLOPT_HTTPHEADER, m_headers) == CURLE_OK;
}

SString CurlClient::ReadAnswerStrongETag()
{
    curl_header* header = nullptr;
    if (!m_easy || Curl().EasyHeader(m_easy, "ETag", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header ||
        !header->value)
        return SString();
    // Two ETags say no one version.
    if (header->amount != 1 || !IsStrongETag(header->value))
        return SString();
    return SString(header->value);
}

long CurlClient::ReadAnswerStatus()
{
    long code = 0;
    if (!m_easy || Curl().EasyGetInfo(m_easy, CURLINFO_RESPONSE_CODE, &code) != CURLE_OK)
        return 0;
    return code;
}

bool CurlClient::ReadAnswerContentRange(ContentRange& range)
{
    curl_header* header = nullptr;
    if (!m_easy || Curl().EasyHeader(m_easy, "Content-Range", 0, CURLH_HEADER, -1, &header) != CURLHE_OK || !header ||
        !header->value || header->amount != 1)
        return false;
    return ParseContentRange(header->value, range);
}

// ---------------------------------------------------------------------------------------------
// Control from other threads

void CurlClient::Cancel()
{
    m_cancel.store(true, std::memory_order_release);
    SetStatus(kStatusCancelled);
    // An asynchronous transfer waiting on a silent server notices at once, not after its wait.
    ScopedCriticalSection hold(m_lock);
    if (m_multi)
        Curl().MultiWakeup(m_multi);
}

void CurlClient::SetPaused(bool pause)
{
    ScopedCriticalSection hold(m_lock);
    if (!pause) {
        // A transfer that ended paused is resumed by a new request of whoever drives it.
        m_pauseState = kRunning;
        return;
    }
    if (m_pauseState != kRunning)
        return;
    m_pauseState = kPauseRequested;
    // A transfer waiting on a silent connection takes the request at once, not with data that
    // may never come.
    if (m_multi)
        Curl().MultiWakeup(m_multi);
}

bool CurlClient::TakePauseRequest()
{
    if (!m_pausable || m_pauseState != kPauseRequested)
        return false;
    m_pauseState = kPaused;
    m_stoppedForPause = true;
    return true;
}

bool CurlClient::TakePauseBetweenRequests()
{
    ScopedCriticalSection hold(m_lock);
    if (m_pauseState == kRunning)
        return false;
    m_pauseState = kPaused;
    return true;
}

bool CurlClient::StoppedForPause()
{
    ScopedCriticalSection hold(m_lock);
    return m_stoppedForPause;
}

bool CurlClient::IsPaused()
{
    ScopedCriticalSection hold(m_lock);
    return m_pauseState == kPaused;
}

bool CurlClient::GetProgress(TransferProgress& out) const
{
    std::lock_guard<std::mutex> hold(m_progressLock);
    out = m_progress;
    return out.valid;
}

void CurlClient::SetProgressComplete(double size)
{
    std::lock_guard<std::mutex> hold(m_progressLock);
    m_progress.totalBytes = size;
    m_progress.downloadedBytes = size;
    m_progress.finalSize = size;
    m_progress.percent = 100.0;
    m_progress.secondsRemaining = 0;
    m_progress.speed = 0;
    m_progress.totalTime = 0;
    m_progress.valid = true;
}

// ---------------------------------------------------------------------------------------------
// Results and messages

bool CurlClient::HandleResult(CURLcode code)
{
    if (code == CURLE_OK)
        return false;
    if (IsCancelled() && (code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_WRITE_ERROR)) {
        // Stopped on purpose: report the cancellation, not a transfer fault.
        SetStatus(kStatusCancelled);
        Log("Curl transfer cancelled");
        return true;
    }
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        SetStatus(kStatusResolveOrMultiError);
        Log("Curl could not resolve host");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        SetStatus(kStatusTimedOut);
        Log("Curl transfer timed out");
        break;
    case CURLE_RECV_ERROR:
        SetStatus(kStatusReceiveError);
        Log("Curl receive error");
        break;
    default:
        SetStatus(kStatusCurlError);
        Log(VFoundation::FormatString("Curl Result was not OK, and has the code %d", static_cast<int>(code)));
        break;
    }
    NameUnnamedFailure(code);
    return true;
}

void CurlClient::Log(const char* line)
{
    if (m_sink && line)
        m_sink->Write(line);
}

void CurlClient::Log(const SString& line) { Log(line.c_str()); }

} // namespace VInternet
