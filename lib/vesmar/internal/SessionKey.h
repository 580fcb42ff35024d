#pragma once

// The random key of the session store, shared by every program that carries the library. It
// lives in the Secret Service; where none answers, in a 0600 key file in the storage folder.
// A new key is made only with the session file's lock held, so that two programs never make two;
// the keyring is asked for the existing ones without it (its prompt may stay up for long).

#include <atomic>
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
    Key,        // it gave the key
    NoKey,      // it holds none (or none that is a key)
    NoService,  // no Secret Service in this session: no session bus, or nothing on it owns or starts one
    NotGiven,   // not (yet) given: locked and its prompt dismissed, the wait ended by the thread's owner, or the
                // service failing to answer (starting too slowly, restarting, refusing)
    LockedAway, // none found, while its default collection is locked and was left so: a keyring keeps the
                // items of a collection locked since it started out of its searches (GNOME's does, in a
                // desktop session that did not unlock it at login), so it may hold the key
};

// Whether the answer settles that a file none of the keys reads will stay unreadable. A key that
// has not been given yet (a locked keyring whose prompt was dismissed, a service that did not
// answer, a collection left locked) may still come.
inline bool keyringHasSettled(KeyringAnswer answer)
{
    return answer != KeyringAnswer::NotGiven && answer != KeyringAnswer::LockedAway;
}

// What a lookup that finds none of our items does with the keyring's default collection (where the
// key is kept) where it is locked: leave it locked (a read that may not need the keyring's key:
// nobody is asked), or open it (its prompt) and look again (the store's key is needed, and none is
// to be made while the collection may hold it).
enum class LockedCollection { LeftLocked, Opened };

struct SessionKeys {
    std::vector<SessionKey> keys; // preferred first
    KeyringAnswer keyring = KeyringAnswer::NotGiven;
};

// Every key the store may have been written with, preferred first, and the keyring's answer.
// Never creates a key. A locked item of ours, and a locked default collection that is to be
// opened, make the keyring ask its user (its prompt), and this waits for the answer.
SessionKeys lookUpSessionKeys(LockedCollection locked = LockedCollection::LeftLocked);
// lookUpSessionKeys().keys.
std::vector<SessionKey> existingSessionKeys();

// The key to write with: the first of the existing ones (as lookUpSessionKeys gave them), else a
// new random key kept in the Secret Service when the keyring answered that it holds none, or in
// the key file where no Secret Service runs. Empty bytes when no key can be kept anywhere, and
// while the keyring has not given its answer (not given yet, its prompt for the new key
// dismissed, the wait ended): a key made then would stand beside the one it may hold, or put the
// session's key on the disk of a desktop whose keyring runs. Empty too once the calling thread's
// prompts are refused (its owner quits): a keyring gone then may have gone with the desktop
// session that ends, and holds the key all the same.
SessionKey sessionKeyForWriting(const SessionKeys& existing);

// storageFolder() + "SESSION.key".
std::string sessionKeyFilePath();

// A Secret Service call can wait for a person without end (a keyring that asks for its password).
// A thread that must be able to stop such a wait opens a Scope; cancel() (from any thread) then
// ends the wait in progress and every later call of that thread, which reads as no answer.
// refusePrompts() ends only the calls that wait for a person: a prompt up now goes, and none comes
// up later (each reads as a prompt dismissed), while what the keyring answers unasked still comes.
class SecretServiceWaits {
public:
    SecretServiceWaits();
    ~SecretServiceWaits();
    SecretServiceWaits(const SecretServiceWaits&) = delete;
    SecretServiceWaits& operator=(const SecretServiceWaits&) = delete;

    // Ends the wait in progress and every later call of the scoped thread.
    void cancel();
    // Ends the prompt up now, and every later call of the scoped thread that would bring one up.
    void refusePrompts();
    // Whether a Secret Service call of the scoped thread is under way: a prompt on screen, a
    // keyring being asked or not answering. Any thread may ask.
    bool underWay() const { return m_underWay.load(); }

    // While it lives, the calling thread's Secret Service calls end at cancel().
    class Scope {
    public:
        explicit Scope(SecretServiceWaits& waits);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

private:
    friend class SecretServiceCall;

    void* m_cancellable;       // GCancellable, kept out of this header
    void* m_promptCancellable; // the same, for the calls that can show a prompt
    std::atomic<bool> m_underWay{false};
};

// The keyring's part in one account operation, which the worker runs in steps (its requests,
// the token reads and writes they bring, the stored details and picture), each with the
// operation in scope. Once the keyring has kept its key back in the operation (its prompt
// dismissed, the service not answering, the wait ended), it is asked nothing more for it: one
// operation brings up one prompt at most, and the answer to that prompt is the answer for the
// whole operation.
class KeyringOperation {
public:
    bool keyKeptBack() const { return m_keptBack.load(); }
    void noteKeyKeptBack() { m_keptBack.store(true); }

    // While it lives, the calling thread's Secret Service calls belong to the operation.
    class Scope {
    public:
        explicit Scope(KeyringOperation& operation);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        KeyringOperation* m_outer;
    };

private:
    std::atomic<bool> m_keptBack{false};
};

// Whether the keyring has kept its key back in the calling thread's operation (none in scope:
// false). Nothing more of that operation is to be done.
bool keyKeptBackInThisOperation();

// Whether the calling thread's Secret Service waits were cancelled: what it read from the store
// meanwhile may lack the keyring's key, so nothing is to be written from it.
bool secretServiceWaitsCancelled();
// Whether the calling thread's prompts were refused (SecretServiceWaits::refusePrompts): its owner
// quits. What the keyring answers then may be the desktop session ending; the store is written
// only with a key that is there already.
bool secretServicePromptsRefused();

} // namespace vantrix::vesmar::internal
