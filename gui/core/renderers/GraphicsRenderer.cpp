/*
 * Supplies the default way to paint a control, and the disabled look that derived renderers share.
 * RenderDisabled reads the mode from the style and calls the virtual Render, so a subclass's own
 * face is what gets faded or covered. Neither method keeps anything between calls, which lets one
 * shared instance serve many controls.
 */
#include "gui/core/renderers/GraphicsRenderer.h"

#include <cmath>

#include "gui/core/Ctrl.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(GraphicsRenderer, VObject)

namespace {

constexpr float kTolerance = 1e-6f;

// Covers the control's own shape — its rectangle, rounded rectangle or partly rounded
// rectangle — with colour.
void FillControlShape(GraphicsContext& gc, Ctrl& ctrl, const SColour& colour)
{
    bool corners[4];
    ctrl.GetRoundedCorners(corners);
    const float radius = ctrl.GetCornerRounding(0.0f);
    const bool anyCorner = corners[0] || corners[1] || corners[2] || corners[3];
    const bool allCorners = corners[0] && corners[1] && corners[2] && corners[3];
    // Only a mix of rounded and square corners needs a path. A radius of 8 with one flag set takes
    // the last branch, with all four set the middle one, and with none set a plain rectangle is
    // filled.
    if (std::fabs(radius) < kTolerance || !anyCorner) {
        gc.FillRect(ctrl.GetLocalRect(), colour);
    } else if (allCorners) {
        gc.FillRoundedRect(ctrl.GetLocalRectF(Ctrl::kExact), colour, radius);
    } else {
        AutoGraphicsContextPath shape(&gc);
        if (auto path = shape.GetPath().lock())
            path->AddRoundedRectCornerFlags(ctrl.GetLocalRectF(Ctrl::kExact), corners, radius);
        gc.FillPath(shape.GetPath(), colour);
    }
}

} // namespace

void GraphicsRenderer::Render(GraphicsContext& gc, Ctrl* ctrl)
{
    if (ctrl)
        ctrl->Draw(gc);
}

void GraphicsRenderer::RenderDisabled(GraphicsContext& gc, Ctrl* ctrl)
{
    if (!ctrl)
        return;
    const VObjectRef<CtrlStyle>& style = ctrl->GetEffectiveStyle();
    if (!style) {
        // Without a style there is no mode to read, so the control looks as it does when enabled.
        Render(gc, ctrl);
        return;
    }
    switch (style->GetEnum(CtrlStyle::kEnumDisabledDrawMode)) {
    case kAlphaOut: {
        // The layer lasts until the end of this block, so Render has to stay inside the braces to
        // be drawn at the reduced alpha.
        GraphicsLayerContext layer(&gc, style->GetReal(CtrlStyle::kRealDisabledAlpha));
        Render(gc, ctrl);
        break;
    }
    case kColourOverlay:
        Render(gc, ctrl);
        // Must follow Render, since it covers what is already painted; the fallback is white at
        // about half opacity (128 of 255).
        FillControlShape(gc, *ctrl, ctrl->GetStyleColour(CtrlStyle::kColDisabledOverlay, SColour(255, 255, 255, 128)));
        break;
    default: Render(gc, ctrl); break;
    }
}

bool GraphicsRenderer::CanRender(VClass* cls) { return VClass::IsKindOf(cls, Ctrl::GetStaticClass()); }

GraphicsRenderer* GraphicsRenderer::GetPlainRenderer()
{
    return static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(GetStaticClass()));
}

} // namespace VCtrl
