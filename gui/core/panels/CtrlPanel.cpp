/*
 * Paints a container as a background layer with its children on top. Draw runs both layers through
 * the virtual DrawLayer, and GetCacheEntries describes the same two layers for cached drawing. The
 * background is either the flat one of the base class or a linear gradient, chosen on each paint
 * from the style then in force.
 */
#include "gui/core/panels/CtrlPanel.h"

#include <cmath>

#include "gui/core/panels/GradientPanelStyle.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/drawing/GraphicsScopes.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPanel, Ctrl)

namespace {

// Corner radii and border widths smaller than this count as zero.
constexpr float kTolerance = 1e-6f;

// A point of the style given in percent of the panel's size, or the fallback percentages when
// the style sets none; in the panel's coordinates.
TPoint<float> GradientPoint(const CtrlStyle& style, unsigned index, TPoint<int> fallback, const TSize<int>& size)
{
    // The percentages scale with the panel, so the gradient follows a resize: (50, 100) on a panel
    // 200 wide and 80 high gives the point (100, 80).
    const TPoint<int> percent = style.HasAttribute(index) ? style.GetPoint(index) : fallback;
    return TPoint<float>(static_cast<float>(percent.x) / 100.0f * static_cast<float>(size.w),
                         static_cast<float>(percent.y) / 100.0f * static_cast<float>(size.h));
}

} // namespace

VObjectRef<CtrlPanel> CtrlPanel::New() { return VObjectRef<CtrlPanel>(new CtrlPanel()); }

VObjectRef<CtrlStyle> CtrlPanel::MakeDefaultStyle()
{
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    style->SetBool(CtrlStyle::kOptDrawBorder, true);
    style->SetBool(CtrlStyle::kOptDrawShadow, false);
    return style;
}

void CtrlPanel::Draw(GraphicsContext& gc)
{
    DrawLayer(gc, 0);
    DrawLayer(gc, 1);
}

void CtrlPanel::DrawLayer(GraphicsContext& gc, int layer)
{
    if (layer == 0)
        DrawBackground(gc);
    else
        DrawChildren(gc);
}

void CtrlPanel::DrawBackground(GraphicsContext& gc)
{
    // Only a gradient style in force counts: a private copy made by a per-control setting is a
    // plain style, and the panel then paints flat.
    const VObjectRef<CtrlStyle>& style = GetEffectiveStyle();
    // One of the two points is enough; the missing one gets its default in DrawGradientBackground.
    // The null test comes first because the style is dereferenced here and again in the call
    // below.
    const bool gradient =
        style && style->IsKindOf(GradientPanelStyle::GetStaticClass()) &&
        (style->HasAttribute(GradientPanelStyle::kPntStart) || style->HasAttribute(GradientPanelStyle::kPntEnd));
    if (gradient)
        DrawGradientBackground(gc, *style);
    else
        DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, kNoShadow);
}

void CtrlPanel::DrawGradientBackground(GraphicsContext& gc, const CtrlStyle& style)
{
    const SColour from = GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground));
    // Both colours fall back to the same standard background, so a style that sets neither gives
    // an even fill.
    const SColour to = GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::StandardControlBackground));
    const SColour border = GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder));
    const float borderWidth = GetBorderWidth();
    // The border needs the option set and true in this very style, and a width that isn't
    // practically zero.
    const bool drawBorder = style.HasAttribute(CtrlStyle::kOptDrawBorder) && style.GetBool(CtrlStyle::kOptDrawBorder) &&
                            std::fabs(borderWidth) >= kTolerance;
    bool corners[4];
    GetRoundedCorners(corners);
    const float radius = GetCornerRounding(0.0f);
    // The corners pick one of three ways to draw: a plain rectangle, a rounded rectangle with a
    // single radius, or, when just some corners are rounded, a path.
    const bool allCorners = corners[0] && corners[1] && corners[2] && corners[3];
    const bool noCorners = !corners[0] && !corners[1] && !corners[2] && !corners[3];

    // By default the gradient runs from the top centre to the bottom centre.
    const TSize<int> size = GetSize();
    const TPoint<float> start = GradientPoint(style, GradientPanelStyle::kPntStart, TPoint<int>(50, 0), size);
    const TPoint<float> end = GradientPoint(style, GradientPanelStyle::kPntEnd, TPoint<int>(50, 100), size);
    // The same unaligned rectangle is filled in all three cases, so the gradient doesn't shift
    // with the corner setting.
    const TRect<float> area = GetLocalRectF(kExact);

    if (std::fabs(radius) < kTolerance || noCorners) {
        gc.FillLinearGradient(area, start, end, from, to);
        if (drawBorder)
            gc.StrokeRect(GetLocalRect(), border, GraphicsContext::kDashSolid, borderWidth);
    } else if (allCorners) {
        gc.FillLinearGradient(area, start, end, from, to, radius);
        if (drawBorder)
            gc.StrokeRoundedRect(area, border, GraphicsContext::kDashSolid, radius, borderWidth);
    } else {
        // One path serves the fill and the stroke, so the border follows the edge of the gradient
        // at each corner.
        AutoGraphicsContextPath outline(&gc);
        if (auto path = outline.GetPath().lock())
            path->AddRoundedRectCornerFlags(area, corners, radius);
        gc.FillLinearGradient(outline.GetPath(), start, end, from, to);
        if (drawBorder)
            gc.StrokePath(outline.GetPath(), border, GraphicsContext::kDashSolid, borderWidth);
    }
}

Ctrl::CacheEntries CtrlPanel::GetCacheEntries()
{
    if (GetDrawingCacheUID().IsEmpty())
        return {};
    const TRect<int> whole = GetLocalRect();
    // The order is the painting order and matches the layers: background first, children over it.
    return {{MakeDrawingCacheKey(), whole}, {VFoundation::SString(), whole}};
}

} // namespace VCtrl
