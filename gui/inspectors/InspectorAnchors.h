#pragma once

#include "gui/core/Ctrl.h"

namespace VCtrl::InspectorAnchors {

// The anchor modes the inspectors place their children with.
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kFixedNear = 1;
inline constexpr int32_t kFixedFar = 2;

// Anchors in the order top, left, bottom, right.
inline Ctrl::Anchors Make(int32_t topMode, float top, int32_t leftMode, float left, int32_t bottomMode, float bottom,
                          int32_t rightMode, float right)
{
    return {Ctrl::AxisResizeInfo{topMode, top}, Ctrl::AxisResizeInfo{leftMode, left},
            Ctrl::AxisResizeInfo{bottomMode, bottom}, Ctrl::AxisResizeInfo{rightMode, right}};
}

} // namespace VCtrl::InspectorAnchors
