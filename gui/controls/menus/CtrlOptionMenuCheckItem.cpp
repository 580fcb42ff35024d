/*
 * Keeps a checked flag for a menu row and, when the row's inherited Draw reaches DrawIcon, paints
 * two strokes as a check mark where an image would go.
 */
#include "gui/controls/menus/CtrlOptionMenuCheckItem.h"

#include "gui/controls/menus/IOptionMenuItemDelegate.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuCheckItem, CtrlOptionMenuItem)

namespace {

constexpr int kMarkSize = 12;
constexpr float kMarkWidth = 3.0f;

} // namespace

void CtrlOptionMenuCheckItem::SetChecked(bool checked)
{
    m_checked = checked;
    Invalidate();
}

void CtrlOptionMenuCheckItem::DrawIcon(GraphicsContext& gc)
{
    if (!m_checked || !GetDelegate())
        return;
    // Centres the 12-pixel mark by the column's size: a 20 x 20 column gives x0 = y0 = 4, so the
    // first stroke runs from (5, 9) to (9, 14).
    const int x0 = (GetImageColumn().w - kMarkSize) / 2;
    const int y0 = (GetImageColumn().h - kMarkSize) / 2;
    const SColour colour = GetDelegate()->GetItemTextColour(IsHighlighted(), IsEnabled());
    auto point = [&](int dx, int dy) {
        return TPoint<float>(static_cast<float>(x0 + dx), static_cast<float>(y0 + dy));
    };
    gc.DrawLine(point(1, 5), point(5, 10), colour, GraphicsContext::kDashSolid, kMarkWidth);
    gc.DrawLine(point(4, 10), point(11, 1), colour, GraphicsContext::kDashSolid, kMarkWidth);
}

} // namespace VCtrl
