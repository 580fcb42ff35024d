/*
 * Registers sliders, knobs, meters, plots and pickers with the framework through one function that
 * hands over two tables. The first pairs class names with class getters, the second pairs names
 * with factories for default styles. Both tables hold function addresses, so neither a class nor a
 * style is made while they are built. The style table is the shorter one, and its names repeat
 * names from the class table.
 */
#include "gui/special/SpecialisedControls.h"

#include "gui/core/VCtrlLibrary.h"
#include "gui/core/styles/ClassDefaultStyles.h"
#include "gui/special/knobs/CtrlKnob.h"
#include "gui/special/knobs/CtrlQuellanKnob.h"
#include "gui/special/meters/CtrlLevelStrip.h"
#include "gui/special/meters/CtrlLevelStripStyle.h"
#include "gui/special/meters/CtrlMeter.h"
#include "gui/special/meters/CtrlMultiChannelDBMeter.h"
#include "gui/special/meters/CtrlMultiChannelDBMeterStyle.h"
#include "gui/special/modulation/CtrlQuellanStyle.h"
#include "gui/special/pickers/CtrlColourOptionMenu.h"
#include "gui/special/pickers/CtrlColourPicker.h"
#include "gui/special/pickers/CtrlFontPicker.h"
#include "gui/special/plots/CtrlHistogram.h"
#include "gui/special/plots/CtrlPlot.h"
#include "gui/special/plots/CtrlPlotStyle.h"
#include "gui/special/plots/CtrlPolyPlot.h"
#include "gui/special/sliders/CtrlQuellanSlider.h"
#include "gui/special/sliders/CtrlSlider.h"
#include "gui/special/sliders/CtrlSplitFader.h"
#include "gui/special/sliders/CtrlTempoBox.h"

namespace VCtrl {

void RegisterSpecialisedControlClasses()
{
    // A new control needs a line here, with the name and the getter of the same class. Style
    // classes such as CtrlPlotStyle are listed too, as classes in their own right.
    static const NamedClassGetter kGetters[] = {
        {"CtrlKnob", &CtrlKnob::GetStaticClass},
        {"CtrlQuellanKnob", &CtrlQuellanKnob::GetStaticClass},
        {"CtrlQuellanStyle", &CtrlQuellanStyle::GetStaticClass},
        {"CtrlSlider", &CtrlSlider::GetStaticClass},
        {"CtrlQuellanSlider", &CtrlQuellanSlider::GetStaticClass},
        {"CtrlSplitFader", &CtrlSplitFader::GetStaticClass},
        {"CtrlTempoBox", &CtrlTempoBox::GetStaticClass},
        {"CtrlMeter", &CtrlMeter::GetStaticClass},
        {"CtrlLevelStrip", &CtrlLevelStrip::GetStaticClass},
        {"CtrlLevelStripStyle", &CtrlLevelStripStyle::GetStaticClass},
        {"CtrlMultiChannelDBMeter", &CtrlMultiChannelDBMeter::GetStaticClass},
        {"CtrlMultiChannelDBMeterStyle", &CtrlMultiChannelDBMeterStyle::GetStaticClass},
        {"CtrlPlot", &CtrlPlot::GetStaticClass},
        {"CtrlPlotStyle", &CtrlPlotStyle::GetStaticClass},
        {"CtrlPolyPlot", &CtrlPolyPlot::GetStaticClass},
        {"CtrlHistogram", &CtrlHistogram::GetStaticClass},
        {"CtrlColourPicker", &CtrlColourPicker::GetStaticClass},
        {"CtrlFontPicker", &CtrlFontPicker::GetStaticClass},
        {"CtrlColourOptionMenu", &CtrlColourOptionMenu::GetStaticClass},
    };
    RegisterClassGetters(kGetters);

    // CtrlMeter and CtrlHistogram, among others, have a class getter above but no line here.
    // CtrlQuellanKnob derives from CtrlKnob yet has its own line, because its MakeDefaultStyle
    // builds a CtrlQuellanStyle with further colours.
    static const NamedStyleFactory kDefaultStyles[] = {
        {"CtrlKnob", &CtrlKnob::MakeDefaultStyle},
        {"CtrlLevelStrip", &CtrlLevelStrip::MakeDefaultStyle},
        {"CtrlMultiChannelDBMeter", &CtrlMultiChannelDBMeter::MakeDefaultStyle},
        {"CtrlPlot", &CtrlPlot::MakeDefaultStyle},
        {"CtrlSlider", &CtrlSlider::MakeDefaultStyle},
        {"CtrlSplitFader", &CtrlSplitFader::MakeDefaultStyle},
        {"CtrlTempoBox", &CtrlTempoBox::MakeDefaultStyle},
        {"CtrlQuellanKnob", &CtrlQuellanKnob::MakeDefaultStyle},
        {"CtrlQuellanSlider", &CtrlQuellanSlider::MakeDefaultStyle},
    };
    RegisterClassDefaultStyleFactories(kDefaultStyles);
}

} // namespace VCtrl
