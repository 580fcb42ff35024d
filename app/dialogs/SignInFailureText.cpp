/*
 * Turns the response of a failed sign-in into the text shown to the user. Three sources are tried
 * in order: the server-not-reached flag, a constant table from OAuth error codes to sentences, and
 * the response's own error text. Several codes share one sentence, so the table decides only which
 * wording applies. The lookup reports an unlisted code as null, which is what sends control on to
 * the last source.
 */
#include "app/dialogs/SignInFailureText.h"

#include "app/products/ShellServices.h"
#include "lib/vesmar/Response.h"

#include <string_view>

using VFoundation::SString;

namespace {

constexpr const char* kCancelledWords =
    "The sign-in was cancelled or refused on the account server's page. To sign in, press \"Login via browser\" "
    "again and allow Zarn Pellucor to use your account.";
constexpr const char* kStepsLeftWords =
    "The account server needs you to log in and allow access on its page. Press \"Login via browser\" again and "
    "finish the steps there.";
constexpr const char* kExpiredWords = "The account server did not accept the sign-in's authorisation: it may have "
                                      "expired or been used already. Please try again.";
constexpr const char* kServerTroubleWords =
    "The account server could not sign you in at the moment. Please try again shortly.";
constexpr const char* kRequestRefusedWords =
    "The account server refused Zarn Pellucor's sign-in request. Please try again later, or contact support if "
    "this goes on.";

// The error codes of the authorisation response (RFC 6749 4.1.2.1, OpenID Connect Core 3.1.2.6)
// and of the token endpoint (RFC 6749 5.2), each with the application's words for it.
struct KnownRefusal {
    std::string_view code;
    const char* words;
};
constexpr KnownRefusal kKnownRefusals[] = {
    {"access_denied", kCancelledWords},
    {"login_required", kStepsLeftWords},
    {"interaction_required", kStepsLeftWords},
    {"consent_required", kStepsLeftWords},
    {"account_selection_required", kStepsLeftWords},
    {"invalid_grant", kExpiredWords},
    {"server_error", kServerTroubleWords},
    {"temporarily_unavailable", kServerTroubleWords},
    {"invalid_request", kRequestRefusedWords},
    {"invalid_client", kRequestRefusedWords},
    {"unauthorized_client", kRequestRefusedWords},
    {"unsupported_response_type", kRequestRefusedWords},
    {"unsupported_grant_type", kRequestRefusedWords},
    {"invalid_scope", kRequestRefusedWords},
    {"invalid_request_uri", kRequestRefusedWords},
    {"invalid_request_object", kRequestRefusedWords},
    {"request_not_supported", kRequestRefusedWords},
    {"request_uri_not_supported", kRequestRefusedWords},
    {"registration_not_supported", kRequestRefusedWords},
};

// Exact, case-sensitive match. An empty code equals no row, so a response without an OAuth error
// gets null here just like an unlisted code.
const char* WordsFor(const std::string& code)
{
    for (const KnownRefusal& known : kKnownRefusals) {
        if (known.code == code)
            return known.words;
    }
    return nullptr;
}

} // namespace

SString SignInFailureText(const vantrix::vesmar::Response& response)
{
    if (response.serverNotReached)
        return ServerNotReachedText(response) + ".";
    if (const char* words = WordsFor(response.oauthError)) {
        // The description is preferred and the bare code stands in for it: "access_denied" with no
        // description ends in "The account server said: access_denied".
        const std::string& said =
            response.oauthErrorDescription.empty() ? response.oauthError : response.oauthErrorDescription;
        return SString(words) + "\n\nThe account server said: " + SString(said.c_str());
    }
    // An unlisted code is not shown itself; only the response's error text is, or the fixed words
    // when that is empty.
    return SString(response.error.empty() ? "Login failed" : response.error.c_str());
}
