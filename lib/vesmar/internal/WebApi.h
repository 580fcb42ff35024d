#pragma once

// The web-API facade between the account operations and the network: a result queue that
// the caller pumps, and one worker thread that serves the loopback redirect listener and
// runs queued requests one at a time with a current access token.

#include "lib/vesmar/internal/SessionKey.h"
#include "lib/vesmar/internal/TokenProvider.h"
#include "lib/vesmar/internal/WebApiRequest.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vantrix::vesmar::internal {

class LoopbackListener;
class WebApi;

// First in, first out; guarded by the facade's result-queue mutex. Entries dropped at
// destruction never have their callbacks called.
class ResultQueue {
public:
    explicit ResultQueue(std::mutex& mutex) : m_mutex(mutex) {}
    void append(PendingResult result);
    int count() const;
    std::deque<PendingResult> takeAll();

private:
    std::mutex& m_mutex;
    std::deque<PendingResult> m_entries;
};

// The worker object: request queue, current request, login handler, listener, token provider.
class WebApiImpl {
public:
    WebApiImpl(WebApi& facade, const std::string& clientId);
    // Drops queued requests unrun, but for sign-outs, whose local part (the stored session ended)
    // the worker carries out on its way out; cancels the running transfer and any keyring prompt,
    // gives up a renewal that has not gone out yet, lets one under way finish (its answer, the keys
    // that check it), has the worker store it and a renewal the store refused (storeHeldSession),
    // and joins it. All within kQuitBound: the keyring is asked only what it answers unprompted,
    // and what has not come by then is given up.
    ~WebApiImpl();
    WebApiImpl(const WebApiImpl&) = delete;
    WebApiImpl& operator=(const WebApiImpl&) = delete;

    // Sets up the listener and starts the worker thread.
    void start();

    // Queues the request and returns the id it is known by from now on.
    RequestId queueRequest(std::unique_ptr<WebApiRequest> request);
    // Ends the request with this id: a queued one leaves the queue unsent and its callback gets
    // kCancelled at once; the running one has its transfer cancelled and answers as a cancelled
    // transfer does. Anything else (answered, unknown, 0) is left alone.
    void cancelRequest(RequestId id);

    // Whether a redirect request is the one the waiting sign-in expects; runs on the worker.
    using RedirectCheck = std::function<bool(const std::string& requestText)>;

    // Installs the sign-in's redirect handler, replacing (not running) an earlier one. Every
    // "GET /authorise?" request that `accepts` takes reaches it as {content: the request text,
    // status 200} until it is cleared; when timeout passes first it receives {error:
    // kSignInTimedOut, status 0} once and is removed. Without a handler no redirect is accepted.
    void setLoginHandler(ResponseCallback handler, std::chrono::milliseconds timeout, RedirectCheck accepts);
    void clearLoginHandler();

    // The listener's port, -1 when there is no listener.
    int listenerPort() const { return m_port.load(); }
    // Whether the worker waits for the keyring (its prompt on screen, a keyring not answering):
    // every request waits behind it. Any thread may ask.
    bool waitsForKeyring() const { return m_keyringWaits.underWay(); }

    static constexpr const char* kSignInTimedOut = "Sign-in timed out";
    // How long the quit waits for the worker's end: a renewal's answer on its way over a slow link,
    // the keys that check it, and a keyring that does not answer at once while the session is
    // stored. A keyring that answers does so at once, and an answer on a good link comes in tenths
    // of a second.
    static constexpr std::chrono::seconds kQuitBound{10};

private:
    void runWorker();
    void storeHeldSessionAtTheEnd();
    void endQueuedSessionsAtTheEnd();
    void serveListener(int timeoutMs);
    void deliverToLoginHandler(Response response, bool removeHandler);
    void checkLoginDeadline();
    void runNextRequest();
    void send(WebApiRequest& request, const std::string& accessToken);
    void runInline(WebApiRequest& request, WebApiImplTokenProvider::InlineWork work);
    void endTheQuitsWaits();
    void finishOnWorker(WebApiRequest& request, PendingResult& result);
    void shareKeptBackKeyWithWaitingRequests();
    void applyTokenConsequences(WebApiRequest& request, PendingResult& result);
    void wake();
    void drainWake();

    WebApi& m_facade;
    std::string m_clientId;
    std::unique_ptr<WebApiImplTokenProvider> m_tokens;

    std::mutex m_requestMutex;
    std::deque<std::unique_ptr<WebApiRequest>> m_requests;
    // The sign-outs still queued when the quit came, whose local part the worker's end carries out.
    std::deque<std::unique_ptr<WebApiRequest>> m_signOutsAtTheEnd; // with m_requestMutex held
    RequestId m_lastRequestId = 0;                                 // with m_requestMutex held

    std::mutex m_currentMutex;
    WebApiRequest* m_current = nullptr; // owned by the worker while it runs
    WebApiRequest* m_inline = nullptr;  // a token refresh or key-set fetch in progress
    WebApiImplTokenProvider::InlineWork m_inlineWork{};
    bool m_quitBoundPassed = false; // the quit waits no longer: nothing more goes out

    std::atomic<bool> m_stop{false};
    // The worker's end, which the quit awaits for as long as the session's store may take.
    std::mutex m_endMutex;
    std::condition_variable m_endChanged;
    bool m_ended = false; // with m_endMutex held
    std::unique_ptr<LoopbackListener> m_listener;
    std::atomic<int> m_port{-1};
    int m_wakeFd = -1;
    // The worker's keyring waits (the session store's key), ended by the destructor.
    SecretServiceWaits m_keyringWaits;

    std::mutex m_loginMutex;
    ResponseCallback m_loginHandler;
    RedirectCheck m_redirectCheck;
    std::chrono::steady_clock::time_point m_loginDeadline;

    std::thread m_thread;
};

class WebApi {
public:
    explicit WebApi(const std::string& clientId);
    // Queued requests are dropped (a sign-out's stored session ended all the same), the running one
    // cancelled, waiting results dropped (~WebApiImpl).
    ~WebApi();
    WebApi(const WebApi&) = delete;
    WebApi& operator=(const WebApi&) = delete;

    // Request factories: each queues one request whose Response later reaches the callback
    // through the result queue, after the operation's local work (onWorker) has run on it.
    void logout(ResponseCallback callback, OnWorker onWorker = {});
    void exchangeCodeForTokens(const std::string& clientId, const std::string& code, const std::string& codeVerifier,
                               const std::string& nonce, ResponseCallback callback, OnWorker onWorker = {});
    void getUserInfo(ResponseCallback callback, OnWorker onWorker = {});
    RequestId getRegisteredSkus(ResponseCallback callback, OnWorker onWorker = {});
    void downloadFile(const std::string& url, ResponseCallback callback, OnWorker onWorker = {});

    WebApiImpl& impl() { return *m_impl; }
    int listenerPort() const { return m_impl->listenerPort(); }

    int pendingResults() const { return m_results->count(); }
    std::deque<PendingResult> takeResults() { return m_results->takeAll(); }
    void postResult(PendingResult result) { m_results->append(std::move(result)); }

private:
    RequestId queue(std::unique_ptr<WebApiRequest> request, OnWorker onWorker);

    std::mutex m_resultMutex;
    std::unique_ptr<ResultQueue> m_results;
    std::unique_ptr<WebApiImpl> m_impl;
};

} // namespace vantrix::vesmar::internal
