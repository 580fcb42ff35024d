#include "gui/controls/text/ValueBoxConvertors.h"

#include <algorithm>
#include <climits>
#include <cmath>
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

int RoundHalfAwayFromZero(float value)
{
    // std::round is exact where value + 0.5f is not (0.49999997 would round up), and NaN or a
    // value beyond int is settled before the conversion, which would be undefined for them.
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(static_cast<double>(value));
    return static_cast<int>(std::clamp(rounded, double{INT_MIN}, double{INT_MAX}));
}

int ReadTypedInt(const SString& text, int min, int max)
{
    return std::clamp(RoundHalfAwayFromZero(ParseClampedValue(text, static_cast<float>(min), static_cast<float>(max))),
                      min, max);
}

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
