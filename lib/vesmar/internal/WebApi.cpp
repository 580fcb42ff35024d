#include "lib/vesmar/internal/WebApi.h"

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/LoopbackListener.h"
#include "lib/vesmar/internal/TokenProvider.h"
#include "lib/vesmar/internal/WebApiRequests.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <limits>

namespace vantrix::vesmar::internal {

namespace {

// A worker with a browser connection open still wakes this often, so that the connection
// expires in time; new requests wake it at once through the wake descriptor.
constexpr int kIdleWaitMs = 1000;
// A worker with nothing to do waits until it is woken: a request, a sign-in and the end each
// write the wake descriptor, and a waiting sign-in shortens the wait to its deadline.
constexpr int kUntilWoken = -1;

Response localFailure(const char* text) { return Response{{}, text, "text/plain", 0}; }

Response serverNotReached(const char* text)
{
    Response response = localFailure(text);
    response.serverNotReached = true;
    return response;
}

// The failure of a request held back while the renewed session waits for the server's keys that
// check it, the held access token having expired.
constexpr const char* kRenewalUnchecked =
    "The account server's signing keys could not be fetched to check the renewed session";

// The server's refusal of a token request in OAuth 2.0's terms, kept with the failure that
// stands for it: the caller can tell a refused sign-in from one that broke.
void keepOAuthRefusal(const Response& answer, Response& failure)
{
    const nlohmann::json body = parseJson(answer.error);
    failure.oauthError = stringMember(body, "error");
    if (!failure.oauthError.empty())
        failure.oauthErrorDescription = stringMember(body, "error_description");
}

} // namespace

// ---- ResultQueue ----

void ResultQueue::append(PendingResult result)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(std::move(result));
}

int ResultQueue::count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_entries.size());
}

std::deque<PendingResult> ResultQueue::takeAll()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_entries, {});
}

// ---- WebApiImpl ----

WebApiImpl::WebApiImpl(WebApi& facade, const std::string& clientId)
    : m_facade(facade),
      m_clientId(clientId),
      m_tokens(std::make_unique<WebApiImplTokenProvider>(
          clientId, [this](WebApiRequest& request, auto work) { runInline(request, work); }))
{
    // The saved session is read on the worker, before each request: reading it can wait for a
    // locked keyring's prompt, which must hold up neither the caller's thread nor its window.
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

void WebApiImpl::start()
{
    m_listener = std::make_unique<LoopbackListener>();
    m_port = m_listener->port();
    m_thread = std::thread([this] { runWorker(); });
}

WebApiImpl::~WebApiImpl()
{
    std::deque<std::unique_ptr<WebApiRequest>> dropped;
    {
        // A sign-out the user asked for is carried out, never dropped: the worker ends the stored
        // session on its way out, or the next start would sign the user in again. Telling the
        // server is what the quit gives up.
        std::lock_guard lock(m_requestMutex);
        for (auto& request : m_requests)
            (request->clearsSession() ? m_signOutsAtTheEnd : dropped).push_back(std::move(request));
        m_requests.clear();
    }
    dropped.clear();

    // The flag goes up before the cancel, under the same lock the worker takes to start a
    // transfer, so no transfer can start unnoticed after this point. A renewal under way is not
    // cancelled: once its request has reached the server the refresh token is spent there, and
    // only the answer on its way holds the one that replaces it. Nor is the key set that checks an
    // answer that came. No renewal starts from now on.
    m_stop.store(true);
    {
        // A renewal whose request has not gone out spends nothing: it is given up at once rather
        // than waited for (a proxy that never answers, an address that drops the connection).
        std::lock_guard lock(m_currentMutex);
        if (m_current)
            m_current->cancel();
        if (m_inline && m_inlineWork == WebApiImplTokenProvider::InlineWork::Opens)
            m_inline->giveUpUnlessSent();
    }
    // The worker may be storing or reading the session and wait there for the keyring: its prompt
    // goes, as nobody is left to answer it, but what the keyring gives unasked is waited for. A
    // renewal's answer may be on its way, or on its way into the store, or one the store refused (a
    // full disk) is still to be stored on the way out; any of them ended early leaves the store
    // holding a spent refresh token, and the next start nobody signed in. Only what has not come
    // within the bound is given up.
    m_keyringWaits.refusePrompts();
    wake();
    bool ended = true;
    if (m_thread.joinable()) {
        std::unique_lock lock(m_endMutex);
        ended = m_endChanged.wait_for(lock, kQuitBound, [this] { return m_ended; });
    }
    if (!ended)
        endTheQuitsWaits();
    if (m_thread.joinable())
        m_thread.join();
    if (m_wakeFd >= 0)
        close(m_wakeFd);
}

void WebApiImpl::endTheQuitsWaits()
{
    {
        std::lock_guard lock(m_currentMutex);
        m_quitBoundPassed = true;
        if (m_inline)
            m_inline->cancel();
    }
    m_keyringWaits.cancel();
}

RequestId WebApiImpl::queueRequest(std::unique_ptr<WebApiRequest> request)
{
    RequestId id;
    {
        std::lock_guard lock(m_requestMutex);
        id = ++m_lastRequestId;
        request->setId(id);
        m_requests.push_back(std::move(request));
    }
    wake();
    return id;
}

void WebApiImpl::cancelRequest(RequestId id)
{
    if (id == 0)
        return;
    std::unique_ptr<WebApiRequest> unsent;
    {
        // Request queue, then current request: the order runNextRequest takes them in, so a
        // request is always in one of the two places while it has not answered.
        std::lock_guard queue(m_requestMutex);
        const auto found = std::find_if(m_requests.begin(), m_requests.end(),
                                        [id](const auto& request) { return request->id() == id; });
        if (found != m_requests.end()) {
            unsent = std::move(*found);
            m_requests.erase(found);
        } else {
            std::lock_guard running(m_currentMutex);
            if (m_current && m_current->id() == id)
                m_current->cancel();
        }
    }
    if (!unsent)
        return;
    PendingResult result = std::move(unsent->result());
    result.response = localFailure(kCancelled);
    m_facade.postResult(std::move(result));
}

void WebApiImpl::setLoginHandler(ResponseCallback handler, std::chrono::milliseconds timeout, RedirectCheck accepts)
{
    ResponseCallback replaced;
    {
        std::lock_guard lock(m_loginMutex);
        replaced = std::exchange(m_loginHandler, std::move(handler));
        m_redirectCheck = std::move(accepts);
        m_loginDeadline = std::chrono::steady_clock::now() + timeout;
    }
    wake();
}

void WebApiImpl::clearLoginHandler()
{
    ResponseCallback replaced;
    std::lock_guard lock(m_loginMutex);
    replaced = std::exchange(m_loginHandler, {});
    m_redirectCheck = {};
}

void WebApiImpl::wake()
{
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
    }
}

void WebApiImpl::drainWake()
{
    uint64_t count;
    if (m_wakeFd >= 0) [[maybe_unused]]
        const ssize_t n = read(m_wakeFd, &count, sizeof count);
}

void WebApiImpl::runWorker()
{
    const SecretServiceWaits::Scope keyringWaits(m_keyringWaits);
    while (!m_stop.load()) {
        bool pending;
        {
            std::lock_guard lock(m_requestMutex);
            pending = !m_requests.empty();
        }
        // Without a wake descriptor (eventfd refused) nothing could end a wait: poll as before.
        const bool wakeable = m_wakeFd >= 0;
        serveListener(pending ? 0 : m_listener->hasClients() || !wakeable ? kIdleWaitMs : kUntilWoken);
        checkLoginDeadline();
        if (m_stop.load())
            break;
        runNextRequest();
    }
    storeHeldSessionAtTheEnd();
}

void WebApiImpl::storeHeldSessionAtTheEnd()
{
    endQueuedSessionsAtTheEnd();
    // Outside any request's operation: what the keyring answered the last one does not hold here.
    // A renewal whose answer still waits for the keys that check it has them fetched once more:
    // its refresh token is the only live one.
    if (!m_tokens->checkWaitingRenewal())
        m_tokens->storeWaitingRenewal();
    m_tokens->storeHeldSession();
    std::lock_guard lock(m_endMutex);
    m_ended = true;
    m_endChanged.notify_all();
}

void WebApiImpl::endQueuedSessionsAtTheEnd()
{
    std::deque<std::unique_ptr<WebApiRequest>> signOuts;
    {
        std::lock_guard lock(m_requestMutex);
        signOuts.swap(m_signOutsAtTheEnd);
    }
    for (const auto& signOut : signOuts) {
        const KeyringOperation::Scope operation(signOut->operation());
        if (!m_tokens->endSession() || signOut->operation().keyKeptBack())
            continue;
        // Its answer reaches nobody; its local work (the user's picture) still follows the end, as
        // it would have followed the server's answer.
        Response ended = localFailure(kCancelled);
        signOut->runWorkerStep(ended);
    }
}

void WebApiImpl::serveListener(int timeoutMs)
{
    {
        std::lock_guard lock(m_loginMutex);
        if (m_loginHandler) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_loginDeadline -
                                                                                    std::chrono::steady_clock::now());
            const long long most = timeoutMs < 0 ? std::numeric_limits<int>::max() : timeoutMs;
            timeoutMs = static_cast<int>(std::clamp<long long>(left.count() + 1, 0, most));
        }
    }
    const auto accepts = [this](const std::string& request) {
        std::lock_guard lock(m_loginMutex);
        return m_loginHandler && m_redirectCheck && m_redirectCheck(request);
    };
    for (auto& text : m_listener->serve(timeoutMs, accepts, m_wakeFd))
        deliverToLoginHandler(Response{std::move(text), {}, "text/plain", 200}, false);
    drainWake();
}

void WebApiImpl::deliverToLoginHandler(Response response, bool removeHandler)
{
    // Login-handler mutex, then result-queue mutex: one of the two nestings of the library's
    // locks (the other: request queue, then current request).
    std::lock_guard lock(m_loginMutex);
    if (!m_loginHandler)
        return;
    ResponseCallback handler = removeHandler ? std::exchange(m_loginHandler, {}) : m_loginHandler;
    if (removeHandler)
        m_redirectCheck = {};
    m_facade.postResult(PendingResult{std::move(response), std::move(handler)});
}

void WebApiImpl::checkLoginDeadline()
{
    bool due;
    {
        std::lock_guard lock(m_loginMutex);
        due = m_loginHandler && std::chrono::steady_clock::now() >= m_loginDeadline;
    }
    if (due)
        deliverToLoginHandler(localFailure(kSignInTimedOut), true);
}

void WebApiImpl::runNextRequest()
{
    std::unique_ptr<WebApiRequest> request;
    {
        // The request becomes the current one before the queue is let go of: a cancel finds it in
        // one place or the other.
        std::lock_guard queue(m_requestMutex);
        if (m_requests.empty() || !m_requests.front()->isReady())
            return;
        request = std::move(m_requests.front());
        m_requests.pop_front();
        std::lock_guard running(m_currentMutex);
        if (m_stop.load())
            request->cancel();
        m_current = request.get();
    }
    // Every keyring call from here to the post belongs to the request's operation.
    const KeyringOperation::Scope operation(request->operation());
    const std::string accessToken = m_tokens->getAccessToken();
    // A keyring that kept the session's key back ends the operation: nothing more goes out.
    if (!request->operation().keyKeptBack())
        send(*request, accessToken);
    {
        std::lock_guard lock(m_currentMutex);
        m_current = nullptr;
    }
    PendingResult result = request->result();
    finishOnWorker(*request, result);
    if (request->operation().keyKeptBack())
        shareKeptBackKeyWithWaitingRequests();
    m_facade.postResult(std::move(result));
}

void WebApiImpl::send(WebApiRequest& request, const std::string& accessToken)
{
    // The session goes on while its renewal waits for the server's keys: they are what could not be
    // reached, and an answer that nobody is signed in would send the user to sign in again for
    // nothing.
    if (accessToken.empty() && request.needsAccessToken() && m_tokens->renewalWaitsForKeys())
        request.result().response = serverNotReached(kRenewalUnchecked);
    else
        request.perform(accessToken);
}

// The requests that waited behind the keyring's prompt were asked for while it was up: the user's
// one answer (or the keyring's silence) is theirs too, so that they do not bring it up again one
// after another (the window's start asks for the details twice).
void WebApiImpl::shareKeptBackKeyWithWaitingRequests()
{
    std::lock_guard queue(m_requestMutex);
    for (const auto& waiting : m_requests)
        waiting->operation().noteKeyKeptBack();
}

void WebApiImpl::finishOnWorker(WebApiRequest& request, PendingResult& result)
{
    // Either step may be where the keyring keeps its key back: nothing of the operation follows.
    const KeyringOperation& operation = request.operation();
    if (!operation.keyKeptBack())
        applyTokenConsequences(request, result);
    if (!operation.keyKeptBack())
        request.runWorkerStep(result.response);
    // The keyring's answer is the answer to the whole operation. A sign-out says what it means
    // there: the session goes on.
    if (operation.keyKeptBack())
        result.response = localFailure(request.clearsSession() ? kSessionNotEnded : kKeyringRefused);
}

void WebApiImpl::runInline(WebApiRequest& request, WebApiImplTokenProvider::InlineWork work)
{
    {
        // Once the quit began no renewal starts, and nothing is spent by one that never went out;
        // the keys that check an answer that came are still fetched, within the quit's bound.
        std::lock_guard lock(m_currentMutex);
        if (m_quitBoundPassed || (m_stop.load() && work == WebApiImplTokenProvider::InlineWork::Opens))
            return;
        m_inline = &request;
        m_inlineWork = work;
    }
    request.perform({});
    std::lock_guard lock(m_currentMutex);
    m_inline = nullptr;
}

void WebApiImpl::applyTokenConsequences(WebApiRequest& request, PendingResult& result)
{
    // Signing out ends the local session whether or not the server could be told; where its end
    // cannot be stored, the sign-out fails and the session goes on.
    if (request.clearsSession() && !m_tokens->endSession()) {
        result.response = localFailure(kSessionNotEnded);
        return;
    }
    if (result.response.statusCode == 0)
        return;
    if (request.returnsTokens()) {
        // The request's own check (the sign-in's nonce) decides before anything is stored.
        m_tokens->updateTokenFromResponse(result.response.content,
                                          [&request](const IdToken& token) { return request.validate(token.decoded); });
    }
    if (!request.validate(m_tokens->heldDecodedIdToken())) {
        // A token the server or the answer disowns must not come back from the store either.
        m_tokens->discardToken(true);
        Response failure = localFailure(kLoginFailed);
        if (request.returnsTokens())
            keepOAuthRefusal(result.response, failure);
        result.response = std::move(failure);
    }
}

// ---- WebApi ----

WebApi::WebApi(const std::string& clientId)
{
    m_results = std::make_unique<ResultQueue>(m_resultMutex);
    // libcurl initialises itself globally when the first request loads it (lib/lazycurl),
    // before any handle exists.
    m_impl = std::make_unique<WebApiImpl>(*this, clientId);
    m_impl->start();
}

WebApi::~WebApi()
{
    m_impl.reset();
    m_results.reset();
}

RequestId WebApi::queue(std::unique_ptr<WebApiRequest> request, OnWorker onWorker)
{
    request->setOnWorker(std::move(onWorker));
    return m_impl->queueRequest(std::move(request));
}

void WebApi::logout(ResponseCallback callback, OnWorker onWorker)
{
    queue(std::make_unique<WebApiLogoutRequest>(std::move(callback)), std::move(onWorker));
}

void WebApi::exchangeCodeForTokens(const std::string& clientId, const std::string& code,
                                   const std::string& codeVerifier, const std::string& nonce, ResponseCallback callback,
                                   OnWorker onWorker)
{
    queue(std::make_unique<WebApiCodeFlowTokenRequest>(std::move(callback), clientId, code, codeVerifier, nonce,
                                                       listenerPort()),
          std::move(onWorker));
}

void WebApi::getUserInfo(ResponseCallback callback, OnWorker onWorker)
{
    queue(std::make_unique<WebApiUserInfoRequest>(std::move(callback)), std::move(onWorker));
}

RequestId WebApi::getRegisteredSkus(ResponseCallback callback, OnWorker onWorker)
{
    return queue(std::make_unique<WebApiGetRegisteredSkusRequest>(std::move(callback)), std::move(onWorker));
}

void WebApi::downloadFile(const std::string& url, ResponseCallback callback, OnWorker onWorker)
{
    queue(std::make_unique<WebApiDownloadFileRequest>(std::move(callback), url), std::move(onWorker));
}

} // namespace vantrix::vesmar::internal
