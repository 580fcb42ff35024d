#pragma once

// The catalogue of the account library's web requests: one class per request, each
// answering its method, address, header lines and body, plus the decisions that differ from
// the base request (token answers, how the held ID token is checked, session end, redirects).

#include "lib/vesmar/internal/WebApiRequest.h"

#include <string>

namespace vantrix::vesmar::internal {

inline constexpr const char* kRequestedScope = "openid offline products:write";

// "http://localhost:<port>/authorise"; a listener that never came up gives port -1.
std::string buildRedirectUri(int port);

// Whether an answer to a request carrying the access token shows that the grant behind it is
// gone (401, 403), as opposed to a failure of the server or of the request.
inline bool showsGrantGone(int statusCode) { return statusCode == 401 || statusCode == 403; }

// Whether the token endpoint refused a refresh (a 4xx answer such as invalid_grant), as opposed
// to failing to answer it (5xx, 408, 429).
inline bool refreshRefused(int statusCode)
{
    return statusCode >= 400 && statusCode < 500 && statusCode != 408 && statusCode != 429;
}

// What most requests of the catalogue share: a GET without header lines or body parameters.
class CatalogueRequest : public WebApiRequest {
public:
    using WebApiRequest::WebApiRequest;
    HttpMethod method() const override { return HttpMethod::Get; }
    HeaderLines headers(const std::string& accessToken) const override { return {}; }
    BodyFormat bodyFormat() const override { return BodyFormat::Form; }
    BodyParams bodyParams() const override { return {}; }
};

// A GET carrying the held access token; not sent without one.
class BearerRequest : public CatalogueRequest {
public:
    using CatalogueRequest::CatalogueRequest;
    bool needsAccessToken() const override { return true; }
    HeaderLines headers(const std::string& accessToken) const override;
};

class WebApiCodeFlowTokenRequest : public CatalogueRequest {
public:
    WebApiCodeFlowTokenRequest(ResponseCallback callback, std::string clientId, std::string code,
                               std::string codeVerifier, std::string nonce, int redirectPort);
    bool returnsTokens() const override { return true; }
    // The ID token must carry the nonce this sign-in sent.
    bool validate(const std::optional<nlohmann::json>& idToken) const override;
    HttpMethod method() const override { return HttpMethod::Post; }
    std::string url() const override;
    BodyParams bodyParams() const override;

private:
    std::string m_clientId;
    std::string m_code;
    std::string m_codeVerifier;
    std::string m_nonce;
    int m_redirectPort;
};

class WebApiAccessTokenRefreshRequest : public CatalogueRequest {
public:
    WebApiAccessTokenRefreshRequest(ResponseCallback callback, std::string clientId, std::string refreshToken);
    bool returnsTokens() const override { return true; }
    HttpMethod method() const override { return HttpMethod::Post; }
    std::string url() const override;
    BodyParams bodyParams() const override;

private:
    std::string m_clientId;
    std::string m_refreshToken;
};

class WebApiLogoutRequest : public CatalogueRequest {
public:
    using CatalogueRequest::CatalogueRequest;
    bool clearsSession() const override { return true; }
    std::string url() const override;
    // A redirect answer already means the server ended the session.
    bool followRedirects() const override { return false; }
};

class WebApiUserInfoRequest : public BearerRequest {
public:
    using BearerRequest::BearerRequest;
    // The answer must be about the user the held ID token names; a refused answer disowns the
    // token, a server error does not.
    bool validate(const std::optional<nlohmann::json>& idToken) const override;
    std::string url() const override;
};

class WebApiGetRegisteredSkusRequest : public BearerRequest {
public:
    using BearerRequest::BearerRequest;
    std::string url() const override;
};

// Fetches an address given in a server's answer: only an https one.
class WebApiDownloadFileRequest : public CatalogueRequest {
public:
    static constexpr const char* kNotHttps = "Not an https address";

    WebApiDownloadFileRequest(ResponseCallback callback, std::string address);
    std::string url() const override { return m_address; }
    const char* refusalToSend() const override;

private:
    std::string m_address;
};

class WebApiGetJWKSetRequest : public CatalogueRequest {
public:
    using CatalogueRequest::CatalogueRequest;
    std::string url() const override;
    HeaderLines headers(const std::string& accessToken) const override { return {"Accept: application/json"}; }
};

} // namespace vantrix::vesmar::internal
