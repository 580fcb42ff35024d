#include "lib/vesmar/internal/OAuth.h"

#include "lib/vesmar/internal/Base64.h"
#include "lib/vesmar/internal/CryptoUtils.h"
#include "lib/vesmar/internal/Utils.h"
#include "lib/vesmar/internal/WebApi.h"
#include "lib/vesmar/internal/WebApiRequests.h"

#include <cctype>
#include <charconv>
#include <string_view>

namespace vantrix::vesmar::internal {

namespace {

constexpr char kAlphabet[] = "1234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// 22 characters of 62 carry 130 bits: guessing a state or nonce is out of reach.
constexpr size_t kStateLength = 22;
constexpr size_t kNonceLength = 22;
constexpr size_t kVerifierBytes = 32;
constexpr std::chrono::seconds kDefaultSignInTimeout{600};

// Uniform over the alphabet: the low six bits of each random byte, 62 and 63 drawn again.
// Empty when the system's random source fails.
std::string randomText(size_t length)
{
    std::string text;
    while (text.size() < length) {
        const std::string bytes = randomBytes(length);
        if (bytes.empty())
            return {};
        for (unsigned char byte : bytes) {
            const unsigned value = byte & 63u;
            if (value < 62 && text.size() < length)
                text += kAlphabet[value];
        }
    }
    return text;
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += hexDecode(text.substr(i + 1, 2));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The value of a header line whose name is exactly `name` (in any case), else nothing.
std::optional<std::string_view> headerValue(std::string_view line, std::string_view name)
{
    if (line.size() <= name.size() || line[name.size()] != ':')
        return std::nullopt;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(line[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return std::nullopt;
    return line.substr(name.size() + 1);
}

// "localhost:41401" with white space removed: the host "localhost" and a port whose leading
// number is ours.
bool hostNamesListener(std::string_view value, int port)
{
    const auto pieces = splitString(trim(value), ':');
    if (pieces.size() != 2 || pieces[0] != "localhost")
        return false;
    const std::string& text = pieces[1];
    long long number = 0;
    const char* begin = text.data() + (!text.empty() && text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), number);
    return error == std::errc() && end != begin && number == port;
}

Response localFailure(std::string text) { return Response{{}, std::move(text), "text/plain", 0}; }

} // namespace

std::optional<std::string> redirectTarget(const std::string& requestText, int port)
{
    int hostHeaders = 0;
    bool hostOk = false;
    std::string target;
    for (const std::string& line : splitString(requestText, '\n')) {
        if (const auto host = headerValue(line, "Host")) {
            // Another page can make the browser send a header that merely mentions the host,
            // and a request with two Host headers names no one host.
            ++hostHeaders;
            hostOk = hostNamesListener(*host, port);
        } else if (target.empty() && line.find("GET /authorise") != std::string::npos) {
            const auto pieces = splitString(line, ' ');
            if (pieces.size() == 3)
                target = pieces[1];
        }
    }
    if (hostHeaders != 1 || !hostOk || target.empty())
        return std::nullopt;
    return target;
}

bool redirectAnswersAttempt(const std::string& requestText, int port, const std::string& state)
{
    const auto target = redirectTarget(requestText, port);
    if (!target || state.empty())
        return false;
    const auto parameters = redirectParameters(*target);
    const auto received = parameters.find("state");
    return received != parameters.end() && received->second == state;
}

std::map<std::string, std::string> redirectParameters(const std::string& target)
{
    std::map<std::string, std::string> parameters;
    const size_t query = target.find('?');
    if (query == std::string::npos)
        return parameters;
    for (const std::string& pair : splitString(std::string_view(target).substr(query + 1), '&')) {
        const size_t equals = pair.find('=');
        if (equals == std::string::npos)
            continue;
        std::string_view value = std::string_view(pair).substr(equals + 1);
        // Some browsers keep a stray quote from a pasted address.
        if (!value.empty() && value.back() == '"')
            value.remove_suffix(1);
        parameters[percentDecode(pair.substr(0, equals))] = percentDecode(value);
    }
    return parameters;
}

std::string codeChallenge(const std::string& codeVerifier)
{
    std::string challenge;
    base64UrlEncode(challenge, hexDecode(sha256Hex(codeVerifier)), false);
    return challenge;
}

std::chrono::milliseconds signInTimeout()
{
    const std::string text = readLibraryPreference(kSignInTimeoutKey);
    double seconds = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0) || seconds > 86400)
        return kDefaultSignInTimeout;
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

OAuth::~OAuth()
{
    // The handler refers to this object; the worker outlives it by a little.
    if (webApi)
        webApi->impl().clearLoginHandler();
}

void OAuth::startCodeFlow(ResponseCallback continuation, std::shared_ptr<KeyringOperation> signIn)
{
    if (callback)
        std::exchange(callback, {})(localFailure(kSuperseded));
    state = randomText(kStateLength);
    nonce = randomText(kNonceLength);
    const std::string verifierBytes = randomBytes(kVerifierBytes);
    if (state.empty() || nonce.empty() || verifierBytes.empty()) {
        webApi->impl().clearLoginHandler();
        continuation(localFailure("Login failed"));
        return;
    }
    base64UrlEncode(codeVerifier, verifierBytes, false);
    callback = std::move(continuation);
    operation = std::move(signIn);

    // The worker checks each redirect against this attempt before the browser hears that the
    // sign-in finished; the check works on copies, as it runs on the worker.
    webApi->impl().setLoginHandler([this](const Response& delivered) { handleRedirect(delivered); }, signInTimeout(),
                                   [port = webApi->listenerPort(), state = state](const std::string& request) {
                                       return redirectAnswersAttempt(request, port, state);
                                   });
    openDefaultBrowser(authorizationUrl());
}

void OAuth::cancelCodeFlow(const std::string& reason)
{
    if (!callback)
        return;
    webApi->impl().clearLoginHandler();
    webApi->postResult(PendingResult{localFailure(reason), std::exchange(callback, {})});
}

std::string OAuth::authorizationUrl() const
{
    return authBaseUrl() + "/oauth2/auth?response_type=code&client_id=" + urlEncode(clientId) +
           "&scope=" + urlEncode(kRequestedScope) + "&state=" + urlEncode(state) + "&nonce=" + urlEncode(nonce) +
           "&redirect_uri=" + urlEncode(buildRedirectUri(webApi->listenerPort())) +
           "&code_challenge=" + urlEncode(codeChallenge(codeVerifier)) + "&code_challenge_method=S256";
}

void OAuth::handleRedirect(const Response& delivered)
{
    if (!callback)
        return;
    if (!delivered.error.empty()) {
        // The worker gave up waiting for the browser.
        std::exchange(callback, {})(localFailure(delivered.error));
        return;
    }
    if (!delivered.isSuccess())
        return;
    // Anything without this attempt's state may come from any page the browser shows: it
    // neither ends nor answers the attempt.
    if (!redirectAnswersAttempt(delivered.content, webApi->listenerPort(), state))
        return;
    webApi->impl().clearLoginHandler();
    handleCodeFlowResponseUrl(*redirectTarget(delivered.content, webApi->listenerPort()), std::exchange(callback, {}));
}

void OAuth::handleCodeFlowResponseUrl(const std::string& url, ResponseCallback done)
{
    auto parameters = redirectParameters(url);
    const std::string error =
        !parameters["error_description"].empty() ? parameters["error_description"] : parameters["error"];
    if (!error.empty()) {
        Response refused = localFailure(error);
        refused.oauthError = parameters["error"];
        refused.oauthErrorDescription = parameters["error_description"];
        done(refused);
        return;
    }
    if (parameters["code"].empty() || parameters["state"] != state) {
        done(localFailure("Login failed"));
        return;
    }
    webApi->exchangeCodeForTokens(clientId, parameters["code"], codeVerifier, nonce,
                                  [done = std::move(done)](const Response& response) { done(response); },
                                  {operation, {}});
}

} // namespace vantrix::vesmar::internal
