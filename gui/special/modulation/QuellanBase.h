#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"
#include "gui/core/CtrlEvent.h"
#include "gui/special/LinearDrag.h"

namespace VFoundation {
class SerializationNode;
}

namespace VCtrl {

class Ctrl;
class VMouseCursor;

// The mix-in of the modulation controls (CtrlQuellanKnob, CtrlQuellanSlider): they edit a value
// and the far end of a modulation range that starts at it (the depth end; depth = depth end -
// value) at once, and show where the modulation currently is. It holds that state, the drag
// modes and the per-mode cursors; a control derives from a Ctrl class first and from this second.
//
// Parameter ids travel as the int value of the controls' events: kValueParameter (666),
// kDepthParameter (667, the depth) and kBothParameter (668, the plain drag that moves both).
class QuellanBase {
public:
    enum eParameter : int {
        kValueParameter = 666,
        kDepthParameter = 667,
        kBothParameter = 668,
    };
    enum eDragMode : int {
        kDragNone = 0,
        kDragValue = 1,
        kDragDepthEnd = 2,
        kDragBoth = 3,
    };
    // The cursor list's entries: the value's, the depth end's, both together.
    enum eCursor : int {
        kPrimaryCursor = 0,
        kSecondaryCursor = 1,
        kBothCursor = 2,
        kCursorCount = 3,
    };
    // The width of the hold of the detent rule, on each side.
    static constexpr float kDetent = 0.05f;

    QuellanBase() = default;
    virtual ~QuellanBase();
    QuellanBase(const QuellanBase&) = delete;
    QuellanBase& operator=(const QuellanBase&) = delete;

    virtual void SetParameterValue(int parameter, float value) = 0;
    virtual float GetParameterValue(int parameter) = 0;
    // 0 off, 1 on; a mode equal to the stored one changes nothing, another calls
    // ModulationModeChanged.
    virtual void SetModulationMode(int mode);
    // Clamped to 0..1; a change below 1e-6 is ignored. Draws nothing by itself.
    virtual void SetModulationPosition(float position);
    virtual void ModulationModeChanged() = 0;

    // The range to draw, each end clamped to 0..1: the value, the depth end and the depth end
    // mirrored through the value. False when all three lie within 1e-6 of each other.
    bool GetModulationRange(float& value, float& end, float& mirror) const;

    // The new position of a part dragged from saved by delta while other stays: where it meets
    // other it holds there for 0.1 of pointer travel, then follows 0.1 behind the pointer.
    static float ApplyDetent(float saved, float other, float delta);

    // The cursor of a drag mode: none and value the primary one, the depth end the secondary,
    // both the both-cursor while modulation is on (the primary otherwise).
    void SetCursorForDragMode(int mode);
    // Shows the entry when the list holds one and it is set.
    void ApplyCursor(int index);
    // Sets an entry, filling an empty list with three empty entries first.
    void SetCursor(VMouseCursor* cursor, int index);
    const std::vector<VFoundation::VObjectRef<VMouseCursor>>& GetCursors() const { return m_cursors; }
    // "cursorPrimary", "cursorSecondary", "cursorBoth" as registered cursor names; a name that
    // names no registered cursor is ignored on load.
    void SerializeCursors(VFoundation::SerializationNode* node, int direction);

    int GetDragMode() const { return m_dragMode; }
    int GetModulationMode() const { return m_modulationMode; }
    float GetModulationPosition() const { return m_modulationPosition; }
    float GetDepthEnd() const { return m_depthEnd; }

protected:
    // Anchors the drag at point with the modifiers and saves the current value and depth end.
    void SaveAnchor(const TPoint<int>& point, int modifiers);
    // Anchors again (SaveAnchor) when the modifiers differ from the anchor's.
    void FollowModifiers(const TPoint<int>& point, int modifiers);
    // The parameter id of a drag mode; 0 for none.
    static int ParameterOfMode(int mode);
    // Sends an event of type from source carrying the parameter id of the drag mode as its int
    // value; nothing for kDragNone.
    static void RaiseParameterEvent(Ctrl& source, CtrlEvent::eEventID type, int dragMode);
    // What SetParameterValue stores: the value (which moves the modulation position too) or the
    // depth; kBothParameter stores nothing. Each is made finite first (NaN as 0, the infinities
    // as 0 and 1). True when the part moved by at least 1e-6.
    bool StoreParameter(int parameter, float value);
    // What GetParameterValue answers: the depth (signed, unclamped) for kDepthParameter, else the
    // value clamped to 0..1.
    float ReadParameter(int parameter) const;
    // The depth end moves by as much as the value did since valueBefore, without a clamp, so the
    // depth survives the ends of the range.
    void MoveDepthEndWithValue(float valueBefore);
    // SetModulationPosition's store, answering whether the position changed (by 1e-6 or more).
    bool StorePosition(float position);
    // The range as the cache keys name it: "<value>_<end>_<mirror>_ui" in hundredths; has is
    // GetModulationRange's answer.
    VFoundation::SString RangeKey(bool& has) const;

    int m_dragMode = kDragNone;
    uint8_t m_modulationMode = 0;
    float m_savedValue = 0.0f;
    float m_savedDepthEnd = 0.0f;
    float m_value = 0.0f;
    float m_depthEnd = 0.0f;
    float m_modulationPosition = 0.0f;
    LinearDrag m_drag;
    std::vector<VFoundation::VObjectRef<VMouseCursor>> m_cursors;

private:
    // Saves the value and the depth end the drag starts from.
    void SaveValues();
};

} // namespace VCtrl
