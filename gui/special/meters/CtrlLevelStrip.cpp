#include "gui/special/meters/CtrlLevelStrip.h"

#include "gui/graphics/VColour.h"
#include "gui/special/meters/CtrlLevelStripStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlLevelStrip, Ctrl)

VObjectRef<CtrlStyle> CtrlLevelStrip::MakeDefaultStyle()
{
    VObjectRef<CtrlLevelStripStyle> style = CtrlLevelStripStyle::Create();
    style->SetInt(CtrlLevelStripStyle::kIntInnerInset, 2);
    style->SetColour(CtrlLevelStripStyle::kColPeak, VColour::Green());
    style->SetColour(CtrlLevelStripStyle::kColClip, VColour::Red());
    style->SetColour(CtrlLevelStripStyle::kColMinDB, VColour::Green());
    style->SetColour(CtrlLevelStripStyle::kColMidDB, VColour::Yellow());
    style->SetColour(CtrlLevelStripStyle::kColMaxDB, VColour::Red());
    style->SetBool(CtrlLevelStripStyle::kOptDrawInsetMarkings, false);
    return style;
}

} // namespace VCtrl
