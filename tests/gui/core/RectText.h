#pragma once

// A rectangle as "x,y,w,h", for comparing layouts as text.

#include <string>

#include "gui/graphics/Geometry.h"

namespace CtrlTest {

inline std::string Text(const VCtrl::TRect<int>& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.w) + "," + std::to_string(r.h);
}

} // namespace CtrlTest
