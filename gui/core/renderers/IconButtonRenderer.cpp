/*
 * Draws a button in two steps: the control's own layer 0, then one icon chosen by the on state.
 * The icon comes from the effective style and is drawn at its own size, so nothing here scales it
 * to the button.
 */
#include "gui/core/renderers/IconButtonRenderer.h"

#include "gui/core/Ctrl.h"
#include "gui/core/renderers/ButtonAccess.h"
#include "gui/core/renderers/IconButtonRendererStyle.h"
#include "gui/graphics/drawing/GraphicsContext.h"
#include "gui/graphics/images/VImage.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(IconButtonRenderer, GraphicsRenderer)

namespace {

using Style = IconButtonRendererStyle;

// The int the style sets at index, or 0.
int OffsetOf(const CtrlStyle& style, unsigned index) { return style.HasAttribute(index) ? style.GetInt(index) : 0; }

} // namespace

void IconButtonRenderer::Render(GraphicsContext& gc, Ctrl* ctrl)
{
    if (!ctrl)
        return;
    // Drawn before the style is examined, so a button without a style or icon still shows its
    // background.
    ctrl->DrawLayer(gc, 0);
    const bool pressed = ctrl->GetBoolValue();
    const VObjectRef<CtrlStyle>& style = ctrl->GetEffectiveStyle();
    if (!style)
        return;
    // No fall-back to the other state's icon: a pressed button without one shows none.
    const unsigned iconIndex = pressed ? Style::kImgIconDown : Style::kImgIconUp;
    if (!style->HasAttribute(iconIndex))
        return;
    const VObjectRef<VImage> icon = style->GetImage(iconIndex);
    if (!icon)
        return;
    // Each half is an integer division made separately. A width of 101, an offset of 3 and an icon
    // 16 wide give 50 + 3 - 8 = 45.
    const int x = ctrl->GetWidth() / 2 + OffsetOf(*style, Style::kIntIconOffsetX) - icon->GetWidth() / 2;
    const int y = ctrl->GetHeight() / 2 + OffsetOf(*style, Style::kIntIconOffsetY) - icon->GetHeight() / 2;
    gc.DrawImage(icon.Get(), x, y);
}

bool IconButtonRenderer::CanRender(VClass* cls) { return IsButtonClass(cls); }

VObjectRef<CtrlStyle> IconButtonRenderer::CreateDefaultStyle() { return VObjectRef<CtrlStyle>(new Style()); }

} // namespace VCtrl
