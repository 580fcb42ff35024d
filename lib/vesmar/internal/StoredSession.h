#pragma once

// The account's session as the store keeps it, and the one rule of what counts as one, which
// every reader and writer of it asks: the restore before each request, the store of a sign-in's
// or a renewal's token, the user details kept for the stored session's account.
//
// A stored session is a token response ("TOKEN") together with the authorisation server's signing
// keys ("TOKEN_KEYS") among which is the key that checks its ID token. Both go into the store in
// one save, or neither does: a token stored without its key could not be checked at the next
// start, which would find nobody signed in. Keys held from a save the store refused go in with the
// next token, since every token is stored with them. A session that ends leaves nothing behind
// (token, keys and the user's details go in one save), so that a store nobody is signed in to is
// none at all, and the next start opens nothing for which a locked keyring would ask its user.

#include "lib/vesmar/internal/Token.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantrix::vesmar::internal {

// The server's signing keys by key id.
using SigningKeys = std::unordered_map<std::string, JwtKey>;

// A renewal's answer that came while the server's keys that check it could not be had (the key set
// not answering after a rotation). Its refresh token is the only live one, as the server spent the
// one it replaced; it is stored marked unchecked, and nothing of it is used before it has been
// checked with the keys fetched again, and found to be of the account and audience it renews.
struct UncheckedRenewal {
    std::string response; // the token response as it came
    std::chrono::system_clock::time_point receivedAt;
    std::string renewedSubject;               // "sub" of the session it renews, checked then
    std::vector<std::string> renewedAudience; // "aud" of that session
};

class StoredSession {
public:
    // What the store holds for the application: both records from one read.
    static StoredSession read(const std::string& appId);
    // Stores the token response (already checked, as every token is before it is stored) with the
    // keys, in one save; false where the store took neither.
    static bool store(const std::string& appId, const std::string& tokenResponse, const SigningKeys& keys);
    // Stores the renewal marked unchecked, in the place of the session it renews, with the keys
    // held then, which never hold the key it names: a version that knows no such mark finds no
    // session it could check (and ends what it takes for remains), so that it never sends the
    // spent refresh token of the session renewed. False where the store took nothing.
    static bool storeUnchecked(const std::string& appId, const UncheckedRenewal& renewal, SigningKeys keys);
    // Ends the stored session: its token, the keys stored with it and the details of its user
    // go. False where the store would not take it (the session is still stored).
    static bool end(const std::string& appId);

    // Whether a session is stored: a token, and beside it the key its ID token names. A token
    // stored without that key is none, and so is a renewal stored unchecked.
    bool holdsSession() const;
    // The renewal stored unchecked (storeUnchecked), if that is what the store holds.
    const std::optional<UncheckedRenewal>& uncheckedRenewal() const { return m_unchecked; }
    // Whether the store holds a token or keys of no session: what an ended session left behind in
    // the store of an earlier version, which kept the keys at its sign-out.
    bool holdsRemains() const;
    const SigningKeys& keys() const { return m_keys; }
    // The stored session's token, checked with that key (signature, issuer, audience; one past its
    // expiry still counts, for the refresh to renew it). Null where none is stored or it fails.
    std::unique_ptr<Token> token() const;
    // The account ("sub") of the stored session, or of the one a renewal stored unchecked renews;
    // "" where none is stored.
    std::string subject() const;

private:
    StoredSession(std::string appId, std::string tokenResponse, SigningKeys keys);

    std::string m_appId;
    std::string m_tokenResponse;
    SigningKeys m_keys;
    std::optional<UncheckedRenewal> m_unchecked; // read from the token record once
};

} // namespace vantrix::vesmar::internal
