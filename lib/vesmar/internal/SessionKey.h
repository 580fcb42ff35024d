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

// A Secret Service call can wait for a person without end (a keyring that asks for its password).
// A thread that must be able to stop such a wait opens a Scope; cancel() (from any thread) then
// ends the wait in progress and every later call of that thread, which reads as no answer.
class SecretServiceWaits {
public:
    SecretServiceWaits();
    ~SecretServiceWaits();
    SecretServiceWaits(const SecretServiceWaits&) = delete;
    SecretServiceWaits& operator=(const SecretServiceWaits&) = delete;

    void cancel();

    // While it lives, the calling thread's Secret Service calls end at cancel().
    class Scope {
    public:
        explicit Scope(SecretServiceWaits& waits);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    void* m_cancellable; // GCancellable, kept out of this header
};

// Whether the calling thread's Secret Service waits were cancelled: what it read from the store
// meanwhile may lack the keyring's key, so nothing is to be written from it.
bool secretServiceWaitsCancelled();

} // namespace vantrix::vesmar::internal
