/*
 * Both constructors set one flag that is never cleared, so ExceptionOccurred stays true after the
 * exception was caught and destroyed.
 */
#include "foundation/core/VException.h"

#include <atomic>

namespace VFoundation {

namespace {
// Relaxed order is enough: the flag only goes from false to true and publishes no other data.
std::atomic<bool> g_exceptionOccurred{false};
}

V_IMPLEMENT_CREATABLE_CLASS(VException, VObject)

VException::VException(int code, const VObject* source, const char* message, int line, VClass* cls)
    : VObject(ThisClassOr(cls)),
      m_code(code),
      m_sourceClassName(source ? source->GetClassName() : nullptr),
      m_message(message),
      m_line(line)
{
    g_exceptionOccurred.store(true, std::memory_order_relaxed);
}

// Passing on the other's runtime class counts the copy as an instance of that class.
VException::VException(const VException& other)
    : VObject(other.GetClass()),
      m_code(other.m_code),
      m_sourceClassName(other.m_sourceClassName),
      m_message(other.m_message),
      m_auxiliaryText(other.m_auxiliaryText),
      m_line(other.m_line)
{
    g_exceptionOccurred.store(true, std::memory_order_relaxed);
}

bool VException::ExceptionOccurred() { return g_exceptionOccurred.load(std::memory_order_relaxed); }

} // namespace VFoundation
