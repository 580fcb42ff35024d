#pragma once

#include <utility>

#include "gui/controls/menus/CtrlOptionMenuItem.h"

namespace VCtrl {

// An option-menu row with a check mark in place of the image; the image column is always
// 20 x 20, checked or not, so that the texts of a menu line up.
class CtrlOptionMenuCheckItem : public CtrlOptionMenuItem {
    V_DECLARE_CLASS(CtrlOptionMenuCheckItem)

    explicit CtrlOptionMenuCheckItem(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlOptionMenuItem(std::move(style), ThisClassOr(cls))
    {}

    virtual void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }

    TSize<int> GetIconSize() override { return TSize<int>(20, 20); }
    // The check mark, when checked; never an image.
    void DrawIcon(GraphicsContext& gc) override;

private:
    bool m_checked = false;
};

} // namespace VCtrl
