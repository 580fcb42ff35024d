#include "gui/core/renderers/IconButtonRenderer.h"

#include "gui/core/renderers/IconButtonRendererStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(IconButtonRenderer, GraphicsRenderer)

VObjectRef<CtrlStyle> IconButtonRenderer::CreateDefaultStyle()
{
    return VObjectRef<CtrlStyle>(new IconButtonRendererStyle());
}

} // namespace VCtrl
