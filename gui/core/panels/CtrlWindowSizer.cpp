#include "gui/core/panels/CtrlWindowSizer.h"

#include <cmath>

#include "foundation/values/SValue.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/StandardCursors.h"
#include "gui/core/backend/PointerState.h"
#include "gui/graphics/GeometryObjects.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlWindowSizer, Ctrl)

bool CtrlWindowSizer::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    CaptureMouse();
    ShowStandardCursor(kDiagonalResizeCursor);
    m_pressPoint = GetPointerScreenPosition();
    RaiseEvent(CtrlEvent::eMouseLButtonDown);
    return false;
}

bool CtrlWindowSizer::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    ReleaseMouse();
    RaiseEvent(CtrlEvent::eMouseLButtonUp);
    return false;
}

bool CtrlWindowSizer::OnMouseEnter()
{
    ShowStandardCursor(kDiagonalResizeCursor);
    return Ctrl::OnMouseEnter();
}

bool CtrlWindowSizer::OnMouseLeave()
{
    // While dragging the pointer runs ahead of the window: the resize cursor stays.
    if (!HasMouseCapture())
        ShowStandardCursor(kArrowCursor);
    return Ctrl::OnMouseLeave();
}

bool CtrlWindowSizer::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    if (!HasMouseCapture())
        return Ctrl::OnMouseMove(point, modifiers);
    Drag(modifiers);
    return false;
}

// The window size the drag asks for, in view points: the root's size at the window's scale plus
// the pointer's way since the last step. An axis that would fall below the minimum keeps its
// size and its press coordinate, so the pointer has to come back past the limit first.
void CtrlWindowSizer::Drag(int modifiers)
{
    ShowStandardCursor(kDiagonalResizeCursor);
    const TPoint<int> pointer = GetPointerScreenPosition();
    CtrlRoot* root = GetRoot();
    if (!root) {
        m_pressPoint = pointer;
        return;
    }
    const float scale = root->GetScalingFactor();
    const float width = static_cast<float>(root->GetWidth()) * scale;
    const float height = static_cast<float>(root->GetHeight()) * scale;
    float newWidth = width + static_cast<float>(pointer.x - m_pressPoint.x);
    float newHeight = height + static_cast<float>(pointer.y - m_pressPoint.y);
    bool widthRefused = false;
    bool heightRefused = false;
    if (m_minimumSize.w >= 1 && m_minimumSize.h >= 1) {
        if (newWidth < static_cast<float>(m_minimumSize.w) * scale) {
            newWidth = width;
            widthRefused = true;
        }
        if (newHeight < static_cast<float>(m_minimumSize.h) * scale) {
            newHeight = height;
            heightRefused = true;
        }
    }
    VFoundation::SValue size;
    size.SetObject(new VSize(static_cast<int>(newWidth), static_cast<int>(newHeight)));
    RaiseEventWithValue(CtrlEvent::eAction, size, modifiers);
    if (!widthRefused)
        m_pressPoint.x = pointer.x;
    if (!heightRefused)
        m_pressPoint.y = pointer.y;
}

void CtrlWindowSizer::Draw(GraphicsContext& gc)
{
    if (!m_drawGrip)
        return;
    const int w = GetWidth();
    const int h = GetHeight();
    ClipRectContext clip(&gc, TRect<int>(0, 0, w - 1, h - 1));
    const SColour colour = SColour(VColour::LightGrey()).Darker(0.4f);
    gc.DrawLine(TPoint<int>(w, 0), TPoint<int>(0, h), colour, GraphicsContext::kDashSolid, 1.0f);
    gc.DrawLine(TPoint<int>(w, h / 2 - 3), TPoint<int>(w / 2 - 3, h), colour, GraphicsContext::kDashSolid, 1.0f);
    gc.DrawLine(TPoint<int>(w, h / 2 + 1), TPoint<int>(w / 2 + 1, h), colour, GraphicsContext::kDashSolid, 1.0f);
}

} // namespace VCtrl
