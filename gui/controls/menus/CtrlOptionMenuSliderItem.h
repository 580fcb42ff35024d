#pragma once

#include <utility>

#include "gui/controls/menus/CtrlOptionMenuItem.h"

namespace VCtrl {

class CtrlLabel;

// An option-menu row that holds a slider with a label above it in its text column. The row is
// never chosen and draws only its two controls; the pointer over either keeps the row hovered.
// The slider is made by class name ("CtrlSlider", from the specialised controls); a plain
// control stands in for it in programs that do not link them.
class CtrlOptionMenuSliderItem : public CtrlOptionMenuItem {
    V_DECLARE_CLASS(CtrlOptionMenuSliderItem)

    explicit CtrlOptionMenuSliderItem(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);

    // Plain control behaviour: the events are raised and not handled, so the slider gets them.
    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    // Only the children.
    void Draw(GraphicsContext& gc) override;
    void Choose() override {}
    TSize<int> GetIconSize() override { return TSize<int>(0, 20); }
    TSize<int> GetTextSize() override { return m_controlSize; }
    TSize<int> GetArrowSize() override { return TSize<int>(0, 20); }
    // The label over the upper half of the text column and the slider under it; the slider
    // alone over the whole column when the label is disabled.
    void SetColumnSizes(const TSize<int>& image, const TSize<int>& text, const TSize<int>& arrow) override;

    Ctrl* GetSlider() const { return m_slider.Get(); }
    CtrlLabel* GetLabel() const { return m_label.Get(); }

private:
    void ConstructControls();

    VObjectRef<Ctrl> m_slider;
    VObjectRef<CtrlLabel> m_label;
    TSize<int> m_controlSize;
};

} // namespace VCtrl
