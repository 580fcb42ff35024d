#pragma once

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/VString.h"

namespace VFoundation {

// Publishes the ordered names of the window functions (index = window type).
class VWindowFunction : public VObject {
    V_DECLARE_CLASS(VWindowFunction)

    explicit VWindowFunction(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}

    // "Rectangle", "Triangle", "Blackman", "Blackman Harris", "Nuttall", "Hanning", "Hamming";
    // made when the class is registered.
    static inline VObjectRef<VObjectArrayTmpl<VString>> s_windowNames;

private:
    static void InitClass();
};

} // namespace VFoundation
