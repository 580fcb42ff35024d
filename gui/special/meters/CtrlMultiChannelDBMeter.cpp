#include "gui/special/meters/CtrlMultiChannelDBMeter.h"

#include "gui/graphics/VColour.h"
#include "gui/graphics/text/VFont.h"
#include "gui/special/meters/CtrlMultiChannelDBMeterStyle.h"

namespace VCtrl {

V_IMPLEMENT_CREATABLE_CLASS(CtrlMultiChannelDBMeter, Ctrl)

VObjectRef<CtrlStyle> CtrlMultiChannelDBMeter::MakeDefaultStyle()
{
    VObjectRef<CtrlMultiChannelDBMeterStyle> style = CtrlMultiChannelDBMeterStyle::Create();
    style->SetInt(CtrlMultiChannelDBMeterStyle::kIntMarkingSize, 12);
    style->SetInt(CtrlMultiChannelDBMeterStyle::kIntClipDimension, 10);
    style->SetColour(CtrlMultiChannelDBMeterStyle::kColPeak, VColour::Green());
    style->SetColour(CtrlMultiChannelDBMeterStyle::kColClip, VColour::Red());
    style->SetColour(CtrlMultiChannelDBMeterStyle::kColMinDB, VColour::Green());
    style->SetColour(CtrlMultiChannelDBMeterStyle::kColMidDB, VColour::Yellow());
    style->SetColour(CtrlMultiChannelDBMeterStyle::kColMaxDB, VColour::Orange());
    style->SetColour(CtrlMultiChannelDBMeterStyle::kColMarkingText, VColour::StandardControlBorder());
    style->SetColour(CtrlMultiChannelDBMeterStyle::kColMarkingLines, VColour::StandardControlBorder().WithAlpha(0.25f));
    style->SetFont(CtrlStyle::kFont, VFont::MakeFont("Tahoma", 8));
    return style;
}

} // namespace VCtrl
