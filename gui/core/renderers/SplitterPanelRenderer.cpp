#include "gui/core/renderers/SplitterPanelRenderer.h"

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(SplitterPanelRenderer, GraphicsRenderer)

bool SplitterPanelRenderer::CanRender(VClass* cls) { return VClass::IsKindOf(cls, CtrlPanel::GetStaticClass()); }

} // namespace VCtrl
