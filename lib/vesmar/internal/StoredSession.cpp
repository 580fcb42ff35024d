/*
 * Turns a token response and its signing keys into records of the session store, and reads them
 * back as one of three things: a session with its key, a renewal not yet checked, or remains that
 * are neither. Reading takes both records from one look at the store, and the constructor settles
 * at once whether the response carries the renewal mark. The questions asked afterwards go by that
 * copy in memory, so a later save or end does not change an object already read.
 */
#include "lib/vesmar/internal/StoredSession.h"

#include "lib/vesmar/internal/Base64.h"
#include "lib/vesmar/internal/Json.h"
#include "lib/vesmar/internal/JwtValidation.h"
#include "lib/vesmar/internal/SessionStore.h"

#include <algorithm>
#include <utility>

namespace vantrix::vesmar::internal {

namespace {

// The keys record: {"public_keys": [{"exponent", "kid", "modulus"}, ...]}, both numbers base64url.
std::string keysRecord(const SigningKeys& keys)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [kid, key] : keys)
        list.push_back(
            {{"exponent", base64UrlEncoded(key.exponent)}, {"kid", kid}, {"modulus", base64UrlEncoded(key.modulus)}});
    return dumpJson(nlohmann::json{{"public_keys", std::move(list)}});
}

SigningKeys keysOfRecord(const std::string& text)
{
    SigningKeys keys;
    const nlohmann::json record = parseJson(text);
    // The record is const, and operator[] on a const object needs the member to exist, so
    // contains() has to be asked first.
    if (!record.is_object() || !record.contains("public_keys") || !record["public_keys"].is_array())
        return keys;
    for (const auto& element : record["public_keys"]) {
        const std::string kid = stringMember(element, "kid");
        std::string exponent = base64UrlDecoded(stringMember(element, "exponent"));
        std::string modulus = base64UrlDecoded(stringMember(element, "modulus"));
        // An element lacking any of the three parts is skipped alone; the others still count.
        if (!kid.empty() && !exponent.empty() && !modulus.empty())
            keys[kid] = JwtKey{std::move(modulus), std::move(exponent)};
    }
    return keys;
}

// The member of a stored token response that marks it an unchecked renewal and says what it
// renews; the server's answers hold no such member.
constexpr const char* kUncheckedMark = "unchecked_renewal";

// Seconds since the epoch as the system clock's time, held at the clock's ends where a damaged
// record names a time past them.
std::chrono::system_clock::time_point clockTimeOf(std::int64_t seconds)
{
    using Clock = std::chrono::system_clock;
    // The cast rounds toward zero, so both ends still fit the clock once turned back into its
    // ticks. With a nanosecond clock kMost is 9223372036, and a record naming 1000000000000 is
    // held at that.
    constexpr std::int64_t kMost = std::chrono::duration_cast<std::chrono::seconds>(Clock::duration::max()).count();
    return Clock::time_point{std::chrono::seconds(std::clamp<std::int64_t>(seconds, -kMost, kMost))};
}

// The renewal a token record holds marked unchecked (StoredSession::storeUnchecked), if it is one.
std::optional<UncheckedRenewal> uncheckedRenewalOf(const std::string& tokenResponse)
{
    nlohmann::json record = parseJson(tokenResponse);
    if (!record.is_object() || !record.contains(kUncheckedMark) || !record[kUncheckedMark].is_object())
        return std::nullopt;
    const nlohmann::json mark = std::move(record[kUncheckedMark]);
    // The mark goes before the text is dumped, so that the renewal's response holds only what the
    // server sent.
    record.erase(kUncheckedMark);
    UncheckedRenewal renewal{
        dumpJson(record), clockTimeOf(intMember(mark, "received_at")), stringMember(mark, "sub"), {}};
    if (mark.contains("aud") && mark["aud"].is_array())
        for (const auto& audience : mark["aud"])
            if (audience.is_string())
                renewal.renewedAudience.push_back(audience.get<std::string>());
    // A mark without a subject or an audience does not say what was renewed, so the record is not
    // taken for a renewal.
    if (renewal.renewedSubject.empty() || renewal.renewedAudience.empty())
        return std::nullopt;
    return renewal;
}

} // namespace

// m_unchecked is made from the member, not the parameter, which has been moved from by then;
// m_tokenResponse must therefore stay declared before it.
StoredSession::StoredSession(std::string appId, std::string tokenResponse, SigningKeys keys)
    : m_appId(std::move(appId)),
      m_tokenResponse(std::move(tokenResponse)),
      m_keys(std::move(keys)),
      m_unchecked(uncheckedRenewalOf(m_tokenResponse))
{}

StoredSession StoredSession::read(const std::string& appId)
{
    SessionRecords records = readSessionRecords(appId, {kTokenRecord, kTokenKeysRecord});
    return StoredSession(appId, std::move(records[kTokenRecord]), keysOfRecord(records[kTokenKeysRecord]));
}

bool StoredSession::store(const std::string& appId, const std::string& tokenResponse, const SigningKeys& keys)
{
    // Both records go in one save, so a response never stands beside the keys of another.
    return saveSessionRecords(appId, {{kTokenRecord, tokenResponse}, {kTokenKeysRecord, keysRecord(keys)}});
}

bool StoredSession::storeUnchecked(const std::string& appId, const UncheckedRenewal& renewal, SigningKeys keys)
{
    nlohmann::json record = parseJson(renewal.response);
    if (!record.is_object())
        return false;
    // Each inner pair starts with a string, which makes the JSON library build an object from the
    // braces and not an array.
    record[kUncheckedMark] = {
        {"received_at",
         std::chrono::duration_cast<std::chrono::seconds>(renewal.receivedAt.time_since_epoch()).count()},
        {"sub", renewal.renewedSubject},
        {"aud", renewal.renewedAudience}};
    // Without the key its header names, the response cannot pass for a session with a reader that
    // looks only for the key. The keys are taken by value, so the caller's stay whole.
    keys.erase(jwtHeaderKid(renewal.response));
    return saveSessionRecords(appId, {{kTokenRecord, dumpJson(record)}, {kTokenKeysRecord, keysRecord(keys)}});
}

bool StoredSession::end(const std::string& appId)
{
    // Empty texts are stored as null, so what is read next is neither a session nor remains.
    return saveSessionRecords(appId, {{kTokenRecord, ""}, {kTokenKeysRecord, ""}, {kUserDetailsRecord, ""}});
}

// Goes by the key id alone; the response is validated only in token().
bool StoredSession::holdsSession() const { return !m_unchecked && m_keys.contains(jwtHeaderKid(m_tokenResponse)); }

bool StoredSession::holdsRemains() const
{
    // For example, keys left beside a null token, or a response whose key is not among those
    // stored.
    return !holdsSession() && !m_unchecked && (!m_keys.empty() || parseJson(m_tokenResponse).is_object());
}

// Validates anew at each call, and accepts an expired token.
std::unique_ptr<Token> StoredSession::token() const
{
    if (!holdsSession())
        return nullptr;
    const auto key = m_keys.find(jwtHeaderKid(m_tokenResponse));
    if (key == m_keys.end())
        return nullptr;
    // The audience is tested here too: the store is shared with other programs.
    return validateTokenResponse(m_tokenResponse, key->second.modulus, key->second.exponent, m_appId,
                                 ExpiryCheck::AcceptExpired);
}

std::string StoredSession::subject() const
{
    // token() gives null for an unchecked renewal, so the subject comes from its mark.
    if (m_unchecked)
        return m_unchecked->renewedSubject;
    const auto session = token();
    return session ? getClaim(session->idToken, "sub") : std::string();
}

} // namespace vantrix::vesmar::internal
