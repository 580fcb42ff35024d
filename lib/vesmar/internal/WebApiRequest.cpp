#include "lib/vesmar/internal/WebApiRequest.h"

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/Utils.h"

#include "lib/lazycurl/LazyCurl.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <system_error>

namespace vantrix::vesmar::internal {

namespace {

constexpr const char* kNotExecuted = "Not executed";
constexpr const char* kConnectionError = "Connection error";
constexpr const char* kResponseTooLarge = "Response too large";
constexpr const char* kPlainText = "text/plain";
constexpr long kPollMilliseconds = 1000;
constexpr long kMaxRedirects = 10;
constexpr std::size_t kMaxContentTypeLength = 255;

std::mutex g_limitsMutex;
TransportLimits g_limits;

Response localResponse(std::string error) { return Response{{}, std::move(error), kPlainText, 0}; }

// A transfer that brought no answer of the server's, in the transport's words.
Response notReachedResponse(std::string error)
{
    Response response = localResponse(std::move(error));
    response.serverNotReached = true;
    return response;
}

// libcurl's functions: loaded by the request that makes the first handles (perform), so there
// for every call made with a handle.
const LazyCurl::Library& curl() { return *LazyCurl::IfLoaded(); }

const std::string& userAgent()
{
    static const std::string agent = "vesmar/" + libraryVersionText();
    return agent;
}

bool holdsLineBreak(const std::string& line) { return line.find_first_of("\r\n") != std::string::npos; }

} // namespace

void setTransportLimits(const TransportLimits& limits)
{
    std::lock_guard lock(g_limitsMutex);
    g_limits = limits;
}

TransportLimits transportLimits()
{
    std::lock_guard lock(g_limitsMutex);
    return g_limits;
}

std::string buildRequestBody(BodyFormat format, const BodyParams& params)
{
    switch (format) {
    case BodyFormat::Form: {
        std::string body;
        for (const auto& [name, value] : params) {
            if (!body.empty())
                body += '&';
            body += name;
            body += '=';
            body += urlEncode(value);
        }
        return body;
    }
    case BodyFormat::Json: {
        nlohmann::json object = nlohmann::json::object();
        for (const auto& [name, value] : params)
            object[name] = value;
        return dumpJson(object);
    }
    }
    return {};
}

// Everything one transfer touches. Only the cancel flag and the multi handle (which a cancel
// wakes) are shared between threads.
struct CurlRequestState {
    explicit CurlRequestState(WebApiRequest& owner) : request(owner) {}

    WebApiRequest& request;
    HeaderLines headerLines;
    curl_slist* headerList = nullptr;
    std::string body;
    std::size_t uploadOffset = 0;
    std::string responseBody;
    std::string contentType;
    CURL* easy = nullptr;
    std::atomic<CURLM*> multi{nullptr};
    int setupResult = 0;
    int multiResult = 0;
    std::atomic<bool> cancelFlag{false};
    bool cancelled = false;
    // Whether the request has gone out on a connection: the one fact that tells a request the
    // server may have acted on from one it never saw. Once given up, it never goes out.
    enum class Sending { NotYet, Sent, GivenUp };
    std::atomic<Sending> sending{Sending::NotYet};
    // Local additions: the response cap and the transfer's own result.
    std::size_t maxResponseBytes = 0;
    bool tooLarge = false;
    bool transferDone = false;
    CURLcode transferResult = CURLE_OK;
};

class WebApiRequest::CurlPimpl final : public WebApiRequest::Pimpl {
public:
    explicit CurlPimpl(WebApiRequest& owner) : m_state(owner) {}

    ~CurlPimpl() override
    {
        // Handles and header lines exist only once libcurl was loaded for them.
        if (m_state.headerList)
            curl().SlistFreeAll(m_state.headerList);
        if (m_state.easy)
            curl().EasyCleanup(m_state.easy);
        if (m_state.multi)
            curl().MultiCleanup(m_state.multi);
    }

    void perform(const std::string& accessToken) override;

    void cancel() override
    {
        m_state.cancelFlag.exchange(true);
        if (CURLM* multi = m_state.multi.load())
            curl().MultiWakeup(multi); // end a running poll now rather than within a second
    }

    bool giveUpUnlessSent() override
    {
        auto notYet = CurlRequestState::Sending::NotYet;
        if (!m_state.sending.compare_exchange_strong(notYet, CurlRequestState::Sending::GivenUp))
            return m_state.sending.load() == CurlRequestState::Sending::GivenUp;
        cancel();
        return true;
    }

private:
    static int progressCallback(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static int prerequestCallback(void* data, char*, char*, int, int);
    static std::size_t headerCallback(char* buffer, std::size_t size, std::size_t count, void* data);
    static std::size_t writeCallback(char* buffer, std::size_t size, std::size_t count, void* data);
    static std::size_t readCallback(char* buffer, std::size_t size, std::size_t count, void* data);

    void setOptions(const std::string& accessToken);
    void runTransfer();
    Response outcome();

    template <typename Value>
    void set(CURLoption option, Value value)
    {
        m_state.setupResult |= static_cast<int>(curl().EasySetOption(m_state.easy, option, value));
    }

    CurlRequestState m_state;
};

int WebApiRequest::CurlPimpl::progressCallback(void* data, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* state = static_cast<CurlRequestState*>(data);
    return state->cancelFlag.load() ? 1 : 0;
}

// Called once a connection is ready (through any proxy, after the TLS handshake) and before the
// request is written to it, for each request of the transfer (a followed redirect's too).
int WebApiRequest::CurlPimpl::prerequestCallback(void* data, char*, char*, int, int)
{
    auto* state = static_cast<CurlRequestState*>(data);
    auto notYet = CurlRequestState::Sending::NotYet;
    state->sending.compare_exchange_strong(notYet, CurlRequestState::Sending::Sent);
    return state->sending.load() == CurlRequestState::Sending::GivenUp ? CURL_PREREQFUNC_ABORT : CURL_PREREQFUNC_OK;
}

std::size_t WebApiRequest::CurlPimpl::headerCallback(char* buffer, std::size_t size, std::size_t count, void* data)
{
    auto* state = static_cast<CurlRequestState*>(data);
    const std::size_t length = size * count;
    const std::string_view line(buffer, length);
    // A followed redirect delivers several header blocks: only the last one describes the body.
    if (line.starts_with("HTTP/")) {
        state->contentType.clear();
        return length;
    }
    constexpr std::string_view kName = "content-type:";
    if (line.size() >= kName.size() && strncasecmp(line.data(), kName.data(), kName.size()) == 0) {
        auto value = line.substr(kName.size());
        value = value.substr(0, value.find(';'));
        auto type = trim(value);
        if (type.size() > kMaxContentTypeLength)
            type.clear();
        state->contentType = std::move(type);
    }
    return length;
}

std::size_t WebApiRequest::CurlPimpl::writeCallback(char* buffer, std::size_t size, std::size_t count, void* data)
{
    auto* state = static_cast<CurlRequestState*>(data);
    const std::size_t length = size * count;
    if (state->responseBody.size() + length > state->maxResponseBytes) {
        state->tooLarge = true;
        return 0; // aborts the transfer
    }
    state->responseBody.append(buffer, length);
    return length;
}

std::size_t WebApiRequest::CurlPimpl::readCallback(char* buffer, std::size_t size, std::size_t count, void* data)
{
    auto* state = static_cast<CurlRequestState*>(data);
    const std::size_t remaining = state->body.size() - state->uploadOffset;
    const std::size_t length = std::min(size * count, remaining);
    std::memcpy(buffer, state->body.data() + state->uploadOffset, length);
    state->uploadOffset += length;
    return length;
}

void WebApiRequest::CurlPimpl::setOptions(const std::string& accessToken)
{
    WebApiRequest& request = m_state.request;
    const TransportLimits limits = transportLimits();
    m_state.maxResponseBytes = limits.maxResponseBytes;
    const std::string address = request.url();

    set(CURLOPT_URL, address.c_str());
    set(CURLOPT_USERAGENT, userAgent().c_str());
    set(CURLOPT_NOPROGRESS, 0L);
    set(CURLOPT_XFERINFOFUNCTION, &CurlPimpl::progressCallback);
    set(CURLOPT_XFERINFODATA, &m_state);
    set(CURLOPT_PREREQFUNCTION, &CurlPimpl::prerequestCallback);
    set(CURLOPT_PREREQDATA, &m_state);
    set(CURLOPT_HEADERFUNCTION, &CurlPimpl::headerCallback);
    set(CURLOPT_HEADERDATA, &m_state);
    set(CURLOPT_NOSIGNAL, 1L);
    if (request.followRedirects()) {
        set(CURLOPT_FOLLOWLOCATION, 1L);
        set(CURLOPT_MAXREDIRS, kMaxRedirects);
    }
    // Never verbose: the trace would print the Authorization header with the bearer token.
    set(CURLOPT_VERBOSE, 0L);
    // The library speaks only to its own HTTPS servers, redirects included, always verified.
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_REDIR_PROTOCOLS_STR, "https");
    set(CURLOPT_SSL_VERIFYPEER, 1L);
    set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (const auto authorities = caFile(); !authorities.empty())
        set(CURLOPT_CAINFO, authorities.c_str()); // copied by libcurl
    set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connectTimeout.count()));
    set(CURLOPT_LOW_SPEED_LIMIT, 1L);
    set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stallTime.count()));
    set(CURLOPT_TIMEOUT, static_cast<long>(limits.totalTimeout.count()));
    set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxResponseBytes));

    m_state.headerLines = request.headers(accessToken);
    const HttpMethod method = request.method();
    if (method == HttpMethod::Head) {
        set(CURLOPT_NOBODY, 1L);
    } else {
        set(CURLOPT_WRITEFUNCTION, &CurlPimpl::writeCallback);
        set(CURLOPT_WRITEDATA, &m_state);
    }
    if (method == HttpMethod::Delete || method == HttpMethod::Post || method == HttpMethod::ChunkedPost) {
        m_state.body = buildRequestBody(request.bodyFormat(), request.bodyParams());
        if (method == HttpMethod::ChunkedPost) {
            m_state.headerLines.emplace_back("Transfer-Encoding: chunked");
            set(CURLOPT_POST, 1L);
            set(CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
            set(CURLOPT_READFUNCTION, &CurlPimpl::readCallback);
            set(CURLOPT_READDATA, &m_state);
        } else {
            set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_state.body.size()));
            set(CURLOPT_POSTFIELDS, m_state.body.c_str());
            if (method == HttpMethod::Delete)
                set(CURLOPT_CUSTOMREQUEST, "DELETE");
        }
    }
    for (const auto& line : m_state.headerLines) {
        if (holdsLineBreak(line))
            continue; // a value from outside must not add header lines of its own
        if (curl_slist* extended = curl().SlistAppend(m_state.headerList, line.c_str()))
            m_state.headerList = extended;
        else
            m_state.setupResult |= CURLE_OUT_OF_MEMORY;
    }
    if (m_state.headerList)
        set(CURLOPT_HTTPHEADER, m_state.headerList);
}

void WebApiRequest::CurlPimpl::runTransfer()
{
    int running = 0;
    CURLMcode code = curl().MultiPerform(m_state.multi, &running);
    while (code == CURLM_OK && running > 0) {
        if (m_state.cancelFlag.load()) {
            m_state.cancelled = true;
            break;
        }
        code = curl().MultiPoll(m_state.multi, nullptr, 0, kPollMilliseconds, nullptr);
        if (code != CURLM_OK)
            break;
        code = curl().MultiPerform(m_state.multi, &running);
    }
    m_state.multiResult = code;
    int queued = 0;
    while (CURLMsg* message = curl().MultiInfoRead(m_state.multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_state.easy) {
            m_state.transferDone = true;
            m_state.transferResult = message->data.result;
        }
    }
}

Response WebApiRequest::CurlPimpl::outcome()
{
    if (m_state.cancelled)
        return localResponse(kCancelled);
    long status = 0;
    curl().EasyGetInfo(m_state.easy, CURLINFO_RESPONSE_CODE, &status);
    // A transfer that did not end cleanly (aborted, timed out, cut short) has no trustworthy
    // body, even when a status line had already arrived: never report it as a success.
    if (m_state.transferDone && m_state.transferResult == CURLE_OK && status != 0) {
        const auto code = static_cast<std::int32_t>(status);
        if (status > 399)
            return Response{{}, std::move(m_state.responseBody), m_state.contentType, code};
        return Response{std::move(m_state.responseBody), {}, m_state.contentType, code};
    }
    if (m_state.cancelFlag.load())
        return localResponse(kCancelled);
    if (m_state.tooLarge || m_state.transferResult == CURLE_FILESIZE_EXCEEDED)
        return localResponse(kResponseTooLarge);
    long osError = 0;
    curl().EasyGetInfo(m_state.easy, CURLINFO_OS_ERRNO, &osError);
    if (osError != 0)
        return notReachedResponse(std::error_code(static_cast<int>(osError), std::generic_category()).message());
    return notReachedResponse(kConnectionError);
}

void WebApiRequest::CurlPimpl::perform(const std::string& accessToken)
{
    if (m_state.cancelFlag.load())
        return;
    // The handles are made when the request runs, on the worker: the first request of a run is
    // what loads libcurl, and that need not hold up the thread that queued it. A cancel from
    // now on either finds the multi handle to wake or is seen by the transfer loop.
    if (!LazyCurl::Load()) {
        m_state.request.result().response = notReachedResponse(LazyCurl::LoadFailure());
        return;
    }
    m_state.easy = curl().EasyInit();
    m_state.multi.store(curl().MultiInit());
    if (!m_state.easy || !m_state.multi.load())
        return;
    setOptions(accessToken);
    if (m_state.setupResult == 0 && curl().MultiAddHandle(m_state.multi, m_state.easy) == CURLM_OK) {
        runTransfer();
        if (curl().MultiRemoveHandle(m_state.multi, m_state.easy) == CURLM_OK)
            m_state.request.result().response = outcome();
    }
    if (m_state.headerList)
        curl().SlistFreeAll(m_state.headerList);
    m_state.headerList = nullptr;
}

WebApiRequest::WebApiRequest(ResponseCallback callback)
    : m_result{Response{{}, kNotExecuted, kPlainText, 0}, std::move(callback)},
      m_operation(std::make_shared<KeyringOperation>()),
      m_pimpl(std::make_unique<CurlPimpl>(*this))
{}

WebApiRequest::~WebApiRequest() = default;

void WebApiRequest::setOnWorker(OnWorker onWorker)
{
    if (onWorker.operation)
        m_operation = std::move(onWorker.operation);
    m_step = std::move(onWorker.step);
}

void WebApiRequest::runWorkerStep(Response& response) const
{
    if (m_step)
        m_step(response);
}

void WebApiRequest::perform(const std::string& accessToken)
{
    if (const char* refusal = refusalToSend()) {
        m_result.response = localResponse(refusal);
        return;
    }
    // Without a token the server can only refuse it; and a token not held may merely not be read
    // yet (a keyring still to give the session's key): nothing goes out.
    if (needsAccessToken() && accessToken.empty()) {
        m_result.response = localResponse(kNotSignedIn);
        return;
    }
    m_pimpl->perform(accessToken);
}

void WebApiRequest::cancel() { m_pimpl->cancel(); }

bool WebApiRequest::giveUpUnlessSent() { return m_pimpl->giveUpUnlessSent(); }

} // namespace vantrix::vesmar::internal
