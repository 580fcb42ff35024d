#pragma once

// The encrypted session store shared by every program that carries the account library: one
// file "SESSION" in the storage folder holding, per application id, the records "TOKEN",
// "TOKEN_KEYS" and "USER_DETAILS", each a JSON value.
//
// Layout of the decrypted document:
//   {appId: {"TOKEN"|"TOKEN_KEYS"|"USER_DETAILS": {"1": {"DATA": value, "TIMESTAMP": seconds}} | null}}
//
// The file is upper-case hex of nonce || AES-256-GCM ciphertext || tag, under a random key
// kept in the Secret Service (or a 0600 key file where none answers). Saves are one locked
// read-modify-write, replaced atomically, so programs saving at once lose nothing. The keyring is
// asked for the key without the lock held: its prompt waits for its user for as long as the user
// leaves it up, and the other programs sharing the store (and the other clients of this one) read
// and write it meanwhile. A missing file is an empty store, which is read without a key: the save
// that leaves no record of anybody's holding a value removes the file.

#include <map>
#include <string>
#include <vector>

namespace vantrix::vesmar::internal {

inline constexpr const char* kTokenRecord = "TOKEN";
inline constexpr const char* kTokenKeysRecord = "TOKEN_KEYS";
inline constexpr const char* kUserDetailsRecord = "USER_DETAILS";

// Records by name, each the text of a JSON value.
using SessionRecords = std::map<std::string, std::string>;

// Stores the records together, in one write: all of them or none (each text parsed as JSON; not
// JSON, the empty text included, stores null). Other records and other applications' record sets
// stay as they were. True when the records are stored (clearing them where no store exists
// counts); false when they are not, e.g. while the keyring has not given the key of a store none
// of our keys reads: that store is left as it is.
bool saveSessionRecords(const std::string& appId, const SessionRecords& records);
bool saveSessionRecord(const std::string& appId, const std::string& record, const std::string& recordName);

// The records named, from one read of the store, each as compact JSON text; "" for one that is
// missing, and for all when the store cannot be read.
SessionRecords readSessionRecords(const std::string& appId, const std::vector<std::string>& recordNames);
std::string readSessionRecord(const std::string& appId, const std::string& recordName);

// Path of the session file: storageFolder() + "SESSION".
std::string sessionFilePath();

} // namespace vantrix::vesmar::internal
