#include "lib/vesmar/internal/TokenProvider.h"

#include "lib/vesmar/internal/Base64.h"
#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/JwtValidation.h"
#include "lib/vesmar/internal/SessionKey.h"
#include "lib/vesmar/internal/StoredSession.h"
#include "lib/vesmar/internal/WebApiRequests.h"

#include <utility>

namespace vantrix::vesmar::internal {

namespace {

// Whole minutes from now to the time point, truncated toward zero.
long long minutesUntil(std::chrono::system_clock::time_point when)
{
    const auto left = std::chrono::duration_cast<std::chrono::microseconds>(when - std::chrono::system_clock::now());
    return left.count() / 60'000'000;
}

} // namespace

WebApiImplTokenProvider::WebApiImplTokenProvider(std::string clientId, InlineRunner runner)
    : m_clientId(std::move(clientId)),
      m_runInline(std::move(runner))
{}

void WebApiImplTokenProvider::restoreSession()
{
    const StoredSession stored = StoredSession::read(m_clientId);
    if (auto renewal = stored.uncheckedRenewal()) {
        takeStoredUncheckedRenewal(std::move(*renewal), stored.keys());
        return;
    }
    // No session stored (no token, or one without the key that checks it): the token held stays.
    if (!stored.holdsSession()) {
        // What an ended session left in the store (an earlier version kept the keys at its
        // sign-out) goes, so that the next start of the signed-out user has nothing to open.
        if (!m_token && stored.holdsRemains())
            StoredSession::end(m_clientId);
        return;
    }
    m_keys = stored.keys();
    auto token = stored.token();
    // A session that a renewal of this run replaced, still in a store that refused the renewals:
    // the renewal held stands, however many renewals the store refused since, as the server
    // refuses a refresh token once spent.
    if (m_token && token && m_replacedRefreshTokens.contains(token->refreshToken))
        return;
    m_token = std::move(token);
    m_unstored = {};
    m_waitingRenewal.reset();
}

void WebApiImplTokenProvider::takeStoredUncheckedRenewal(UncheckedRenewal renewal, SigningKeys keys)
{
    // This run's own renewal stays as held: still waiting, with the token whose access token
    // serves meanwhile, or checked and taken since, the store having refused it then.
    if (m_waitingRenewal ||
        (m_token && m_token->refreshToken == stringMember(parseJson(renewal.response), "refresh_token")))
        return;
    m_token.reset();
    m_unstored = {};
    m_keys = std::move(keys);
    m_waitingRenewal = std::move(renewal);
}

void WebApiImplTokenProvider::storeWaitingRenewal()
{
    if (m_waitingRenewal)
        StoredSession::storeUnchecked(m_clientId, *m_waitingRenewal, m_keys);
}

bool WebApiImplTokenProvider::storeHeldSession()
{
    if (m_unstored.response.empty())
        return true;
    if (!StoredSession::store(m_clientId, m_unstored.response, m_unstored.keys))
        return false;
    m_unstored = {};
    m_replacedRefreshTokens.clear();
    return true;
}

bool WebApiImplTokenProvider::updateTokenFromResponse(const std::string& response, const TokenCheck& accept,
                                                      Unstored unstored,
                                                      std::chrono::system_clock::time_point receivedAt)
{
    const std::string kid = jwtHeaderKid(response);
    if (kid.empty()) {
        discardToken(false);
        return true;
    }
    if (!m_keys.contains(kid) && !fetchKeys())
        return false;
    const auto key = m_keys.find(kid);
    // A key the server's own key set does not hold signed nothing of the server's.
    if (key == m_keys.end())
        discardToken(false);
    else
        applyTokenResponse(response, key->second, accept, unstored, receivedAt);
    return true;
}

bool WebApiImplTokenProvider::checkWaitingRenewal()
{
    if (m_waitingRenewal)
        takeRenewal(*std::exchange(m_waitingRenewal, std::nullopt));
    return !m_waitingRenewal;
}

bool WebApiImplTokenProvider::fetchKeys()
{
    WebApiGetJWKSetRequest request([](const Response&) {});
    m_runInline(request, InlineWork::Finishes);
    const Response& answer = request.result().response;
    if (!answer.isSuccess())
        return false;

    SigningKeys fetched;
    const nlohmann::json body = parseJson(answer.content);
    if (body.is_object() && body.contains("keys") && body["keys"].is_array()) {
        for (const auto& element : body["keys"]) {
            if (!hasMembers(element, {"alg", "kid", "kty", "use", "n", "e"}))
                continue;
            if (stringMember(element, "kty") != "RSA" || stringMember(element, "alg") != "RS256" ||
                stringMember(element, "use") != "sig")
                continue;
            fetched[stringMember(element, "kid")] =
                JwtKey{base64UrlDecoded(stringMember(element, "n")), base64UrlDecoded(stringMember(element, "e"))};
        }
    }
    // Kept for the token they check, and stored with it.
    m_keys = std::move(fetched);
    return true;
}

void WebApiImplTokenProvider::applyTokenResponse(const std::string& response, const JwtKey& key,
                                                 const TokenCheck& accept, Unstored unstored,
                                                 std::chrono::system_clock::time_point receivedAt)
{
    nlohmann::json parsed = parseJson(response);
    discardToken(false);
    if (!parsed.is_object())
        return;
    // The access token's life is counted from its answer, however long its check waited for keys.
    parsed["access_token_creation_date"] =
        std::chrono::duration_cast<std::chrono::seconds>(receivedAt.time_since_epoch()).count();
    const std::string text = dumpJson(parsed);

    auto token = validateTokenResponse(text, key.modulus, key.exponent, m_clientId, ExpiryCheck::RefuseExpired);
    // Every check is made before anything is stored: a rejected response never reaches the
    // store, where the next request would pick it up again.
    if (!token || (accept && !accept(token->idToken)))
        return;
    // Stored with the keys that check it, whether or not an earlier save stored them.
    if (StoredSession::store(m_clientId, text, m_keys)) {
        m_token = std::move(token);
        m_replacedRefreshTokens.clear();
    } else if (unstored == Unstored::HeldForThisRun) {
        m_token = std::move(token);
        m_unstored = {text, m_keys};
    }
}

std::chrono::system_clock::time_point WebApiImplTokenProvider::accessExpiry() const
{
    return m_token->accessTokenCreationDate + std::chrono::seconds(m_token->expiresIn);
}

bool WebApiImplTokenProvider::refreshDue() const
{
    std::chrono::system_clock::time_point idExpiry{};
    const auto& decoded = m_token->idToken.decoded;
    if (decoded.is_object() && decoded.contains("payload") && decoded["payload"].is_object() &&
        decoded["payload"].contains("exp"))
        idExpiry += std::chrono::seconds(intMember(decoded["payload"], "exp"));
    return minutesUntil(accessExpiry()) < kAccessRefreshMinutes || minutesUntil(idExpiry) <= kIdRefreshMinutes;
}

void WebApiImplTokenProvider::refresh()
{
    const std::string sub = getClaim(m_token->idToken, "sub");
    const std::vector<std::string> aud = getAudience(m_token->idToken, "aud");

    WebApiAccessTokenRefreshRequest request([](const Response&) {}, m_clientId, m_token->refreshToken);
    m_runInline(request, InlineWork::Opens);
    const Response& answer = request.result().response;
    if (!answer.isSuccess()) {
        // A refusal ends the session, in the store too: the grant is gone, and a stored token
        // would only be refused again. No answer, or a server error, keeps the old token (still
        // valid for a few minutes) and the next request tries again.
        if (refreshRefused(answer.statusCode))
            discardToken(true);
        return;
    }
    // Spent now that the server has answered, whether or not the store takes the renewal.
    m_replacedRefreshTokens.insert(m_token->refreshToken);
    takeRenewal({answer.content, std::chrono::system_clock::now(), sub, aud});
    // Its keys did not come: it goes into the store unchecked at once, as the process may end
    // (a kill, a quit past its bound) before they do.
    storeWaitingRenewal();
}

void WebApiImplTokenProvider::takeRenewal(UncheckedRenewal renewal)
{
    // The renewed token must belong to the same user and audience before it is stored.
    const auto renews = [&renewal](const IdToken& renewed) {
        return getClaim(renewed, "sub") == renewal.renewedSubject &&
               getAudience(renewed, "aud") == renewal.renewedAudience;
    };
    if (!updateTokenFromResponse(renewal.response, renews, Unstored::HeldForThisRun, renewal.receivedAt)) {
        m_waitingRenewal = std::move(renewal);
        return;
    }
    // A renewal that was not taken (another user, a token failing its checks) ends the session
    // as well: the token it was to renew is spent.
    if (!m_token)
        discardToken(true);
}

std::string WebApiImplTokenProvider::getAccessToken()
{
    restoreSession();
    // A keyring that kept the session's key back ends the operation: nothing is renewed for it
    // either (a renewal spends the stored refresh token, and the new one could not be stored).
    if ((!m_token && !m_waitingRenewal) || keyKeptBackInThisOperation())
        return {};
    storeHeldSession();
    // A renewal whose answer came is finished before any other: the refresh token of the token held
    // is spent, never to be sent again.
    if (checkWaitingRenewal() && m_token && refreshDue())
        refresh();
    return accessTokenToSend();
}

std::string WebApiImplTokenProvider::accessTokenToSend() const
{
    if (!m_token)
        return {};
    // While the renewal waits for its keys, the held token's access token serves for as long as it
    // is valid (a renewal is due minutes before that); once it has expired the request does not
    // go out, as the server's refusal of it would end the session whose renewal waits.
    if (m_waitingRenewal && accessExpiry() <= std::chrono::system_clock::now())
        return {};
    return m_token->accessToken;
}

std::optional<nlohmann::json> WebApiImplTokenProvider::heldDecodedIdToken() const
{
    if (!m_token)
        return std::nullopt;
    return m_token->idToken.decoded;
}

bool WebApiImplTokenProvider::endSession()
{
    if (!StoredSession::end(m_clientId))
        return false;
    discardToken(false);
    return true;
}

void WebApiImplTokenProvider::discardToken(bool clearRecord)
{
    m_token.reset();
    m_unstored = {};
    m_waitingRenewal.reset();
    if (clearRecord)
        StoredSession::end(m_clientId);
}

} // namespace vantrix::vesmar::internal
