/*
 * Draws the arrows of both step buttons with one helper; the two renderers differ only in the
 * angle they pass. The helper builds a full-size triangle, turns and shrinks it with a transform,
 * and fills the result. Only the arrow is painted: neither renderer draws a background or border.
 */
#include "gui/core/renderers/StepButtonRenderers.h"

#include <algorithm>

#include "gui/core/Ctrl.h"
#include "gui/core/renderers/ButtonAccess.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(IncButtonRenderer, GraphicsRenderer)
V_IMPLEMENT_CREATABLE_CLASS(DecButtonRenderer, GraphicsRenderer)

namespace {

constexpr float kPi = 3.1415927f;

// Fills the step triangle: drawn pointing down over the whole smaller side, then turned by
// turnRadians and halved about the control's centre.
void FillStepArrow(GraphicsContext& gc, Ctrl& ctrl, float turnRadians)
{
    const bool pressed = ctrl.GetBoolValue();
    const SColour colour =
        pressed ? ctrl.GetStyleColour(CtrlStyle::kColAltText, StandardColourValue(&VColour::StandardControlHighlight))
                : ctrl.GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    const int w = ctrl.GetWidth();
    const int h = ctrl.GetHeight();
    // The smaller side keeps the triangle inside the control. At 40 x 20 the side is 20, left is
    // 10 and top is 0, so the corners are (10, 0), (30, 0) and (20, 20).
    const int side = std::min(w, h);
    const float left = static_cast<float>(w / 2 - side / 2);
    const float top = static_cast<float>(h / 2 - side / 2);
    const float s = static_cast<float>(side);

    AutoGraphicsContextPath triangle(&gc);
    if (auto path = triangle.GetPath().lock()) {
        path->MoveTo(TPoint<float>(left, top));
        path->LineTo(TPoint<float>(left + s, top));
        path->LineTo(TPoint<float>(left + 0.5f * s, top + s));
        path->CloseSubpath();
    }
    // Turning and scaling share this centre, so the arrow stays in the middle. For the 40 x 20
    // control it is (20, 10): halving gives (15, 5), (25, 5) and (20, 15), and a half turn then
    // puts the tip at (20, 5).
    const TPoint<float> centre(static_cast<float>(w / 2), static_cast<float>(h / 2));
    GraphicsTransform transform;
    if (turnRadians != 0.0f)
        transform.AddRotation(centre, turnRadians);
    transform.AddScale(TPoint<float>(0.5f, 0.5f), centre);
    // The transform is applied to a second path made from the first, and that one is filled; the
    // context's own transform is left alone.
    AutoGraphicsContextPath placed(&gc, triangle, transform);
    gc.FillPath(placed.GetPath(), colour);
}

} // namespace

void IncButtonRenderer::Render(GraphicsContext& gc, Ctrl* ctrl)
{
    if (ctrl)
        FillStepArrow(gc, *ctrl, 0.0f);
}

bool IncButtonRenderer::CanRender(VClass* cls) { return IsButtonClass(cls); }

void DecButtonRenderer::Render(GraphicsContext& gc, Ctrl* ctrl)
{
    // Half a turn makes the downward triangle point up.
    if (ctrl)
        FillStepArrow(gc, *ctrl, kPi);
}

bool DecButtonRenderer::CanRender(VClass* cls) { return IsButtonClass(cls); }

} // namespace VCtrl
