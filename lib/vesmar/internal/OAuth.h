#pragma once

// The browser sign-in: the authorisation-code flow with PKCE (S256) and an OpenID Connect
// nonce, ended by the browser's redirect to the worker's loopback listener. Lives on the
// thread that pumps the results; only the login handler crosses to the worker.

#include "lib/vesmar/Response.h"
#include "lib/vesmar/internal/WebApiRequest.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace vantrix::vesmar::internal {

class WebApi;

// What a redirect request names: the target of its "GET /authorise" line when the request
// carries exactly one Host header (its name in any case) and that names "localhost:<port>",
// else nothing.
std::optional<std::string> redirectTarget(const std::string& requestText, int port);

// Whether a redirect request is the answer to the attempt with this state: a target as above
// whose "state" parameter is the state, byte for byte.
bool redirectAnswersAttempt(const std::string& requestText, int port, const std::string& state);

// The query parameters of a redirect target, percent-decoded ("+" read as a blank). A
// repeated name keeps its last value.
std::map<std::string, std::string> redirectParameters(const std::string& target);

// S256 code challenge of a verifier: base64url of its SHA-256 digest, no padding.
std::string codeChallenge(const std::string& codeVerifier);

// Library preference: how many seconds a sign-in waits for its redirect (600 by default).
inline constexpr const char* kSignInTimeoutKey = "VantrixVesmarSignInTimeoutSeconds";
std::chrono::milliseconds signInTimeout();

class OAuth {
public:
    ~OAuth();

    // Starts one attempt: fresh state, nonce and verifier, the login handler, the browser.
    // An attempt still waiting ends with a reported failure. The code exchange belongs to the
    // sign-in's operation (null: one of its own).
    void startCodeFlow(ResponseCallback continuation, std::shared_ptr<KeyringOperation> signIn = {});
    // The login handler's work, given what the worker delivered.
    void handleRedirect(const Response& delivered);
    // Reads the redirect target's query: reports an error, or queues the code exchange.
    void handleCodeFlowResponseUrl(const std::string& url, ResponseCallback callback);

    // Gives up the attempt waiting for its redirect, if any: the worker stops taking redirects
    // for it, and its continuation receives `reason` (status 0) through the result queue.
    void cancelCodeFlow(const std::string& reason);

    // The authorisation address of the current attempt.
    std::string authorizationUrl() const;

    static constexpr const char* kSuperseded = "Sign-in replaced by a newer sign-in";

    std::string clientId;
    WebApi* webApi = nullptr;
    std::string state;
    std::string nonce;
    std::string codeVerifier;
    ResponseCallback callback;
    std::shared_ptr<KeyringOperation> operation;
};

} // namespace vantrix::vesmar::internal
