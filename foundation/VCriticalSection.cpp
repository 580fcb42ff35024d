/*
 * Wraps a recursive timed mutex as a registered class, with a guard that enters it for one scope.
 */
#include "foundation/VCriticalSection.h"

#include <chrono>

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VCriticalSection, VObject)

VCriticalSection::VCriticalSection(VClass* cls) : VObject(cls ? cls : GetStaticClass())
{
}

VCriticalSection::~VCriticalSection() = default;

bool VCriticalSection::Enter()
{
    m_region.lock();
    return true;
}

bool VCriticalSection::TryEnter(unsigned milliseconds)
{
    return m_region.try_lock_for(std::chrono::milliseconds(milliseconds));
}

void VCriticalSection::Leave()
{
    // Must run on the thread that entered, once per successful Enter or TryEnter.
    m_region.unlock();
}

ScopedCriticalSection::ScopedCriticalSection(VObjectRef<VCriticalSection> section) : m_section(std::move(section))
{
    // A null section is accepted: nothing is locked, and the destructor's same test skips Leave.
    if (m_section)
        m_section->Enter();
    m_held = true;
}

ScopedCriticalSection::~ScopedCriticalSection()
{
    if (m_section && m_held) {
        m_section->Leave();
        m_held = false;
    }
}

} // namespace VFoundation
