/*
 * Keeps the state behind a modulation control: a value, the end of its modulation range, the
 * current modulation position and the start of a drag. SaveAnchor and FollowModifiers record where
 * a drag starts, ApplyDetent turns a saved position and a delta into a new one, and StoreParameter
 * stores a result and tells whether it moved. The value and the depth end are stored unclamped and
 * clamped when they are read for drawing, so a range may run past either end without losing its
 * depth.
 */
#include "gui/special/modulation/QuellanBase.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/serialization/SerializationNode.h"
#include "foundation/text/SString.h"
#include "gui/core/Ctrl.h"
#include "gui/gtk/VMouseCursor.h"
#include "gui/special/ValueControlSupport.h"

namespace VCtrl {

using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

constexpr float kValueTolerance = 1e-6f;
const char* const kCursorAttributes[QuellanBase::kCursorCount] = {"cursorPrimary", "cursorSecondary", "cursorBoth"};

} // namespace

QuellanBase::~QuellanBase() = default;

void QuellanBase::SetModulationMode(int mode)
{
    // The mode is cut to eight bits before the comparison, so 256 counts as 0. It is stored before
    // the hook runs, so ModulationModeChanged sees the new mode.
    if (m_modulationMode == static_cast<uint8_t>(mode))
        return;
    m_modulationMode = static_cast<uint8_t>(mode);
    ModulationModeChanged();
}

void QuellanBase::SetModulationPosition(float position)
{
    position = Finite(position, 0.0f, 1.0f);
    if (std::fabs(m_modulationPosition - position) >= kValueTolerance)
        m_modulationPosition = Clamp01(position);
}

bool QuellanBase::GetModulationRange(float& value, float& end, float& mirror) const
{
    value = Clamp01(m_value);
    end = Clamp01(m_depthEnd);
    // The mirror is taken from the unclamped members: a value of 0.9 with a depth end of 1.2 gives
    // an end of 1.0 and a mirror of 0.6, not 0.8.
    mirror = Clamp01(2.0f * m_value - m_depthEnd);
    const bool allTogether = std::fabs(value - end) < kValueTolerance && std::fabs(value - mirror) < kValueTolerance &&
                             std::fabs(end - mirror) < kValueTolerance;
    return !allTogether;
}

// With saved 0.8 and other 0.5, a delta of -0.1 gives 0.7. Deltas from -0.3 to -0.4 all give 0.5,
// and -0.5 gives 0.4 although the pointer stands for 0.3. When saved equals other, only an upward
// drag meets the hold.
float QuellanBase::ApplyDetent(float saved, float other, float delta)
{
    const float moved = saved + delta;
    float t = saved > other ? moved + kDetent : moved - kDetent;
    if (t > other) {
        t -= kDetent;
        if (t < other)
            t = other;
    } else {
        t += kDetent;
        if (t > other)
            t = other;
    }
    return Clamp01(t);
}

void QuellanBase::SaveAnchor(const TPoint<int>& point, int modifiers)
{
    m_drag.Anchor(point, modifiers);
    SaveValues();
}

void QuellanBase::FollowModifiers(const TPoint<int>& point, int modifiers)
{
    // Saving again makes the next delta count from where the parts stand now, so a modifier change
    // during a drag causes no jump.
    if (m_drag.FollowModifiers(point, modifiers))
        SaveValues();
}

void QuellanBase::SaveValues()
{
    m_savedValue = m_value;
    m_savedDepthEnd = m_depthEnd;
}

int QuellanBase::ParameterOfMode(int mode)
{
    switch (mode) {
    case kDragValue: return kValueParameter;
    case kDragDepthEnd: return kDepthParameter;
    case kDragBoth: return kBothParameter;
    default: return 0;
    }
}

void QuellanBase::RaiseParameterEvent(Ctrl& source, CtrlEvent::eEventID type, int dragMode)
{
    const int parameter = ParameterOfMode(dragMode);
    if (parameter != 0)
        source.SendEvent(CtrlEvent(&source, type, TPoint<int>(), 0, parameter));
}

bool QuellanBase::StoreParameter(int parameter, float value)
{
    if (parameter == kBothParameter)
        return false;
    if (parameter == kDepthParameter) {
        const float before = m_depthEnd;
        // A sum beyond the float's limits is an infinity too.
        m_depthEnd = Finite(m_value + value, 0.0f, 1.0f);
        return std::fabs(m_depthEnd - before) >= kValueTolerance;
    }
    value = Finite(value, 0.0f, 1.0f);
    const float before = m_value;
    // The value is stored without a clamp; ReadParameter and GetModulationRange clamp it on the
    // way out. The depth end stays put here, and MoveDepthEndWithValue is the separate step that
    // carries it along.
    m_value = value;
    SetModulationPosition(value);
    return std::fabs(m_value - before) >= kValueTolerance;
}

float QuellanBase::ReadParameter(int parameter) const
{
    // Value and depth end far apart on either side of the range could differ by more than a
    // float holds.
    return parameter == kDepthParameter ? std::clamp(m_depthEnd - m_value, -FLT_MAX, FLT_MAX) : Clamp01(m_value);
}

void QuellanBase::MoveDepthEndWithValue(float valueBefore)
{
    m_depthEnd = Finite(m_depthEnd + (m_value - valueBefore), 0.0f, 1.0f);
}

bool QuellanBase::StorePosition(float position)
{
    position = Finite(position, 0.0f, 1.0f);
    if (std::fabs(position - m_modulationPosition) < kValueTolerance)
        return false;
    // The qualified call skips an override in the deriving control, so such an override can itself
    // call StorePosition without recursing.
    QuellanBase::SetModulationPosition(position);
    return true;
}

SString QuellanBase::RangeKey(bool& has) const
{
    float v, e, mirror;
    has = GetModulationRange(v, e, mirror);
    return VFoundation::FormatString("%d_%d_%d_ui", CacheKeyPercent(v), CacheKeyPercent(e), CacheKeyPercent(mirror));
}

// --- Cursors ---

void QuellanBase::SetCursorForDragMode(int mode)
{
    switch (mode) {
    case kDragNone:
    case kDragValue: ApplyCursor(kPrimaryCursor); break;
    case kDragDepthEnd: ApplyCursor(kSecondaryCursor); break;
    // The product picks the entry: 2 * 0 is the primary cursor and 2 * 1 the both-cursor.
    case kDragBoth: ApplyCursor(kBothCursor * m_modulationMode); break;
    default: break;
    }
}

void QuellanBase::ApplyCursor(int index)
{
    if (m_cursors.empty() || index < 0 || index >= static_cast<int>(m_cursors.size()))
        return;
    if (VMouseCursor* cursor = m_cursors[static_cast<size_t>(index)].Get())
        VMouseCursor::SetCurrent(cursor);
}

void QuellanBase::SetCursor(VMouseCursor* cursor, int index)
{
    if (index < 0 || index >= kCursorCount)
        return;
    if (m_cursors.empty())
        m_cursors.resize(kCursorCount);
    m_cursors[static_cast<size_t>(index)] = VFoundation::VObjectRef<VMouseCursor>(cursor);
}

void QuellanBase::SerializeCursors(SerializationNode* node, int direction)
{
    for (int i = 0; i < kCursorCount; ++i) {
        SString name;
        if (VFoundation::IsSaving(direction) && !m_cursors.empty() && m_cursors[static_cast<size_t>(i)])
            name = VMouseCursor::GetCursorName(m_cursors[static_cast<size_t>(i)].Get());
        node->SerializeAttribute(kCursorAttributes[i], name, direction, SString());
        // An empty name on load leaves the entry as it was, so it does not clear a cursor that was
        // set before.
        if (VFoundation::IsSaving(direction) || name.IsEmpty())
            continue;
        if (VMouseCursor* cursor = VMouseCursor::FindNamedCursor(name))
            SetCursor(cursor, i);
    }
}

} // namespace VCtrl
