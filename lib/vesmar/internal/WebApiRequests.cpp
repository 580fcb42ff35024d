/*
 * Describes the account library's exchanges with its servers: sign-in, token refresh, sign-out,
 * user details, registrations, downloads and signing keys. Each request takes its values at
 * construction, and the const methods here turn them into an address, header lines and body pairs.
 * WebApiRequest::perform() asks refusalToSend() first, and the transport then calls url(),
 * headers() and, for a POST, bodyParams() while setting up the transfer. validate() compares
 * claims of the decoded ID token with the request's own nonce or with the answer in result().
 */
#include "lib/vesmar/internal/WebApiRequests.h"

#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/Utils.h"

#include <cctype>
#include <string_view>

namespace vantrix::vesmar::internal {

namespace {

// A string claim of a decoded ID token ({"header", "payload"}), "" when there is none.
std::string decodedClaim(const nlohmann::json& idToken, const char* name)
{
    // The lookup below is on a const object, where operator[] requires the key to exist.
    if (!idToken.is_object() || !idToken.contains("payload"))
        return {};
    return stringMember(idToken["payload"], name);
}

} // namespace

HeaderLines BearerRequest::headers(const std::string& accessToken) const
{
    return {"Authorization: Bearer " + accessToken};
}

std::string buildRedirectUri(int port) { return "http://localhost:" + std::to_string(port) + "/authorise"; }

WebApiCodeFlowTokenRequest::WebApiCodeFlowTokenRequest(ResponseCallback callback, std::string clientId,
                                                       std::string code, std::string codeVerifier, std::string nonce,
                                                       int redirectPort)
    : CatalogueRequest(std::move(callback)),
      m_clientId(std::move(clientId)),
      m_code(std::move(code)),
      m_codeVerifier(std::move(codeVerifier)),
      m_nonce(std::move(nonce)),
      m_redirectPort(redirectPort)
{}

bool WebApiCodeFlowTokenRequest::validate(const std::optional<nlohmann::json>& idToken) const
{
    // A missing claim reads as "", so without the check for an empty nonce a token carrying none
    // would match a request that has none.
    return idToken && !m_nonce.empty() && decodedClaim(*idToken, "nonce") == m_nonce;
}

std::string WebApiCodeFlowTokenRequest::url() const { return authBaseUrl() + "/oauth2/token"; }

BodyParams WebApiCodeFlowTokenRequest::bodyParams() const
{
    // OAuth ties the code to the sign-in that obtained it: the redirect address must repeat the
    // one sent then, port included, and the verifier must fit that sign-in's challenge.
    return {{"grant_type", "authorization_code"},
            {"code", m_code},
            {"redirect_uri", buildRedirectUri(m_redirectPort)},
            {"client_id", m_clientId},
            {"code_verifier", m_codeVerifier}};
}

WebApiAccessTokenRefreshRequest::WebApiAccessTokenRefreshRequest(ResponseCallback callback, std::string clientId,
                                                                 std::string refreshToken)
    : CatalogueRequest(std::move(callback)),
      m_clientId(std::move(clientId)),
      m_refreshToken(std::move(refreshToken))
{}

std::string WebApiAccessTokenRefreshRequest::url() const { return authBaseUrl() + "/oauth2/token"; }

BodyParams WebApiAccessTokenRefreshRequest::bodyParams() const
{
    return {{"grant_type", "refresh_token"},
            {"refresh_token", m_refreshToken},
            {"client_id", m_clientId},
            {"scope", kRequestedScope}};
}

// As redirects are not followed here, a 302 reaches outcome() as a status below 400 and is not
// turned into an error.
std::string WebApiLogoutRequest::url() const { return authBaseUrl() + "/oauth2/sessions/logout"; }

bool WebApiUserInfoRequest::validate(const std::optional<nlohmann::json>& idToken) const
{
    if (!idToken)
        return false;
    // Meaningful only after perform() has stored the answer; until then result() holds the "Not
    // executed" placeholder.
    const Response& answer = result().response;
    // Only a refusal shows that the grant is gone. A server error says nothing about it, and the
    // session it would end is shared with the vendor's other programs: the failure is reported
    // as it came and the token kept.
    if (!answer.isSuccess())
        return !showsGrantGone(answer.statusCode);
    const std::string answered = stringMember(parseJson(answer.content), "sub");
    // Two missing subjects would compare equal, hence the test for an empty one.
    return !answered.empty() && answered == decodedClaim(*idToken, "sub");
}

std::string WebApiUserInfoRequest::url() const { return authBaseUrl() + "/userinfo"; }

std::string WebApiGetRegisteredSkusRequest::url() const { return registrationsBaseUrl() + "/v1/product_registrations"; }

WebApiDownloadFileRequest::WebApiDownloadFileRequest(ResponseCallback callback, std::string address)
    : CatalogueRequest(std::move(callback)),
      m_address(std::move(address))
{}

const char* WebApiDownloadFileRequest::refusalToSend() const
{
    constexpr std::string_view scheme = "https://";
    if (m_address.size() <= scheme.size())
        return kNotHttps;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(m_address[i])) != scheme[i])
            return kNotHttps;
    return nullptr;
}

std::string WebApiGetJWKSetRequest::url() const { return authBaseUrl() + "/.well-known/jwks.json"; }

} // namespace vantrix::vesmar::internal
