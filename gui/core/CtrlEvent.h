#pragma once

#include <cstdint>

#include "foundation/values/SValue.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class Ctrl;
class ICtrlListener;

// What happened to a control: made on the stack by whoever raises it and delivered, by const
// reference, to the control's handler for exactly its type and then to its listeners.
class CtrlEvent {
public:
    // One bit per kind of event, so that listener masks can select several.
    enum eEventID : uint32_t {
        eMouseMove = 0x1,
        eMouseLButtonDown = 0x2,
        eMouseLButtonUp = 0x4,
        eMouseLButtonDblClick = 0x8,
        eMouseRButtonDown = 0x10,
        eMouseRButtonUp = 0x20,
        eMouseEnter = 0x80,
        eMouseLeave = 0x100,
        eMouseWheel = 0x200,
        eFocusGained = 0x400,
        eFocusLost = 0x800,
        eTabKey = 0x4000,
        eKeyDown = 0x8000,
        eKeyUp = 0x10000,
        eCharacter = 0x20000,
        eDragDrop = 0x40000,
        eDragEnter = 0x80000,
        eDragLeave = 0x100000,
        eDragOver = 0x200000,
        eDragFinished = 0x400000,
        eResized = 0x800000,
        eModifiersChanged = 0x2000000,
        eMenuItemChosen = 0x4000000,
        eAction = 0x8000000,
        eLiveResize = 0x10000000,
    };

    // Two bits between eFocusLost and eTabKey that no event uses; the default mask has always
    // carried them.
    static constexpr unsigned kUnusedDefaultBits = 0x3000;
    // The mask a listener gets when it is attached without one of its own: the action, the
    // focus and the tab-key events (and the two unused bits).
    static constexpr unsigned kDefaultListenerMask = eAction | eFocusGained | eFocusLost | eTabKey | kUnusedDefaultBits;
    static_assert(kDefaultListenerMask == 0x8007C00, "listeners attached without a mask have always had this one");
    // The ten lowest bits: every mouse event type.
    static constexpr uint64_t kMouseEventBits = 0x3FF;

    CtrlEvent(Ctrl* source, eEventID type, const TPoint<int>& point = TPoint<int>(), int modifiers = 0,
              int intValue = 0, ICtrlListener* target = nullptr);
    CtrlEvent(const CtrlEvent& other) = default;
    CtrlEvent& operator=(const CtrlEvent& other) = default;
    virtual ~CtrlEvent() = default;

    int GetType() const { return static_cast<int>(m_type); }
    Ctrl* GetSource() const { return m_source; }
    // A composite control passes on an event of one of its parts as its own.
    void SetSource(Ctrl* source) { m_source = source; }
    const TPoint<int>& GetPoint() const { return m_point; }
    void SetPoint(const TPoint<int>& point) { m_point = point; }
    int GetModifiers() const { return m_modifiers; }
    int GetIntValue() const { return m_intValue; }
    ICtrlListener* GetTarget() const { return m_target; }

    VFoundation::SValue& GetValue() { return m_value; }
    const VFoundation::SValue& GetValue() const { return m_value; }
    void SetValue(const VFoundation::SValue& value) { m_value = value; }
    VFoundation::SValue& GetSecondValue() { return m_secondValue; }
    const VFoundation::SValue& GetSecondValue() const { return m_secondValue; }

    // Direct delivery to the listener the raiser named; nothing without one.
    void SendToListener() const;

    static unsigned GetDefaultListenerMask() { return kDefaultListenerMask; }
    static uint64_t AddMouseEventBits(uint64_t mask) { return mask | kMouseEventBits; }

private:
    eEventID m_type;
    int m_intValue;
    int m_modifiers;
    TPoint<int> m_point;
    VFoundation::SValue m_value;
    VFoundation::SValue m_secondValue;
    Ctrl* m_source;
    ICtrlListener* m_target;
};

} // namespace VCtrl
