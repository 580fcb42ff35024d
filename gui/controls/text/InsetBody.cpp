/*
 * Paints an inset field in two layers: the control's own background without a drop shadow, then,
 * if the style has the option set, a vertical gradient built by an InnerShadowMap over the same
 * area. The corner flags and the radius decide whether that gradient fills a plain rectangle, a
 * rounded rectangle or a path.
 */
#include "gui/controls/text/InsetBody.h"

#include <cmath>

#include "gui/core/Ctrl.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"
#include "gui/graphics/drawing/ShadowMap.h"

namespace VCtrl {

namespace {

constexpr float kNoRounding = 1e-6f;

} // namespace

void DrawInsetBody(Ctrl& control, GraphicsContext& gc)
{
    control.DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, Ctrl::kNoShadow);
    const VObjectRef<CtrlStyle>& style = control.GetEffectiveStyle();
    if (!style || !style->GetBool(CtrlStyle::kOptDrawShadow))
        return;

    InnerShadowMap map;
    map.UpdateFromStyle(control.GetShadowAttributes());
    const TRect<int> local = control.GetLocalRect();
    map.UpdateGradientPoints(local);
    // Read only after the map has both the shadow attributes and the control's rectangle.
    const GradientStops& stops = map.GetGradientStops();
    const float radius = control.GetCornerRounding(0.0f);
    bool corners[4];
    control.GetRoundedCorners(corners);
    const bool anyCorner = corners[0] || corners[1] || corners[2] || corners[3];
    const bool allCorners = corners[0] && corners[1] && corners[2] && corners[3];

    // One flag is enough to leave this branch, but without a radius the flags change nothing, so
    // the whole-pixel rectangle will do.
    if (std::fabs(radius) < kNoRounding || !anyCorner) {
        const TPoint<int> top(local.x + local.w / 2, local.y);
        const TPoint<int> bottom(local.x + local.w / 2, local.y + local.h);
        gc.FillLinearGradient(local.x, local.y, local.w, local.h, top, bottom, stops);
        return;
    }
    const TRect<float> area = control.GetLocalRectF(Ctrl::kExact);
    const TPoint<float> top(area.x + area.w / 2, area.y);
    const TPoint<float> bottom(area.x + area.w / 2, area.y + area.h);
    if (allCorners) {
        gc.FillLinearGradient(area, top, bottom, stops, radius);
        return;
    }
    // Mixed corners, such as a field rounded only at the left, need an outline of their own.
    AutoGraphicsContextPath outline(&gc);
    if (auto path = outline.GetPath().lock())
        path->AddRoundedRectCornerFlags(area, corners, radius);
    gc.FillLinearGradient(outline.GetPath(), top, bottom, stops);
}

} // namespace VCtrl
