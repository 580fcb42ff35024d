#include "gui/core/renderers/CheckBoxButtonRenderer.h"

#include "gui/core/renderers/CheckBoxButtonRendererStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CheckBoxButtonRenderer, GraphicsRenderer)

VObjectRef<CtrlStyle> CheckBoxButtonRenderer::CreateDefaultStyle()
{
    return VObjectRef<CtrlStyle>(new CheckBoxButtonRendererStyle());
}

} // namespace VCtrl
