/*
 * Draws a panel through its own Draw and then a row of dots on top. The longer side decides which
 * way the row runs, and a square bar counts as vertical.
 */
#include "gui/core/renderers/SplitterPanelRenderer.h"

#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/styles/StyleAttributeTable.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/drawing/GraphicsContext.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(SplitterPanelRenderer, GraphicsRenderer)

namespace {
constexpr int kDotCount = 7;
constexpr int kDotSize = 4;
constexpr int kDotStep = 6;
// Half the row's length: six steps of 6 plus one dot of 4 make 40. Change it together with the
// three constants above, or the row is no longer centred.
constexpr int kGripHalfLength = 20;
} // namespace

void SplitterPanelRenderer::Render(GraphicsContext& gc, Ctrl* ctrl)
{
    if (!ctrl)
        return;
    ctrl->Draw(gc);
    const SColour grip = ctrl->GetStyleColour(CtrlStyle::kColAltBorder, StandardColourValue(&VColour::White));
    const int w = ctrl->GetWidth();
    const int h = ctrl->GetHeight();
    const bool across = w > h; // a horizontal bar: the dots run along x
    if ((across ? h : w) < kDotSize)
        return;
    // A bar of 200 x 10 starts its dots at x = 80, y = 3, and the last one ends at x = 120.
    int x = across ? w / 2 - kGripHalfLength : w / 2 - kDotSize / 2;
    int y = across ? h / 2 - kDotSize / 2 : h / 2 - kGripHalfLength;
    for (int i = 0; i < kDotCount; ++i) {
        gc.FillEllipse(x, y, kDotSize, kDotSize, grip);
        (across ? x : y) += kDotStep;
    }
}

bool SplitterPanelRenderer::CanRender(VClass* cls) { return VClass::IsKindOf(cls, CtrlPanel::GetStaticClass()); }

} // namespace VCtrl
