#include "gui/controls/text/ValueBoxConvertors.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace VCtrl {

using VFoundation::SString;
using VFoundation::VString;

float ParseClampedValue(const SString& text, float min, float max)
{
    // Read as every number of ours is written, in the C locale: under a locale with a decimal
    // comma atof would stop at the point of "1.5".
    double read = 0.0;
    float value = text.TryToDouble(read) ? static_cast<float>(read) : 0.0f;
    if (!std::isfinite(value))
        value = 0.0f;
    return std::max(std::min(value, max), min);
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
