/*
 * Runs a Node server as a child process, or attaches to one through the description in its state
 * folder, and lets tests steer it over HTTP. That description, a JSON object, supplies ports, URLs
 * and accounts and is read during construction, because admin requests go to the port it names.
 * Commands and log queries pass through Admin, which opens a new loopback connection per request
 * and turns a status other than 200 into an exception. A driven sign-in comes back as a redirect
 * URL that ParseRedirect takes apart. The desktop files written here lead opened links to the same
 * admin port.
 */
#include "tests/support/OidcRig.h"

#include "tests/support/TestEnvironment.h"

#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace ZpTest {

namespace {

using Json = nlohmann::json;

// Being noreturn, it can end a function that has a result, as in Account, without a return after
// it.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("OIDC rig: " + what); }

// send may accept only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// makes a connection closed by the peer an error here instead of a SIGPIPE that would end the test
// program.
void SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            Fail("admin request could not be sent");
        sent += static_cast<std::size_t>(n);
    }
}

// One HTTP/1.1 exchange with "Connection: close"; returns {status, body}.
std::pair<int, std::string> HttpExchange(int port, const std::string& request)
{
    // Close-on-exec keeps the socket out of programs started while an exchange is under way.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        Fail("socket failed");
    // Sign-ins through Chromium take seconds; nothing the rig does takes a minute.
    timeval timeout{90, 0};
    // The limit applies to each recv and not to the exchange as a whole; when it runs out, recv
    // returns -1 and the call fails below.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // Fail throws, so the descriptor has to be closed on that path as well as on the normal one.
    try {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            Fail("admin port refused the connection");
        SendAll(fd, request);
        char buffer[8192];
        ssize_t n;
        // The end of the reply is the server closing the connection; Content-Length is not looked
        // at. Without "Connection: close" in the request, a kept-open connection would hold this
        // loop until the receive limit.
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<std::size_t>(n));
        if (n < 0)
            Fail("admin answer did not arrive in time");
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
    const auto headerEnd = reply.find("\r\n\r\n");
    if (reply.compare(0, 9, "HTTP/1.1 ") != 0 || headerEnd == std::string::npos)
        Fail("admin answer is not HTTP");
    // The prefix checked above is 9 characters long, so atoi starts at the status and stops at the
    // blank after it. The body is handed back as received.
    return {std::atoi(reply.c_str() + 9), reply.substr(headerEnd + 4)};
}

std::string PercentEncode(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned so that values from 0x80 up give valid table indexes. A
    // colon, 0x3A, becomes "%3A", and a blank becomes "%20", not "+".
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

// Form-style decoding of a query value: "+" is a blank, %XX a byte.
std::string QueryDecode(const std::string& text)
{
    // A "%" without two hex digits after it is kept as it stands, so "100%" comes through
    // unchanged and std::stoi is never given text it cannot convert. "a%2Fb+c" becomes "a/b c".
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

const char* ModeName(OidcBrowserMode mode)
{
    switch (mode) {
    case OidcBrowserMode::Http: return "http";
    case OidcBrowserMode::Chromium: return "chromium";
    case OidcBrowserMode::Record: break;
    }
    return "record";
}

std::filesystem::path XdgFolder(const char* variable, const char* fallback)
{
    // A variable that is set but empty counts as unset. The fallback lies under the test home, not
    // the home folder of the user running the tests.
    if (const char* value = std::getenv(variable); value && *value)
        return value;
    return TestHome() / fallback;
}

} // namespace

OidcRig& OidcRig::Get()
{
    // The rig comes first because the handler needs its admin port. The comma expression gives the
    // second static a value, so the handler is installed once; if that throws, the next call
    // repeats it with the rig already running.
    static OidcRig rig(TestHome() / "oidc-rig");
    // Before anything asks the desktop for its default browser: GIO reads the handlers once.
    static const bool installed = (rig.InstallBrowserHandler(), true);
    (void)installed;
    return rig;
}

OidcRig::OidcRig(const std::filesystem::path& dir) : m_dir(dir)
{
    std::filesystem::create_directories(m_dir);
    const std::string script = (SourceDir() / "tests" / "rig" / "oidc" / "server.js").string();
    // The rig prints its description as one JSON line once every server listens.
    ReadInfo(m_process.Start("OIDC rig", {"node", script, "--state", m_dir.string()}, std::chrono::seconds(60)));
    // Tells the destructor that this object started the server and must stop it. The attaching
    // constructor does not set it.
    m_owned = true;
}

OidcRig::~OidcRig()
{
    if (!m_owned)
        return;
    // The server is stopped before its temporary folder goes, so that it is not still using the
    // files being removed. The error_code form of remove_all reports a failed removal without
    // throwing out of the destructor.
    m_process.Stop();
    std::error_code ignored;
    if (!m_tmpDir.empty())
        std::filesystem::remove_all(m_tmpDir, ignored);
}

// Starts no process: it takes ports and accounts from a description that already exists.
OidcRig::OidcRig(const std::filesystem::path& dir, const std::string& infoJson) : m_dir(dir) { ReadInfo(infoJson); }

std::unique_ptr<OidcRig> OidcRig::Attach(const std::filesystem::path& stateDir)
{
    // An empty result is treated as no rig being there, and Fail then names the folder.
    const std::string info = ReadFileBytes(stateDir / "rig.json");
    if (info.empty())
        Fail("no rig.json in " + stateDir.string());
    return std::unique_ptr<OidcRig>(new OidcRig(stateDir, info));
}

void OidcRig::ReadInfo(const std::string& infoJson)
{
    // With exceptions turned off, malformed text yields a discarded value, which is not an object.
    // Bad JSON and JSON of another kind therefore end in the same message, which quotes the text
    // received.
    const auto info = Json::parse(infoJson, nullptr, false);
    if (!info.is_object())
        Fail("ready line is not JSON: " + infoJson);
    m_issuer = info.at("issuer").get<std::string>();
    m_authBaseUrl = info.at("authBaseUrl").get<std::string>();
    m_apiBaseUrl = info.at("apiBaseUrl").get<std::string>();
    m_clientId = info.at("clientId").get<std::string>();
    m_scope = info.at("scope").get<std::string>();
    m_caFile = info.at("caFile").get<std::string>();
    m_providerPort = info.at("providerPort").get<int>();
    m_apiPort = info.at("apiPort").get<int>();
    m_adminPort = info.at("adminPort").get<int>();
    // The one optional key: without it the path stays empty and the destructor has no folder to
    // remove. The keys read with at() throw when absent.
    m_tmpDir = info.value("tmpDir", std::string());
    for (const auto& account : info.at("accounts"))
        m_accounts.push_back({account.at("login"), account.at("password"), account.at("sub")});
}

OidcAccount OidcRig::Account(const std::string& login) const
{
    // Looks only among the accounts the server announced in its description; an unknown login
    // throws, so callers never get an empty account.
    for (const auto& account : m_accounts)
        if (account.login == login)
            return account;
    Fail("no test account " + login);
}

std::string OidcRig::Admin(const std::string& method, const std::string& path, const std::string& jsonBody) const
{
    // The path goes into the request line unchanged, so callers must percent-encode variable parts
    // first, as Log does. Content-Length counts bytes and is 0 for an empty body.
    const std::string request =
        method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(m_adminPort) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(jsonBody.size()) +
        "\r\nConnection: close\r\n\r\n" + jsonBody;
    auto [status, body] = HttpExchange(m_adminPort, request);
    if (status != 200) {
        // The message prefers the "error" field of a JSON answer and falls back to the whole body,
        // so an answer in plain text is still shown.
        const auto answer = Json::parse(body, nullptr, false);
        Fail(method + " " + path + ": " + (answer.is_object() ? answer.value("error", body) : body));
    }
    return body;
}

namespace {
// The answer has to be JSON even where the caller ignores it, otherwise parse throws. Reset,
// ClearLogs, StopProvider and StartProvider call Admin directly and so accept any body with status
// 200.
Json AdminJson(const OidcRig& rig, const std::string& path, const Json& body)
{
    return Json::parse(rig.Admin("POST", path, body.dump()));
}
} // namespace

void OidcRig::Reset() { Admin("POST", "/admin/reset"); }

void OidcRig::SetAccessTokenLifetime(std::chrono::seconds lifetime)
{
    // The value is sent as a whole number of seconds: std::chrono::minutes(5) arrives as 300. The
    // request names this one setting and no other.
    AdminJson(*this, "/admin/settings", {{"accessTokenTtl", lifetime.count()}});
}

void OidcRig::SetIdTokenLifetime(std::chrono::seconds lifetime)
{
    AdminJson(*this, "/admin/settings", {{"idTokenTtl", lifetime.count()}});
}

void OidcRig::SetRefreshTokenLifetime(std::chrono::seconds lifetime)
{
    AdminJson(*this, "/admin/settings", {{"refreshTokenTtl", lifetime.count()}});
}

void OidcRig::SetIdTokenClaims(const std::string& jsonObject)
{
    // Parsing first embeds the claims as JSON instead of as a quoted string, and malformed text
    // throws before a request is sent.
    AdminJson(*this, "/admin/settings", {{"idTokenClaims", Json::parse(jsonObject)}});
}

void OidcRig::SetPlainIdTokens(bool plain)
{
    AdminJson(*this, "/admin/settings", {{"idTokenShape", plain ? "provider" : "vendor"}});
}

std::string OidcRig::RotateKeys(bool keepOld)
{
    return AdminJson(*this, "/admin/rotate-keys", {{"keepOld", keepOld}}).at("kid").get<std::string>();
}

std::string OidcRig::CurrentKid() const
{
    return Json::parse(Admin("GET", "/admin/info")).at("kid").get<std::string>();
}

int OidcRig::RevokeGrants(const std::string& login)
{
    return AdminJson(*this, "/admin/revoke", {{"account", login}}).at("revoked").get<int>();
}

void OidcRig::StopProvider() { Admin("POST", "/admin/provider/stop"); }

// Goes to the admin port, as StopProvider does, and not to the provider's own port.
void OidcRig::StartProvider() { Admin("POST", "/admin/provider/start"); }

void OidcRig::StopProviderAfter(const std::string& answer)
{
    AdminJson(*this, "/admin/provider/stop-after", {{"answer", answer}});
}

void OidcRig::SetFault(const std::string& path, int status)
{
    AdminJson(*this, "/admin/fault", {{"path", path}, {"status", status}});
}

void OidcRig::SetProductsAnswer(int status, const std::string& body, const std::string& contentType)
{
    AdminJson(*this, "/admin/products", {{"status", status}, {"body", body}, {"contentType", contentType}});
}

void OidcRig::SetPicture(const std::string& login, const std::string& contentType)
{
    AdminJson(*this, "/admin/picture", {{"account", login}, {"type", contentType}});
}

void OidcRig::SetAccountClaims(const std::string& login, const std::string& jsonObject)
{
    // As in SetIdTokenClaims, the text is parsed before sending, so it must be valid JSON.
    AdminJson(*this, "/admin/account", {{"account", login}, {"claims", Json::parse(jsonObject)}});
}

std::vector<std::string> OidcRig::Log(const std::string& name) const
{
    // Fetches the named log's entries anew on every call; the name is encoded because it becomes
    // part of the query.
    return Json::parse(Admin("GET", "/admin/log?name=" + PercentEncode(name)))
        .at("entries")
        .get<std::vector<std::string>>();
}

int OidcRig::CountLog(const std::string& name, const std::string& text) const
{
    int count = 0;
    for (const auto& entry : Log(name))
        count += entry.find(text) != std::string::npos;
    return count;
}

bool OidcRig::WaitForLog(const std::string& name, const std::string& text, std::chrono::milliseconds timeout) const
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Looks at least once, even with a zero timeout. Entries logged earlier count too, so a test
    // waiting for a new one should call ClearLogs before the action. Each look is a full admin
    // exchange, so a slow answer can carry the wait past the deadline, and a failed one throws
    // instead of returning false.
    do {
        if (CountLog(name, text) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

void OidcRig::ClearLogs() { Admin("POST", "/admin/log/clear"); }

std::string OidcRig::AuthorisationUrl(const std::string& redirectUri, const std::string& state,
                                      const std::string& nonce, const std::string& codeChallenge) const
{
    return m_authBaseUrl + "/oauth2/auth?response_type=code&client_id=" + PercentEncode(m_clientId) +
           "&scope=" + PercentEncode(m_scope) + "&state=" + PercentEncode(state) + "&nonce=" + PercentEncode(nonce) +
           "&redirect_uri=" + PercentEncode(redirectUri) + "&code_challenge=" + PercentEncode(codeChallenge) +
           "&code_challenge_method=S256";
}

OidcRedirect OidcRig::DriveLogin(const std::string& authorisationUrl, const OidcLoginOptions& options) const
{
    // A braced list of pairs that each begin with a string becomes a JSON object.
    Json body = {{"url", authorisationUrl},
                 {"login", options.login},
                 {"consent", options.denyConsent ? "deny" : "allow"},
                 {"deliver", options.deliver},
                 {"browser", options.chromium ? "chromium" : "http"}};
    // An empty password leaves the key out altogether, which the server can tell apart from an
    // empty string.
    if (!options.password.empty())
        body["password"] = options.password;
    // Blocks until the server has finished the sign-in and answered. A refusal that arrives as a
    // redirect is no exception: it shows in the error fields of the result.
    return ParseRedirect(AdminJson(*this, "/admin/drive-login", body).at("redirect").get<std::string>());
}

OidcRedirect OidcRig::ParseRedirect(const std::string& url)
{
    OidcRedirect redirect;
    redirect.url = url;
    // Without a query the result carries only the URL, and its other fields stay empty.
    const auto query = url.find('?');
    if (query == std::string::npos)
        return redirect;
    const auto end = url.find('#', query);
    // The fragment is cut off here, so "?state=x#top" gives the state "x".
    const std::string text = url.substr(query + 1, end == std::string::npos ? std::string::npos : end - query - 1);
    std::size_t start = 0;
    // For "code=ab&state=x", 15 characters long, the first pair ends at 7 and the next starts at
    // 8; that one ends at 15, and start becomes 16, which ends the loop. An empty query makes one
    // pass with an empty name that matches nothing.
    while (start <= text.size()) {
        const auto amp = std::min(text.find('&', start), text.size());
        const std::string pair = text.substr(start, amp - start);
        const auto eq = pair.find('=');
        // Decoding comes after the split, so an encoded "&" or "=" stays inside its value. A pair
        // without "=" is a name with an empty value, and when a name is repeated the last one
        // wins.
        const std::string name = QueryDecode(pair.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : QueryDecode(pair.substr(eq + 1));
        if (name == "code")
            redirect.code = value;
        else if (name == "state")
            redirect.state = value;
        else if (name == "error")
            redirect.error = value;
        else if (name == "error_description")
            redirect.errorDescription = value;
        start = amp + 1;
    }
    return redirect;
}

void OidcRig::SetBrowser(const OidcBrowserSettings& settings)
{
    // Unlike DriveLogin, this sends the password even when it is empty.
    AdminJson(*this, "/admin/browser",
              {{"mode", ModeName(settings.mode)},
               {"login", settings.login},
               {"password", settings.password},
               {"consent", settings.denyConsent ? "deny" : "allow"}});
}

void OidcRig::InstallBrowserHandler() const
{
    const auto script = SourceDir() / "tests" / "rig" / "oidc" / "browser.js";
    const std::string adminUrl = "http://127.0.0.1:" + std::to_string(m_adminPort);
    // The admin port is written into the command line, so the entry serves this rig alone and
    // needs the description read first. The quotes keep a script path with blanks in one piece,
    // and %u is where the desktop puts the link.
    WriteFileBytes(XdgFolder("XDG_DATA_HOME", ".local/share") / "applications" / "zp-test-browser.desktop",
                   "[Desktop Entry]\nType=Application\nName=Zarn Pellucor test browser\nNoDisplay=true\n"
                   "Exec=\"" +
                       script.string() + "\" --admin " + adminUrl +
                       " %u\n"
                       "MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n");
    // Makes that entry the default for http, https and HTML. The name must match the desktop file
    // written above, or the lookup would not find it.
    WriteFileBytes(XdgFolder("XDG_CONFIG_HOME", ".config") / "mimeapps.list",
                   "[Default Applications]\nx-scheme-handler/http=zp-test-browser.desktop\n"
                   "x-scheme-handler/https=zp-test-browser.desktop\ntext/html=zp-test-browser.desktop\n");
}

} // namespace ZpTest
