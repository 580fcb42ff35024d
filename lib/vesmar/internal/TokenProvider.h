#pragma once

// Keeps the account's OAuth tokens for the worker thread: reloads them from the session store
// before each request, refreshes them shortly before they expire, takes token responses only
// after every acceptance check, and caches the server's signing keys by key id.

#include "lib/vesmar/internal/StoredSession.h"
#include "lib/vesmar/internal/Token.h"
#include "lib/vesmar/internal/WebApiRequest.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vantrix::vesmar::internal {

class WebApiImplTokenProvider {
public:
    // What a token refresh or key-set fetch is to the work it belongs to: it opens a renewal (which
    // spends the refresh token once it reaches the server), or it finishes an answer that came (the
    // key set that checks a renewal's or a sign-in's tokens), spent at the server already.
    enum class InlineWork { Opens, Finishes };
    // Performs a token refresh or key-set fetch at once on the calling thread (the worker makes
    // it cancellable by its teardown, which lets the work under way finish within its bound).
    using InlineRunner = std::function<void(WebApiRequest&, InlineWork)>;
    // A further condition a new token must meet before it is held and stored.
    using TokenCheck = std::function<bool(const IdToken&)>;
    // Whether a new token that the session store refuses is held anyway. A sign-in's token is
    // not: a session that is not stored would be gone at the next start, and the store would
    // still hold the session signed out before it. A refreshed one is (for this run): the token
    // it renews is already spent.
    enum class Unstored { Dropped, HeldForThisRun };

    WebApiImplTokenProvider(std::string clientId, InlineRunner runner);

    // Takes the stored session (StoredSession), its keys and its token (none where it fails its
    // check), but for a stored session that a renewal of this run replaced (its refresh token
    // spent, m_replacedRefreshTokens): the renewal held stays, with the keys that check it. A
    // renewal stored unchecked waits for its keys in the place of any token held, but for this
    // run's own. With no session stored, the token held stays; holding none, what an ended session
    // left in the store is cleared.
    void restoreSession();
    // Stores the renewal held for this run that the store refused (a full disk), with the keys
    // that check it, at the next chance: before the next request goes out, and at the quit. True
    // when nothing held waits for the store any more.
    bool storeHeldSession();
    // Takes the body of a token response, received at that time; an empty or unusable one drops the
    // held token. False where the server's keys that check it could not be had (the key set did not
    // answer): then nothing is taken or dropped.
    bool updateTokenFromResponse(const std::string& response, const TokenCheck& accept = {},
                                 Unstored unstored = Unstored::Dropped,
                                 std::chrono::system_clock::time_point receivedAt = std::chrono::system_clock::now());
    // Checks the renewal whose answer came while the keys that check it could not be had, with the
    // keys fetched again, and takes it (or ends the session where it fails its checks): before the
    // next request, and at the quit. True when no renewal waits for its keys any more.
    bool checkWaitingRenewal();
    // Stores the renewal that still waits for its keys, marked unchecked: as it comes, and again
    // at the quit, where the store refused it then.
    void storeWaitingRenewal();
    // Restores, finishes a renewal whose answer came, refreshes when due; the access token to send,
    // or "".
    std::string getAccessToken();

    // Whether a renewal's answer waits for the keys that check it (checkWaitingRenewal).
    bool renewalWaitsForKeys() const { return m_waitingRenewal.has_value(); }
    const Token* token() const { return m_token.get(); }
    std::optional<nlohmann::json> heldDecodedIdToken() const;
    // Drops the held token; with clearRecord the stored session is ended as well.
    void discardToken(bool clearRecord);
    // Signing out: ends the stored session and then drops the held token. False, with the token
    // still held, where the store would not take the end: a token dropped here alone would come
    // back from the store at the next start.
    bool endSession();

    const SigningKeys& keys() const { return m_keys; }

    // Minutes before expiry at which a refresh becomes due.
    static constexpr int kAccessRefreshMinutes = 5;
    static constexpr int kIdRefreshMinutes = 4;

private:
    // Stamps, validates, checks, stores and holds one response signed with the key, one of those
    // held: the token is stored together with them (StoredSession).
    void applyTokenResponse(const std::string& response, const JwtKey& key, const TokenCheck& accept, Unstored unstored,
                            std::chrono::system_clock::time_point receivedAt);
    std::chrono::system_clock::time_point accessExpiry() const;
    bool refreshDue() const;
    void refresh();
    void takeRenewal(UncheckedRenewal renewal);
    void takeStoredUncheckedRenewal(UncheckedRenewal renewal, SigningKeys keys);
    std::string accessTokenToSend() const;
    bool fetchKeys();

    std::string m_clientId;
    InlineRunner m_runInline;
    SigningKeys m_keys;
    std::unique_ptr<Token> m_token;
    // The refresh tokens that this run's renewals spent since the store last took a session of it:
    // a stored token that carries one of them (the store refused the renewals that replaced it) is
    // never taken back over the renewal held. The store taking a session replaces them all there.
    std::unordered_set<std::string> m_replacedRefreshTokens;
    // The renewal held while the store has not taken it, with the keys that check it: the refresh
    // token it replaced is spent, so the store's copy of the session is good for nothing once that
    // copy's access token has expired, and the next start would find nobody signed in.
    struct HeldRenewal {
        std::string response;
        SigningKeys keys;
    } m_unstored;
    // The renewal whose answer came while the keys that check it could not be had (the key set not
    // answering, the server's keys just rotated). Its refresh token is the live one, the held
    // token's is spent: dropped, the next request would renew with the spent one, which the server
    // refuses, and ends the grant. It is stored marked unchecked, so that a process ended before
    // its keys come leaves the next start the live one, and used only once checked.
    std::optional<UncheckedRenewal> m_waitingRenewal;
};

} // namespace vantrix::vesmar::internal
