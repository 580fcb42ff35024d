#pragma once

#include "foundation/core/VObject.h"

namespace VCtrl {

using VFoundation::VClass;
using VFoundation::VObject;

class VWindowDelegate;

// A native window with its control tree.
// Stands in for the window until the window back end is built: its class record and its
// delegate, which the menus report to.
class VWindow : public VObject {
    V_DECLARE_CLASS(VWindow)

    explicit VWindow(VClass* cls = nullptr) : VObject(cls ? cls : GetStaticClass()) {}

    // The owner's delegate (not owned); null until set.
    void SetDelegate(VWindowDelegate* delegate) { m_delegate = delegate; }
    VWindowDelegate* GetDelegate() const { return m_delegate; }

private:
    VWindowDelegate* m_delegate = nullptr;
};

} // namespace VCtrl
