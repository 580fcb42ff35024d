#include "gui/special/LinearDrag.h"

#include "gui/core/KeyFlags.h"
#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

namespace {

// The common style's drag scalars as the application style has them, for a control without one.
constexpr float kDefaultMacroScalar = 200.0f;
constexpr float kDefaultMicroScaler = 2000.0f;
// A slider's fine drag takes a tenth of the macro scalar.
constexpr float kFineDragShare = 0.1f;

} // namespace

float LinearDrag::SliderFineFactor(const CtrlStyle* style, int modifiers)
{
    if (!IsShiftAlone(modifiers))
        return 1.0f;
    return (style ? style->GetReal(CtrlStyle::kRealMacroValueScalar) : kDefaultMacroScalar) * kFineDragShare;
}

float LinearDrag::KnobDivisor(const CtrlStyle* style, int modifiers)
{
    if (IsShiftAlone(modifiers))
        return style ? style->GetReal(CtrlStyle::kRealMicroValueScaler) : kDefaultMicroScaler;
    return style ? style->GetReal(CtrlStyle::kRealMacroValueScalar) : kDefaultMacroScalar;
}

void LinearDrag::Anchor(const TPoint<int>& point, int modifiers)
{
    m_anchor = point;
    m_modifiers = modifiers;
}

bool LinearDrag::FollowModifiers(const TPoint<int>& point, int modifiers)
{
    if (modifiers == m_modifiers)
        return false;
    Anchor(point, modifiers);
    return true;
}

std::optional<float> LinearDrag::Change(const TPoint<int>& point, eAxis axis, float factor, float travel) const
{
    if (factor == 0.0f || !(travel > 0.0f))
        return std::nullopt;
    // Screen y grows downwards; the value grows upwards.
    const float distance =
        axis == kVertical ? -static_cast<float>(point.y - m_anchor.y) : static_cast<float>(point.x - m_anchor.x);
    return distance / factor / travel;
}

} // namespace VCtrl
