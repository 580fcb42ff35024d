#include "gui/special/plots/CtrlPlot.h"

#include "gui/graphics/VColour.h"
#include "gui/special/plots/CtrlPlotStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlPlot, CtrlPanel)

VObjectRef<CtrlStyle> CtrlPlot::MakeDefaultStyle()
{
    VObjectRef<CtrlPlotStyle> style = CtrlPlotStyle::Create();
    style->SetReal(CtrlPlotStyle::kRealLineWidth, 1.0f);
    style->SetColour(CtrlPlotStyle::kColLine, VColour::Red());
    style->SetInt(CtrlPlotStyle::kIntInset, 2);
    style->SetBool(CtrlPlotStyle::kOptShowXCursorPos, false);
    return style;
}

} // namespace VCtrl
