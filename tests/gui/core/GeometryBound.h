#pragma once

// Whether a control tree keeps every rectangle within the geometry bound, the promise that keeps
// the framework's sums of positions and sizes inside int.

#include <string>

#include "gui/core/Ctrl.h"
#include "gui/graphics/Geometry.h"
#include "tests/gui/core/RectText.h"

namespace CtrlTest {

inline bool WithinGeometryBound(const VCtrl::TRect<int>& r)
{
    auto within = [](int value) { return value >= -VCtrl::kMaxGeometry && value <= VCtrl::kMaxGeometry; };
    return within(r.x) && within(r.y) && within(r.w) && within(r.h);
}

// The controls under control (itself left out) whose rectangles leave the bound, each as
// "Class x,y,w,h" and separated by spaces; empty when every one lies within it.
inline std::string RectsOutsideGeometryBound(const VCtrl::Ctrl& control)
{
    std::string found;
    for (int i = 0; i < control.GetChildCount(); ++i) {
        const VCtrl::Ctrl* child = control.GetChildAt(i);
        if (!child)
            continue;
        if (!WithinGeometryBound(child->GetRect()))
            found += (found.empty() ? "" : " ") + std::string(child->GetClassName()) + " " + Text(child->GetRect());
        const std::string below = RectsOutsideGeometryBound(*child);
        if (!below.empty())
            found += (found.empty() ? "" : " ") + below;
    }
    return found;
}

} // namespace CtrlTest
