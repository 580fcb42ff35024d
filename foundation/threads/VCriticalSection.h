#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/core/VObject.h"

namespace VFoundation {

// Recursive critical region: the holder may enter again and must leave as often as it entered.
class VCriticalSection : public VObject {
    V_DECLARE_CLASS(VCriticalSection)

    explicit VCriticalSection(VClass* cls = nullptr);
    ~VCriticalSection() override;

    // Waits without limit; always true.
    bool Enter();
    // Waits at most that many milliseconds; true when entered.
    bool TryEnter(unsigned milliseconds);
    void Leave();

private:
    // A recursive region built from a plain mutex and a condition: owner and depth say who
    // holds it how often. (Timed recursive mutexes are invisible to ThreadSanitizer.)
    std::mutex m_mutex;
    std::condition_variable m_released;
    std::thread::id m_owner;
    unsigned m_depth = 0;
    unsigned m_waiting = 0; // threads waiting for the region: a release with none wakes nobody
};

// Holds a critical section for the length of a block, keeping its own reference to it.
class ScopedCriticalSection {
public:
    explicit ScopedCriticalSection(VObjectRef<VCriticalSection> section);
    // A section its owner keeps alive for longer than the block (an object's own lock, held in
    // one of its operations): entered and left without a reference of its own, so that a query
    // asked on every tick costs no reference count up and down besides the lock.
    explicit ScopedCriticalSection(VCriticalSection& section);
    ~ScopedCriticalSection();

    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

private:
    VObjectRef<VCriticalSection> m_section;
    VCriticalSection* m_entered = nullptr; // the section entered, null when none
    bool m_held = false;
};

} // namespace VFoundation
