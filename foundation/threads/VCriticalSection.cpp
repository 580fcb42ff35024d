/*
 * Builds a recursive lock from a plain mutex, a condition variable, an owner id and a depth. The
 * mutex guards only that bookkeeping and is free while the region is held; other threads sleep on
 * the condition until the depth returns to zero. The scoped holder pairs one enter with one leave
 * across a block.
 */
#include "foundation/threads/VCriticalSection.h"

#include <chrono>

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VCriticalSection, VObject)

VCriticalSection::VCriticalSection(VClass* cls) : VObject(ThisClassOr(cls)) {}

VCriticalSection::~VCriticalSection() = default;

bool VCriticalSection::Enter()
{
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_owner != self && m_depth != 0) {
        ++m_waiting;
        m_released.wait(lock, [this] { return m_depth == 0; });
        --m_waiting;
    }
    m_owner = self;
    ++m_depth;
    return true;
}

bool VCriticalSection::TryEnter(unsigned milliseconds)
{
    const std::thread::id self = std::this_thread::get_id();
    // Fixed before the mutex is taken, so early wake-ups and finding the region retaken count
    // against the same limit.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_owner != self && m_depth != 0) {
        ++m_waiting;
        const bool released = m_released.wait_until(lock, deadline, [this] { return m_depth == 0; });
        --m_waiting;
        if (!released)
            return false;
    }
    m_owner = self;
    ++m_depth;
    return true;
}

void VCriticalSection::Leave()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Leaving a section this thread does not hold is ignored rather than corrupting it.
    if (m_depth == 0 || m_owner != std::this_thread::get_id())
        return;
    if (--m_depth == 0) {
        m_owner = std::thread::id();
        // Read while the mutex is still held. A waiter stays counted until it has the mutex again,
        // so if another thread slips in first, that thread's own last Leave wakes it.
        const bool waited = m_waiting != 0;
        lock.unlock();
        if (waited)
            m_released.notify_one();
    }
}

ScopedCriticalSection::ScopedCriticalSection(VObjectRef<VCriticalSection> section)
    : m_section(std::move(section)),
      m_entered(m_section.Get())
{
    if (m_entered)
        m_entered->Enter();
    m_held = true;
}

ScopedCriticalSection::ScopedCriticalSection(VCriticalSection& section) : m_entered(&section)
{
    m_entered->Enter();
    m_held = true;
}

ScopedCriticalSection::~ScopedCriticalSection()
{
    if (m_entered && m_held) {
        m_entered->Leave();
        m_held = false;
    }
}

} // namespace VFoundation
