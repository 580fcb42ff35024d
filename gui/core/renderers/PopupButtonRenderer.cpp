/*
 * Paints a drop-down button from the control's ordinary style attributes, with no style class of
 * its own. Render has the control draw its background first, then splits the area into text and
 * arrow parts and paints caption, triangle and separator over it. The caption comes through
 * GetButtonText, so it is empty while no reader is registered.
 */
#include "gui/core/renderers/PopupButtonRenderer.h"

#include "gui/core/Ctrl.h"
#include "gui/core/renderers/ButtonAccess.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/text/VFont.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(PopupButtonRenderer, GraphicsRenderer)

void PopupButtonRenderer::Render(GraphicsContext& gc, Ctrl* ctrl)
{
    if (!ctrl)
        return;
    const SColour border =
        ctrl->GetStyleColour(CtrlStyle::kColBorder, StandardColourValue(&VColour::StandardControlBorder));
    const SColour text = ctrl->GetStyleColour(CtrlStyle::kColText, StandardColourValue(&VColour::StandardControlText));
    const float borderWidth = ctrl->GetBorderWidth();
    const TRect<float> area = ctrl->GetLocalRectF(Ctrl::kPixelAlign);

    ctrl->DrawBackground(gc, CtrlStyle::kColFill, CtrlStyle::kColBorder, Ctrl::kNoShadow);

    // The arrow box is a square at the right end; the text gets the rest.
    TRect<float> arrowBox(area.w - area.h, area.y, area.h, area.h);
    // The text starts 2 units in and ends where the arrow box begins. An area of 100 x 20 at 0, 0
    // puts the arrow box at x = 80 and gives the text x = 2 and width 78.
    const TRect<float> textBox(area.x + 2, area.y, area.w - area.h - area.x - 2, area.h);

    const VFoundation::SString caption = ctrl->ShortenText(GetButtonText(*ctrl), gc, textBox.w);
    gc.DrawText(textBox, caption, text, ctrl->GetStyleFont(CtrlStyle::kFont),
                static_cast<uint8_t>(ctrl->GetTextHorizontalAlign(1)),
                static_cast<uint8_t>(ctrl->GetTextVerticalAlign(1)));

    // The triangle takes 0.4 of the box each way and is centred in it: a 20 x 20 box at 80, 0
    // gives (86, 6), (94, 6) and (90, 14).
    const float t = 0.4f * arrowBox.w;
    const float a = 0.4f * arrowBox.h;
    const float x = arrowBox.x + arrowBox.w / 2 - t / 2;
    const float y = arrowBox.y + arrowBox.h / 2 - a / 2;
    gc.FillPolygon(PointList{{x, y}, {x + t, y}, {x + t / 2, y + a}}, text);

    // Alignment changes the box itself, so it comes after the triangle has been placed from the
    // unaligned one; only the separator uses the aligned position.
    arrowBox.AlignToHalfPixels();
    gc.DrawLine(TPoint<float>(arrowBox.x, arrowBox.y), TPoint<float>(arrowBox.x, arrowBox.y + arrowBox.h), border,
                GraphicsContext::kDashSolid, borderWidth);
}

bool PopupButtonRenderer::CanRender(VClass* cls) { return IsButtonClass(cls); }

} // namespace VCtrl
