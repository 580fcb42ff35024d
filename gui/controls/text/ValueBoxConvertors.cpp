#include "gui/controls/text/ValueBoxConvertors.h"

#include <algorithm>
#include <locale>
#include <sstream>

#include "gui/graphics/NumberText.h"

namespace VCtrl {

using VFoundation::SString;
using VFoundation::VString;

float ParseClampedValue(const SString& text, float min, float max)
{
    // Clamped as a double: a typed number beyond every float must not become one on the way.
    const double value = ReadTypedNumber(text.c_str());
    return static_cast<float>(std::max(std::min(value, double{max}), double{min}));
}

int RoundHalfAwayFromZero(float value) { return static_cast<int>(value >= 0.0f ? value + 0.5f : value - 0.5f); }

CtrlValueBoxFloatConvertor& CtrlValueBoxFloatConvertor::Shared()
{
    static CtrlValueBoxFloatConvertor shared(2);
    return shared;
}

VString CtrlValueBoxFloatConvertor::ValueToText(CtrlValueBox*, float, float, float value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(m_digits + 1);
    out << value;
    return VString(out.str().c_str());
}

float CtrlValueBoxFloatConvertor::TextToValue(CtrlValueBox*, const VString& text, float min, float max)
{
    return ParseClampedValue(text, min, max);
}

CtrlValueBoxIntConvertor& CtrlValueBoxIntConvertor::Shared()
{
    static CtrlValueBoxIntConvertor shared;
    return shared;
}

VString CtrlValueBoxIntConvertor::ValueToText(CtrlValueBox*, float, float, float value)
{
    return VString(SString().Format("%d", RoundHalfAwayFromZero(value)));
}

float CtrlValueBoxIntConvertor::TextToValue(CtrlValueBox*, const VString& text, float min, float max)
{
    return ParseClampedValue(text, min, max);
}

} // namespace VCtrl
