/*
 * Draws a button's whole face from its style, without calling the control's own Draw. Render reads
 * the on state first, picks fill and border colours from it, then paints fill, outline and tick in
 * that order, so each lies over the one before. With no style at all, the fallbacks passed to the
 * colour and real lookups still give a complete box.
 */
#include "gui/core/renderers/CheckBoxButtonRenderer.h"

#include "gui/core/Ctrl.h"
#include "gui/core/renderers/ButtonAccess.h"
#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CheckBoxButtonRenderer, GraphicsRenderer)

namespace {

using Style = CheckBoxButtonRendererStyle;

// The real the style answers at index (its own, inherited or the table default), or fallback
// without a style.
float RealOf(const VObjectRef<CtrlStyle>& style, unsigned index, float fallback)
{
    // The fallbacks passed in by Render equal the defaults in the style's attribute table, so a
    // missing style looks like an untouched one; keep the two in step.
    return style ? style->GetReal(index) : fallback;
}

} // namespace

void CheckBoxButtonRenderer::Render(GraphicsContext& gc, Ctrl* ctrl)
{
    if (!IsButton(ctrl))
        return;
    const bool checked = ctrl->GetBoolValue();
    const VObjectRef<CtrlStyle>& style = ctrl->GetEffectiveStyle();
    // The tick attributes are numbered on from CtrlStyle's, so in a style of another class the
    // same indexes could mean other attributes or none. Such a style stops the drawing before any
    // of them is read.
    if (style && !style->IsKindOf(Style::GetStaticClass()))
        return;

    const SColour standardBorder = StandardColourValue(&VColour::StandardControlBorder);
    // The on state reads the alternative colours and, when they are unset, falls back to a
    // transparent fill, not to the colour of the off state.
    const SColour fill =
        checked ? ctrl->GetStyleColour(CtrlStyle::kColAltFill, StandardColourValue(&VColour::Transparent))
                : ctrl->GetStyleColour(CtrlStyle::kColFill, StandardColourValue(&VColour::StandardControlBackground));
    const SColour border =
        ctrl->GetStyleColour(checked ? CtrlStyle::kColAltBorder : CtrlStyle::kColBorder, standardBorder);
    const SColour tick = ctrl->GetStyleColour(Style::kColTick, standardBorder);
    const float radius = ctrl->GetCornerRounding(-1.0f);
    const float borderWidth = ctrl->GetBorderWidth();
    const TRect<float> box = ctrl->GetLocalRectF(Ctrl::kPixelAlign);
    const float inset = RealOf(style, Style::kRealTickInset, 2.0f);
    const float lineWidth = RealOf(style, Style::kRealTickLineWidth, 2.0f);

    gc.FillRoundedRect(box, fill, radius);
    // Read as the table gives it: a style chain that leaves optDrawBorder unset draws the outline.
    if (!style || style->GetBool(CtrlStyle::kOptDrawBorder))
        gc.StrokeRoundedRect(box, border, GraphicsContext::kDashSolid, radius, borderWidth);
    if (!checked)
        return;
    const float x = box.x + inset;
    const float y = box.y + inset;
    const float w = box.w - 2 * inset;
    const float h = box.h - 2 * inset;
    // The three points are fractions of the inset box, the middle one pushed right and down by
    // half the line width. A 16 x 16 box at 0, 0 with inset 2 and line width 2 leaves 12 x 12 at
    // 2, 2, giving about (3.5, 9.2), (6.6, 12.6) and (12.8, 3.2).
    const PointList tickLine{{x + 0.125f * w, y + 0.6f * h},
                             {x + 0.3f * w + lineWidth / 2, y + 0.8f * h + lineWidth / 2},
                             {x + 0.9f * w, y + 0.1f * h}};
    gc.DrawPolyline(tickLine, tick, GraphicsContext::kDashSolid, lineWidth);
}

bool CheckBoxButtonRenderer::CanRender(VClass* cls) { return IsButtonClass(cls); }

VObjectRef<CtrlStyle> CheckBoxButtonRenderer::CreateDefaultStyle() { return VObjectRef<CtrlStyle>(new Style()); }

} // namespace VCtrl
