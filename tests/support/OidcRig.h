#pragma once

// The OpenID Connect rig (tests/rig/oidc/server.js): an oidc-provider authorisation server and a
// small product API over HTTPS on 127.0.0.1, with an admin endpoint that the controls below call.
// One rig per test program, started on first use; it stops by itself when the program ends.
// See tests/rig/oidc/README.md for what the servers answer.

#include "tests/support/RigProcess.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ZpTest {

struct OidcAccount {
    std::string login;
    std::string password;
    std::string sub;
};

// How the tests' default web browser (a desktop handler installed in the test home) treats an
// authorisation page the application opens. Every opened address is recorded in any mode.
enum class OidcBrowserMode {
    Record,   // only record the address
    Http,     // sign in over plain HTTP (no real browser) and send the redirect to the listener
    Chromium, // sign in with headless Chromium, which follows the redirect to the listener
};

struct OidcBrowserSettings {
    OidcBrowserMode mode = OidcBrowserMode::Record;
    std::string login = "alice";
    std::string password; // empty: the account's own password
    bool denyConsent = false;
};

// How DriveLogin walks the provider's pages.
struct OidcLoginOptions {
    std::string login = "alice";
    std::string password;     // empty: the account's own password
    bool denyConsent = false; // press "Deny": the redirect carries error=access_denied
    bool deliver = false;     // also send the redirect to its loopback address (plain HTTP only)
    bool chromium = false;    // drive headless Chromium instead of plain HTTP requests
};

// The parts of an authorisation redirect, percent-decoded.
struct OidcRedirect {
    std::string url;
    std::string code;
    std::string state;
    std::string error;
    std::string errorDescription;
};

class OidcRig {
public:
    // The program's rig, started on first call (under the test home), with the test browser
    // handler installed in the test home's XDG folders. Throws std::runtime_error when the rig
    // cannot start.
    static OidcRig& Get();

    explicit OidcRig(const std::filesystem::path& dir);
    // A rig that another process started and owns (e.g. `scripts/run`), found through the
    // rig.json in its state folder: the same controls, without its lifetime. Throws
    // std::runtime_error when the file describes no rig.
    static std::unique_ptr<OidcRig> Attach(const std::filesystem::path& stateDir);
    // Stops a rig this object started; the rig's temporary folder ("tmpDir" of its description)
    // goes with it, also when the rig had to be killed and could not remove it itself.
    ~OidcRig();
    OidcRig(const OidcRig&) = delete;
    OidcRig& operator=(const OidcRig&) = delete;

    // "https://127.0.0.1:PORT/" (the "iss" of every token) and the same without the final "/".
    const std::string& Issuer() const { return m_issuer; }
    const std::string& AuthBaseUrl() const { return m_authBaseUrl; }
    // Base address of the product API ("/v1/product_registrations" and "/avatars/<sub>").
    const std::string& ApiBaseUrl() const { return m_apiBaseUrl; }
    const std::string& ClientId() const { return m_clientId; }
    const std::string& Scope() const { return m_scope; } // "openid offline products:write"
    // The CA that signed both servers' certificate (trust it through configuration).
    const std::filesystem::path& CaFile() const { return m_caFile; }
    const std::filesystem::path& Dir() const { return m_dir; }
    // Where the rig keeps its temporary files (browser profiles, driver artifacts).
    const std::filesystem::path& TmpDir() const { return m_tmpDir; }
    int ProviderPort() const { return m_providerPort; }
    int ApiPort() const { return m_apiPort; }
    int AdminPort() const { return m_adminPort; }

    // Test accounts: "alice" (PNG picture), "bob" (JPEG picture), "carol" (no picture).
    OidcAccount Account(const std::string& login) const;

    // --- Controls. Each throws std::runtime_error when the rig refuses or cannot be reached.
    // Settings, product answer, accounts, browser settings and logs back to their defaults; the
    // provider runs again. Signing keys, sessions and issued tokens stay.
    void Reset();
    void SetAccessTokenLifetime(std::chrono::seconds lifetime);  // default 3600 s
    void SetIdTokenLifetime(std::chrono::seconds lifetime);      // default 3600 s
    void SetRefreshTokenLifetime(std::chrono::seconds lifetime); // default 14 days
    // A JSON object merged into the payload of every ID token issued from now on ("{}" stops it;
    // a null member removes that claim), e.g. {"nonce":"forged"} or {"iss":"https://elsewhere/"}.
    void SetIdTokenClaims(const std::string& jsonObject);
    // ID tokens as the provider package writes them: "aud" a plain string, not an array.
    void SetPlainIdTokens(bool plain);
    // A new signing key with a new "kid" signs from now on; the old keys stay in the key set
    // unless keepOld is false. Returns the new kid.
    std::string RotateKeys(bool keepOld = true);
    std::string CurrentKid() const;
    // Revokes the grants (and so every refresh and access token) of one account, or of all
    // accounts when login is empty. Returns how many grants went.
    int RevokeGrants(const std::string& login = "");
    // Closes the provider's port (open connections are cut) / opens it again on the same port.
    void StopProvider();
    void StartProvider();
    // Closes the provider's port as StopProvider does, once, right after the answer that the
    // "provider" log describes with a line beginning with `answer` (e.g. "POST /oauth2/token
    // authorization_code", the code exchange) has gone out whole; "" disarms it.
    void StopProviderAfter(const std::string& answer);
    // Every provider request for the path (e.g. "/userinfo", "/oauth2/token") is answered with
    // the status and an error body, until the status is set back to 0 or the rig is reset.
    void SetFault(const std::string& path, int status);
    // The answer of "/v1/product_registrations" to a valid token (body as sent, verbatim).
    void SetProductsAnswer(int status, const std::string& body, const std::string& contentType = "application/json");
    // Switches an account's picture to "image/png", "image/jpeg", "image/gif", or "" for none;
    // picture_updated_at moves on, as when a user uploads a new picture.
    void SetPicture(const std::string& login, const std::string& contentType);
    // A JSON object of claims merged into the account's user info (e.g. {"given_name":""}).
    void SetAccountClaims(const std::string& login, const std::string& jsonObject);

    // --- Logs: "provider" ("METHOD /path[ grant_type] STATUS"), "api" and "picture"
    // ("METHOD /path STATUS"), "browser" (every address the test browser was given),
    // "browser-outcome" ("redirected URL" or "failed REASON"), "errors".
    std::vector<std::string> Log(const std::string& name) const;
    // Entries of the log that contain the text.
    int CountLog(const std::string& name, const std::string& text) const;
    // Polls until an entry containing the text appears; false on time-out.
    bool WaitForLog(const std::string& name, const std::string& text,
                    std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;
    void ClearLogs();

    // --- Sign-in without the account library.
    // An authorisation address like the application's: the rig's client, scope and S256.
    std::string AuthorisationUrl(const std::string& redirectUri, const std::string& state, const std::string& nonce,
                                 const std::string& codeChallenge) const;
    // Walks the provider's login and consent pages for the address and returns the redirect.
    OidcRedirect DriveLogin(const std::string& authorisationUrl, const OidcLoginOptions& options = {}) const;
    static OidcRedirect ParseRedirect(const std::string& url);

    // --- The test browser.
    void SetBrowser(const OidcBrowserSettings& settings);
    std::vector<std::string> OpenedUrls() const { return Log("browser"); }
    // Writes the desktop entry and mimeapps.list that make browser.js the default handler of
    // http and https under XDG_DATA_HOME and XDG_CONFIG_HOME. Get() has done it already; do it
    // again only after changing those variables.
    void InstallBrowserHandler() const;

    // One admin request; returns the JSON answer's text. Throws unless the rig answers 200.
    std::string Admin(const std::string& method, const std::string& path, const std::string& jsonBody = "") const;

private:
    OidcRig(const std::filesystem::path& dir, const std::string& infoJson);
    void ReadInfo(const std::string& infoJson);

    std::filesystem::path m_dir, m_caFile, m_tmpDir;
    bool m_owned = false; // started by this object, which then also removes its temporary folder
    std::string m_issuer, m_authBaseUrl, m_apiBaseUrl, m_clientId, m_scope;
    std::vector<OidcAccount> m_accounts;
    int m_providerPort = 0, m_apiPort = 0, m_adminPort = 0;
    RigProcess m_process;
};

} // namespace ZpTest
