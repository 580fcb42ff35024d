/*
 * Turns pointer input on a menu row into reports to its delegate, and draws the row in the columns
 * that the menu's layout hands back. The three size methods give the layout its measurements, and
 * SetColumnSizes then fixes the rectangles that drawing uses. Hovering and highlighting are
 * separate states: mouse events set the first, while the second changes through SetHighlighted. A
 * click ends in ItemChosen, and the row's action runs only when Choose is called.
 */
#include "gui/controls/menus/CtrlOptionMenuItem.h"

#include <algorithm>

#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/menus/IOptionMenuItemDelegate.h"
#include "gui/core/CtrlEvent.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/MeasureText.h"

namespace VCtrl {

using VFoundation::SString;

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuItem, CtrlPanel)

namespace {

constexpr int kMinimumTextHeight = 20;
constexpr int kTextPadding = 10;
constexpr int kArrowColumn = 20;
constexpr int kColumnStart = 2;
constexpr float kDisabledImageOpacity = 0.6f;
constexpr int kDisabledArrowAlpha = 128;

} // namespace

CtrlOptionMenuItem::CtrlOptionMenuItem(VObjectRef<CtrlStyle> style, VClass* cls)
    : CtrlPanel(std::move(style), ThisClassOr(cls))
{
    m_hoverTimer.Start();
}

CtrlOptionMenuItem::~CtrlOptionMenuItem() { m_subMenu = nullptr; }

VObjectRef<CtrlStyle> CtrlOptionMenuItem::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

void CtrlOptionMenuItem::Init(bool enabled, const SString& text, Action action, VObjectRef<VImage> image)
{
    // SetEnabled, SetText and SetIcon are virtual, so a subclass's rules hold here too: a divider
    // stays disabled even when enabled is true.
    SetEnabled(enabled);
    SetText(text);
    m_action = std::move(action);
    SetIcon(std::move(image));
}

// --- Input ---

bool CtrlOptionMenuItem::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    if (IsEnabled()) {
        m_pressed = true;
        CaptureMouse();
    }
    return true;
}

bool CtrlOptionMenuItem::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    if (!IsEnabled())
        return true;
    ReleaseMouse();
    // The capture can deliver a release from outside the row, which must not choose it. The far
    // edges are excluded: in a row 100 wide, x = 99 counts and x = 100 does not.
    const bool inside = point.x >= 0 && point.x < GetWidth() && point.y >= 0 && point.y < GetHeight();
    if (m_delegate && m_pressed && inside) {
        m_pressed = false;
        m_delegate->ItemChosen(this);
    }
    return true;
}

bool CtrlOptionMenuItem::OnMouseMove(const TPoint<int>& point, int modifiers) { return true; }

bool CtrlOptionMenuItem::OnMouseEnter()
{
    if (!IsEnabled())
        return true;
    m_hovered = true;
    // A row with a submenu leaves the report to OnMenuTimer, once the delay is over; without one
    // it is made at once.
    if (m_subMenu) {
        m_hoverTimer.Start();
    } else {
        m_hoverTimer.Stop();
        if (m_delegate)
            m_delegate->ItemHighlighted(this);
    }
    return true;
}

bool CtrlOptionMenuItem::OnMouseLeave()
{
    // The delegate is not told, so a highlight stays until SetHighlighted changes it.
    m_hovered = false;
    m_hoverTimer.Stop();
    return true;
}

void CtrlOptionMenuItem::SetEnabled(bool enabled)
{
    CtrlPanel::SetEnabled(enabled);
    Invalidate();
}

void CtrlOptionMenuItem::OnMenuTimer()
{
    if (!m_delegate || !m_hovered || !m_hoverTimer.IsRunning())
        return;
    if (!m_subMenu && !m_delegate->HasSubMenuItems())
        return;
    if (m_hoverTimer.GetElapsedSeconds() < kHoverDelaySeconds)
        return;
    // Stopping first gives one report per stay: with ticks at 0.03, 0.06 and 0.09 s, the second
    // reports and the third returns at the IsRunning test.
    m_hoverTimer.Stop();
    m_delegate->ItemHighlighted(this);
}

// --- Row operations ---

void CtrlOptionMenuItem::Choose()
{
    if (!m_action)
        return;
    const CtrlEvent event(this, CtrlEvent::eMenuItemChosen, TPoint<int>(0, 0), 0, 0);
    m_action(event);
}

void CtrlOptionMenuItem::SetText(const SString& text)
{
    m_text = text;
    Invalidate();
}

TSize<int> CtrlOptionMenuItem::GetIconSize()
{
    return m_image ? TSize<int>(m_image->GetWidth() + 2, m_image->GetHeight() + 2) : TSize<int>();
}

// Needs a delegate, which GetTextSize checks for before calling. The local reference holds the
// font while its raw pointer is in use.
TSize<int> CtrlOptionMenuItem::MeasureWithDelegateFont(const SString& text) const
{
    VObjectRef<VFont> font = m_delegate->GetItemFont();
    return m_measurer ? m_measurer(text, font.Get()) : MeasureText(text, font.Get());
}

TSize<int> CtrlOptionMenuItem::GetTextSize()
{
    if (m_text.IsEmpty() || !m_delegate)
        return TSize<int>();
    // A text measured as 50 x 14 becomes 60 x 20.
    const TSize<int> measured = MeasureWithDelegateFont(m_text);
    return TSize<int>(measured.w + kTextPadding, std::max(measured.h, kMinimumTextHeight));
}

TSize<int> CtrlOptionMenuItem::GetArrowSize()
{
    return m_subMenu ? TSize<int>(kArrowColumn, kArrowColumn) : TSize<int>();
}

void CtrlOptionMenuItem::SetColumnSizes(const TSize<int>& image, const TSize<int>& text, const TSize<int>& arrow)
{
    m_imageSize = image;
    m_textSize = text;
    m_arrowSize = arrow;
    // For widths of 20, 100 and 20 the columns start at x = 2, 22 and 122.
    m_imageColumn = TRect<int>(kColumnStart, 0, image.w, image.h);
    m_textColumn = TRect<int>(kColumnStart + image.w, 0, text.w, text.h);
    m_arrowColumn = TRect<int>(kColumnStart + image.w + text.w, 0, arrow.w, arrow.h);
}

void CtrlOptionMenuItem::SetSubMenu(VObjectRef<CtrlOptionMenu> submenu) { m_subMenu = std::move(submenu); }

// --- Drawing ---

void CtrlOptionMenuItem::Draw(GraphicsContext& gc)
{
    if (!m_delegate)
        return;
    // The highlight goes first because the rest is painted over it. DrawHighlight, DrawText and
    // DrawSubMenuArrow use the delegate unchecked and rely on the test above.
    DrawHighlight(gc);
    DrawIcon(gc);
    DrawText(gc);
    DrawSubMenuArrow(gc);
}

void CtrlOptionMenuItem::DrawHighlight(GraphicsContext& gc)
{
    if (!m_highlighted)
        return;
    const SColour colour = m_delegate->GetItemHighlightColour();
    const float w = static_cast<float>(GetWidth());
    const float h = static_cast<float>(GetHeight());
    const TRect<float> rect(0.0f, 0.0f, w, h);
    // The gradient starts two row heights above the row, so only its last third shows: for a
    // height of 20 it runs from -40 to 20, and the top edge is already two thirds of the way to
    // the full colour.
    gc.FillLinearGradient(rect, TPoint<float>(w / 2, -2 * h), TPoint<float>(w / 2, h), colour.Lighter(0.5f), colour);
    gc.StrokeRect(rect, colour, GraphicsContext::kDashSolid, 1.0f);
}

void CtrlOptionMenuItem::DrawIcon(GraphicsContext& gc)
{
    if (!m_image)
        return;
    const int iw = m_image->GetWidth();
    const int ih = m_image->GetHeight();
    const int x = m_text.IsEmpty() ? kColumnStart : m_imageColumn.w / 2 - iw / 2;
    const int y = m_imageColumn.h / 2 - ih / 2;
    gc.DrawImage(m_image.Get(), x, y, iw, ih, 0, 0, iw, ih, IsEnabled() ? 1.0f : kDisabledImageOpacity);
}

void CtrlOptionMenuItem::DrawText(GraphicsContext& gc)
{
    if (m_text.IsEmpty())
        return;
    TRect<float> box(static_cast<float>(m_textColumn.x + 2), static_cast<float>(m_textColumn.y),
                     static_cast<float>(m_textColumn.w - 2), static_cast<float>(m_textColumn.h));
    box.AlignToHalfPixels();
    gc.DrawText(box, m_text, m_delegate->GetItemTextColour(m_highlighted, IsEnabled()), m_delegate->GetItemFont(), 0,
                1);
}

void CtrlOptionMenuItem::DrawSubMenuArrow(GraphicsContext& gc)
{
    if (!m_subMenu)
        return;
    SColour colour;
    if (m_highlighted) {
        colour = m_delegate->GetItemTextColour(true, IsEnabled());
    } else {
        colour = m_delegate->GetItemBorderColour();
        if (!IsEnabled())
            colour.SetAlpha(kDisabledArrowAlpha);
    }
    const float ax = static_cast<float>(m_arrowColumn.x);
    const float ay = static_cast<float>(m_arrowColumn.y);
    const float aw = static_cast<float>(m_arrowColumn.w);
    const float ah = static_cast<float>(m_arrowColumn.h);
    // In a 20 x 20 column the corners are (4, 4), (12, 10) and (4, 16) from its left edge. The tip
    // leaves out ay, which SetColumnSizes keeps at 0.
    const PointList triangle = {TPoint<float>(ax + 4, ay + 4), TPoint<float>(ax + aw - 8, ah / 2),
                                TPoint<float>(ax + 4, ay + ah - 4)};
    gc.FillPolygon(triangle, colour);
}

} // namespace VCtrl
