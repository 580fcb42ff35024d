#pragma once

// One exchange of the account library with its servers: an abstract description of the
// request that concrete requests fill in, plus a libcurl transport that carries it out
// synchronously on the calling thread, cancellable from any other thread.

#include "lib/vesmar/Pellucor.h"
#include "lib/vesmar/Response.h"
#include "lib/vesmar/internal/SessionKey.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vantrix::vesmar::internal {

enum class HttpMethod { Delete = 0, Get = 1, Head = 2, Post = 3, ChunkedPost = 4 };
enum class BodyFormat { Form = 0, Json = 1 };

using ResponseCallback = std::function<void(const Response&)>;

// The error of a request that needs the access token when none is held (the same words as the
// servers' refusal of a token reads as): it is not sent.
inline constexpr const char* kNotSignedIn = "User is not logged in";
// The error of a request given up: taken off the queue unsent, or its transfer stopped.
inline constexpr const char* kCancelled = "Cancelled";
// The error of an answer that disowns the held token (which is then dropped).
inline constexpr const char* kLoginFailed = "Login failed";
// The error of a sign-out whose end could not be stored (the keyring has not given the store's
// key, or the store cannot be written): the session goes on, here as in the store.
inline constexpr const char* kSessionNotEnded = Pellucor::kSignOutNotStored;
// The error of an account operation that the keyring's answer ended (Pellucor's promise): nothing
// more of the operation was done or sent.
inline constexpr const char* kKeyringRefused = Pellucor::kKeyringRefused;
// The number the worker's queue gives a request, for cancelling it; 0 for none.
using RequestId = std::uint64_t;
using HeaderLines = std::vector<std::string>;
using BodyParams = std::vector<std::pair<std::string, std::string>>;

// A response together with the callback that is to receive it (the result queue's entries).
struct PendingResult {
    Response response;
    ResponseCallback callback;
};

// The local work of an account operation that follows one of its requests on the worker, before
// the answer is posted: it reads and writes the stored session, details and picture (each of
// which can wait for the keyring's prompt), and may rewrite the answer.
using WorkerStep = std::function<void(Response&)>;

// What an account operation gives each request it queues.
struct OnWorker {
    std::shared_ptr<KeyringOperation> operation; // shared by the operation's requests; null: one of its own
    WorkerStep step;                             // empty: none
};

// Bounds of every transfer. A server that stops sending, or sends without end, must not hold
// the single worker thread forever.
struct TransportLimits {
    std::chrono::seconds connectTimeout{15};
    std::chrono::seconds stallTime{30}; // fewer than one byte per second for this long
    std::chrono::seconds totalTimeout{300};
    std::size_t maxResponseBytes = 32u << 20;
};

// Process-wide limits, read by each transfer when it starts.
void setTransportLimits(const TransportLimits& limits);
TransportLimits transportLimits();

class WebApiRequest {
public:
    class Pimpl {
    public:
        virtual ~Pimpl() = default;
        virtual void perform(const std::string& accessToken) = 0;
        virtual void cancel() = 0;
        virtual bool giveUpUnlessSent() = 0;
    };
    class CurlPimpl;

    explicit WebApiRequest(ResponseCallback callback);
    virtual ~WebApiRequest();
    WebApiRequest(const WebApiRequest&) = delete;
    WebApiRequest& operator=(const WebApiRequest&) = delete;

    virtual bool isReady() const { return true; }
    virtual bool returnsTokens() const { return false; }
    // Given the held ID token in decoded form ({"header", "payload"}) or nothing.
    virtual bool validate(const std::optional<nlohmann::json>& decodedIdToken) const { return true; }
    virtual bool clearsSession() const { return false; }
    // Whether the request is worth sending only with an access token.
    virtual bool needsAccessToken() const { return false; }
    virtual HttpMethod method() const = 0;
    virtual std::string url() const = 0;
    // Each line "Name: value". Lines holding a line break are dropped by the transport.
    virtual HeaderLines headers(const std::string& accessToken) const = 0;
    virtual BodyFormat bodyFormat() const = 0;
    virtual BodyParams bodyParams() const = 0;
    virtual bool followRedirects() const { return true; }
    // The words of a request that is never sent (its address is not one the library fetches);
    // null for one that is.
    virtual const char* refusalToSend() const { return nullptr; }

    // Runs the request to its end on this thread; the outcome lands in result(). Once only. A
    // request that needs the access token is answered kNotSignedIn (status 0) without one.
    void perform(const std::string& accessToken);
    // Safe from any thread, before or during perform.
    void cancel();
    // Cancels the request where nothing of it has reached the server yet (no connection made, or
    // one made but the request not yet written to it), and from then on it never does; true then.
    // False, changing nothing, once the request has gone out. Safe from any thread.
    bool giveUpUnlessSent();

    PendingResult& result() { return m_result; }
    const PendingResult& result() const { return m_result; }

    RequestId id() const { return m_id; }
    void setId(RequestId id) { m_id = id; }

    // The operation the request belongs to, and the local work that follows it; set before it
    // is queued.
    void setOnWorker(OnWorker onWorker);
    KeyringOperation& operation() const { return *m_operation; }
    void runWorkerStep(Response& response) const;

private:
    PendingResult m_result;
    RequestId m_id = 0;
    std::shared_ptr<KeyringOperation> m_operation;
    WorkerStep m_step;
    std::unique_ptr<Pimpl> m_pimpl;
};

// The body a request sends for its format: form-encoded pairs in order, or a compact JSON
// object of string members sorted by name.
std::string buildRequestBody(BodyFormat format, const BodyParams& params);

} // namespace vantrix::vesmar::internal
