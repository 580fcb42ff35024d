#pragma once

#include "foundation/core/VObject.h"

namespace VCtrl {

using VFoundation::VClass;
using VFoundation::VObject;
using VFoundation::VObjectRef;

// A control's look: a reference-counted table of typed attributes with parent styles, shared by
// name and by control class.
class CtrlStyle : public VObject {
    V_DECLARE_CLASS(CtrlStyle)

    // Subclasses pass their own class record.
    explicit CtrlStyle(VClass* cls = nullptr) : VObject(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
