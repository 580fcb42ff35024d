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

class WebApiCodeFlowTokenRequest : public WebApiRequest {
public:
    WebApiCodeFlowTokenRequest(ResponseCallback callback, std::string clientId, std::string code,
                               std::string codeVerifier, std::string nonce, int redirectPort);
    bool returnsTokens() const override { return true; }
    // The ID token must carry the nonce this sign-in sent.
    bool validate(const std::optional<nlohmann::json>& idToken) const override;
    HttpMethod method() const override { return HttpMethod::Post; }
    std::string url() const override;
    std::vector<std::string> headers(const std::string& accessToken) const override { return {}; }
    BodyFormat bodyFormat() const override { return BodyFormat::Form; }
    BodyParams bodyParams() const override;

private:
    std::string m_clientId;
    std::string m_code;
    std::string m_codeVerifier;
    std::string m_nonce;
    int m_redirectPort;
};

class WebApiAccessTokenRefreshRequest : public WebApiRequest {
public:
    WebApiAccessTokenRefreshRequest(ResponseCallback callback, std::string clientId, std::string refreshToken);
    bool returnsTokens() const override { return true; }
    HttpMethod method() const override { return HttpMethod::Post; }
    std::string url() const override;
    std::vector<std::string> headers(const std::string& accessToken) const override { return {}; }
    BodyFormat bodyFormat() const override { return BodyFormat::Form; }
    BodyParams bodyParams() const override;

private:
    std::string m_clientId;
    std::string m_refreshToken;
};

class WebApiLogoutRequest : public WebApiRequest {
public:
    using WebApiRequest::WebApiRequest;
    bool clearsSession() const override { return true; }
    HttpMethod method() const override { return HttpMethod::Get; }
    std::string url() const override;
    std::vector<std::string> headers(const std::string& accessToken) const override { return {}; }
    BodyFormat bodyFormat() const override { return BodyFormat::Form; }
    BodyParams bodyParams() const override { return {}; }
    // A redirect answer already means the server ended the session.
    bool followRedirects() const override { return false; }
};

class WebApiUserInfoRequest : public WebApiRequest {
public:
    using WebApiRequest::WebApiRequest;
    // The answer must be about the user the held ID token names.
    bool validate(const std::optional<nlohmann::json>& idToken) const override;
    HttpMethod method() const override { return HttpMethod::Get; }
    std::string url() const override;
    std::vector<std::string> headers(const std::string& accessToken) const override;
    BodyFormat bodyFormat() const override { return BodyFormat::Form; }
    BodyParams bodyParams() const override { return {}; }
};

class WebApiGetRegisteredSkusRequest : public WebApiRequest {
public:
    using WebApiRequest::WebApiRequest;
    HttpMethod method() const override { return HttpMethod::Get; }
    std::string url() const override;
    std::vector<std::string> headers(const std::string& accessToken) const override;
    BodyFormat bodyFormat() const override { return BodyFormat::Form; }
    BodyParams bodyParams() const override { return {}; }
};

class WebApiDownloadFileRequest : public WebApiRequest {
public:
    WebApiDownloadFileRequest(ResponseCallback callback, std::string address);
    HttpMethod method() const override { return HttpMethod::Get; }
    std::string url() const override { return m_address; }
    std::vector<std::string> headers(const std::string& accessToken) const override { return {}; }
    BodyFormat bodyFormat() const override { return BodyFormat::Form; }
    BodyParams bodyParams() const override { return {}; }

private:
    std::string m_address;
};

class WebApiGetJWKSetRequest : public WebApiRequest {
public:
    using WebApiRequest::WebApiRequest;
    HttpMethod method() const override { return HttpMethod::Get; }
    std::string url() const override;
    std::vector<std::string> headers(const std::string& accessToken) const override
    {
        return {"Accept: application/json"};
    }
    BodyFormat bodyFormat() const override { return BodyFormat::Form; }
    BodyParams bodyParams() const override { return {}; }
};

} // namespace vantrix::vesmar::internal
