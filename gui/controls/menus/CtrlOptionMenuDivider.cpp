/*
 * Replaces the row's whole drawing with one horizontal line in the delegate's divider colour, at
 * half the height, and draws nothing while no delegate is set.
 */
#include "gui/controls/menus/CtrlOptionMenuDivider.h"

#include "gui/controls/menus/IOptionMenuItemDelegate.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlOptionMenuDivider, CtrlOptionMenuItem)

void CtrlOptionMenuDivider::Draw(GraphicsContext& gc)
{
    if (!GetDelegate())
        return;
    const int middle = GetHeight() / 2;
    gc.DrawLine(TPoint<int>(2, middle), TPoint<int>(GetWidth() - 4, middle), GetDelegate()->GetItemDividerColour(),
                GraphicsContext::kDashSolid, 1.0f);
}

} // namespace VCtrl
