#pragma once

#include <functional>
#include <utility>

#include "foundation/text/SString.h"
#include "gui/controls/ControlStopwatch.h"
#include "gui/controls/TextMeasurer.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

class CtrlOptionMenu;
class IOptionMenuItemDelegate;

// One row of an option menu: a text with an optional image, an optional submenu and an action.
// The row measures its three columns (image, text, submenu arrow) for the menu's layout, draws
// its highlight, image, text and arrow, and reports hovering and choosing to its delegate, the
// menu, which also gives it its colours and font. A row with a submenu is highlighted (which
// opens the submenu) only after the pointer has rested on it for 0.05 s.
class CtrlOptionMenuItem : public CtrlPanel {
    V_DECLARE_CLASS(CtrlOptionMenuItem)

    using Action = std::function<void(const CtrlEvent&)>;

    // How long the pointer rests on a row with a submenu before the submenu opens.
    static constexpr double kHoverDelaySeconds = 0.05;

    explicit CtrlOptionMenuItem(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr);
    ~CtrlOptionMenuItem() override;

    // The class's default style: no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();

    // SetEnabled, SetText, the action, SetIcon.
    void Init(bool enabled, const VFoundation::SString& text, Action action, VObjectRef<VImage> image);
    void SetDelegate(IOptionMenuItemDelegate* delegate) { m_delegate = delegate; }
    IOptionMenuItemDelegate* GetDelegate() const { return m_delegate; }
    // How the text column is measured; MeasureText when empty.
    void SetTextMeasurer(TextMeasurer measurer) { m_measurer = std::move(measurer); }

    // --- Input ---
    bool OnMouseLButtonDown(const TPoint<int>& point, int modifiers) override;
    bool OnMouseLButtonUp(const TPoint<int>& point, int modifiers) override;
    bool OnMouseMove(const TPoint<int>& point, int modifiers) override;
    bool OnMouseEnter() override;
    bool OnMouseLeave() override;
    void SetEnabled(bool enabled) override;
    bool IsHovered() const { return m_hovered; }
    bool IsPressed() const { return m_pressed; }

    // --- Row operations ---
    // Runs the action with an eMenuItemChosen event from this row; nothing without one.
    virtual void Choose();
    virtual void SetText(const VFoundation::SString& text);
    virtual const VFoundation::SString& GetText() const { return m_text; }
    virtual void SetIcon(VObjectRef<VImage> image) { m_image = std::move(image); }
    // (image width + 2, image height + 2), or 0 x 0 without an image.
    virtual TSize<int> GetIconSize();
    // The text measured in the delegate's font, 10 wider and at least 20 high; 0 x 0 for an
    // empty text or without a delegate.
    virtual TSize<int> GetTextSize();
    // 20 x 20 with a submenu, else 0 x 0.
    virtual TSize<int> GetArrowSize();
    // The column sizes of the menu's layout; the columns follow each other from x = 2.
    virtual void SetColumnSizes(const TSize<int>& image, const TSize<int>& text, const TSize<int>& arrow);
    virtual void SetSubMenu(VObjectRef<CtrlOptionMenu> submenu);
    CtrlOptionMenu* GetSubMenu() const { return m_subMenu.Get(); }
    // The hover delay: the menu calls it on every timer tick.
    virtual void OnMenuTimer();
    void SetHighlighted(bool highlighted) { m_highlighted = highlighted; }
    bool IsHighlighted() const { return m_highlighted; }
    const TRect<int>& GetImageColumn() const { return m_imageColumn; }
    const TRect<int>& GetTextColumn() const { return m_textColumn; }
    const TRect<int>& GetArrowColumn() const { return m_arrowColumn; }

    // --- Drawing: highlight, image, text and arrow, nothing without a delegate ---
    void Draw(GraphicsContext& gc) override;
    virtual void DrawHighlight(GraphicsContext& gc);
    virtual void DrawIcon(GraphicsContext& gc);
    virtual void DrawText(GraphicsContext& gc);
    virtual void DrawSubMenuArrow(GraphicsContext& gc);

protected:
    TSize<int> MeasureWithDelegateFont(const VFoundation::SString& text) const;

private:
    IOptionMenuItemDelegate* m_delegate = nullptr;
    VFoundation::SString m_text;
    VObjectRef<VImage> m_image;
    VObjectRef<CtrlOptionMenu> m_subMenu;
    Action m_action;
    bool m_pressed = false;
    bool m_hovered = false;
    bool m_highlighted = false;
    ControlStopwatch m_hoverTimer;
    TSize<int> m_imageSize;
    TSize<int> m_textSize;
    TSize<int> m_arrowSize;
    TRect<int> m_imageColumn;
    TRect<int> m_textColumn;
    TRect<int> m_arrowColumn;
    TextMeasurer m_measurer;
};

} // namespace VCtrl
