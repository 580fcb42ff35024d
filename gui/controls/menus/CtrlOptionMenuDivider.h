#pragma once

#include <utility>

#include "gui/controls/menus/CtrlOptionMenuItem.h"

namespace VCtrl {

// The line between groups of option-menu rows: a row that is always disabled, so it can be
// neither highlighted nor chosen.
class CtrlOptionMenuDivider : public CtrlOptionMenuItem {
    V_DECLARE_CLASS(CtrlOptionMenuDivider)

    explicit CtrlOptionMenuDivider(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlOptionMenuItem(std::move(style), ThisClassOr(cls))
    {
        CtrlOptionMenuItem::SetEnabled(false);
    }

    // Stays disabled whatever it is asked.
    void SetEnabled(bool enabled) override { CtrlOptionMenuItem::SetEnabled(false); }
    // 0 x 10: the menu's minimum row height makes it 20 high.
    TSize<int> GetTextSize() override { return TSize<int>(0, 10); }
    // A one-pixel line across the middle.
    void Draw(GraphicsContext& gc) override;
};

} // namespace VCtrl
