/*
 * Fills in the creation data of a window by plain assignment, turning the window kind into style
 * bits through a table.
 */
#include "gui/core/VWindowAttributes.h"

#include <array>

namespace VCtrl {

void VWindowAttributes::Set(const VFoundation::SString& title, int windowKind, const TRect<int>& rect,
                            const TSize<int>& minimumSize)
{
    static constexpr uint32_t kWindowed = kTitled | kClosable | kMiniaturisable;
    static constexpr std::array<uint32_t, 5> kStyleMasks = {kWindowed | kResizable, kWindowed, kWindowed, 0, 0};
    m_title = title;
    m_rect = rect;
    m_minimumSize = minimumSize;
    // The range test guards the table index: kind 1 gives 1 | 2 | 4 = 7.
    if (windowKind >= 0 && windowKind < static_cast<int>(kStyleMasks.size()))
        m_styleMask = kStyleMasks[static_cast<size_t>(windowKind)];
}

} // namespace VCtrl
