#pragma once

// The random key of the session store, shared by every program that carries the library. It
// lives in the Secret Service; where none answers, in a 0600 key file in the storage folder.
// Callers hold the session file's lock, so two programs never create two keys.

#include <string>
#include <vector>

namespace vantrix::vesmar::internal {

enum class KeySource { SecretService, KeyFile };

struct SessionKey {
    std::string bytes; // 32 bytes
    KeySource source;
};

// Every key the store may have been written with, preferred first. Never creates one.
std::vector<SessionKey> existingSessionKeys();

// The key to write with: the first of the existing ones (as existingSessionKeys gave them),
// else a new random key kept in the Secret Service or, where none answers or keeps it, in the
// key file. Empty bytes when no key can be kept anywhere.
SessionKey sessionKeyForWriting(const std::vector<SessionKey>& existing);

// storageFolder() + "SESSION.key".
std::string sessionKeyFilePath();

} // namespace vantrix::vesmar::internal
