#pragma once

#include <cstdint>
#include <string>

namespace vantrix::vesmar {

// The result record of every web request and every account operation. Local failures are
// responses too: nothing in the library throws to its caller.
struct Response {
    std::string content;         // body on success (raw bytes for a file download), else empty
    std::string error;           // empty on success; server error body or local message otherwise
    std::string contentType;     // as the server declared it, "text/plain" for local results
    std::int32_t statusCode = 0; // HTTP status, 0 when no HTTP exchange completed
    // A sign-in the authorisation server refused, in its own terms (OAuth 2.0's "error" and
    // "error_description", of the browser's redirect or of the code exchange's answer, such as
    // "access_denied"); both empty for every other failure. `error` still says what failed.
    std::string oauthError = {};
    std::string oauthErrorDescription = {};
    // No whole answer came from the server: the request went out and its transfer failed before
    // one had come (the connection refused or cut, no route, a time-out, a certificate refused, a
    // redirect the library does not follow or one too many), or libcurl could not be loaded.
    // `error` holds the transport's words. The library's own verdicts (a cancel, an answer too
    // large, a token disowned or none held) carry status 0 as well, and never set it.
    bool serverNotReached = false;

    bool isSuccess() const { return error.empty() && statusCode >= 100 && statusCode <= 399; }
};

} // namespace vantrix::vesmar
