#pragma once

#include "foundation/core/VObject.h"
#include "foundation/text/VString.h"

namespace VFoundation {

// The framework's exception: a code, the class name of the object that raised it, a message
// and a line. Every construction raises a process-wide flag that shut-down reports.
// Thrown by value, caught by reference.
class VException : public VObject {
    V_DECLARE_CLASS(VException)

    VException(int code = 0, const VObject* source = nullptr, const char* message = nullptr, int line = -1,
               VClass* cls = nullptr);
    VException(const VException& other);
    ~VException() override = default;

    int GetCode() const { return m_code; }
    const VString& GetSourceClassName() const { return m_sourceClassName; }
    const VString& GetMessage() const { return m_message; }
    const VString& GetAuxiliaryText() const { return m_auxiliaryText; }
    int GetLine() const { return m_line; }

    static bool ExceptionOccurred();

private:
    int m_code;
    VString m_sourceClassName;
    VString m_message;
    VString m_auxiliaryText;
    int m_line;
};

} // namespace VFoundation
