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

// What the keyring answered when asked for the store's key.
enum class KeyringAnswer {
    Key,       // it gave the key
    NoKey,     // it holds none (or none that is a key)
    NoService, // no Secret Service in this session: no session bus, or nothing on it owns or starts one
    NotGiven,  // not (yet) given: locked and its prompt dismissed, the wait ended by the thread's owner, or the
               // service failing to answer (starting too slowly, restarting, refusing)
};

// Whether the answer settles that a file none of the keys reads will stay unreadable. A key that
// has not been given yet (a locked keyring whose prompt was dismissed, a service that did not
// answer) may still come.
inline bool keyringHasSettled(KeyringAnswer answer) { return answer != KeyringAnswer::NotGiven; }

struct SessionKeys {
    std::vector<SessionKey> keys; // preferred first
    KeyringAnswer keyring = KeyringAnswer::NotGiven;
};

// Every key the store may have been written with, preferred first, and the keyring's answer.
// Never creates a key. A locked keyring asks its user (its prompt) and this waits for the answer.
SessionKeys lookUpSessionKeys();
// lookUpSessionKeys().keys.
std::vector<SessionKey> existingSessionKeys();

// The key to write with: the first of the existing ones (as lookUpSessionKeys gave them), else a
// new random key kept in the Secret Service when the keyring answered that it holds none, or in
// the key file where no Secret Service runs. Empty bytes when no key can be kept anywhere, and
// while the keyring has not given its answer (not given yet, its prompt for the new key
// dismissed, the wait ended): a key made then would stand beside the one it may hold, or put the
// session's key on the disk of a desktop whose keyring runs.
SessionKey sessionKeyForWriting(const SessionKeys& existing);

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
