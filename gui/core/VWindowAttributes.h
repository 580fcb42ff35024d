#pragma once

#include <cstdint>

#include "foundation/text/VString.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

// What a window is created with; the window back end copies it into the window.
class VWindowAttributes {
public:
    // Native window style bits.
    static constexpr uint32_t kTitled = 1;
    static constexpr uint32_t kClosable = 2;
    static constexpr uint32_t kMiniaturisable = 4;
    static constexpr uint32_t kResizable = 8;

    VWindowAttributes() = default;
    VWindowAttributes(const VWindowAttributes& other) = default;
    VWindowAttributes& operator=(const VWindowAttributes& other) = default;
    virtual ~VWindowAttributes() = default;

    // Stores title, rectangle and minimum size and, for a kind from 0 to 4, its style mask:
    // 0 titled, closable, miniaturisable and resizable; 1 and 2 the same without resizing;
    // 3 and 4 borderless. Any other kind leaves the mask as it was; options stay.
    void Set(const VFoundation::SString& title, int windowKind, const TRect<int>& rect, const TSize<int>& minimumSize);

    VFoundation::VString m_title;
    double m_scale = 1.0;
    // The content rectangle on the screen.
    TRect<int> m_rect;
    // 2 asks for a plain content view without a control root.
    int32_t m_options = 0;
    // −1 in a part means no minimum in that direction.
    TSize<int> m_minimumSize;
    uint32_t m_styleMask = 0;
};

} // namespace VCtrl
