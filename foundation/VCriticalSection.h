#pragma once

#include <mutex>

#include "foundation/VObject.h"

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
    std::recursive_timed_mutex m_region;
};

// Holds a critical section for the length of a block, keeping its own reference to it.
class ScopedCriticalSection {
public:
    explicit ScopedCriticalSection(VObjectRef<VCriticalSection> section);
    ~ScopedCriticalSection();

    ScopedCriticalSection(const ScopedCriticalSection&) = delete;
    ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

private:
    VObjectRef<VCriticalSection> m_section;
    bool m_held = false;
};

} // namespace VFoundation
