#pragma once

#include "foundation/core/VObject.h"

namespace VCtrl {

using VFoundation::VClass;
using VFoundation::VObject;

// A native window with its control tree.
// Stands in for the window until the window back end is built: its class record only.
class VWindow : public VObject {
    V_DECLARE_CLASS(VWindow)

    explicit VWindow(VClass* cls = nullptr) : VObject(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
