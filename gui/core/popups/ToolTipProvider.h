#pragma once

#include "foundation/core/VObject.h"
#include "foundation/text/VString.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class Ctrl;

// What a tooltip is asked for: the control under the pointer, the event that prompted the
// question (eMouseMove, eMouseLButtonDown, eMouseLButtonDblClick, eMouseEnter, eMouseWheel),
// the pointer in the control's coordinates and the key flags of the event.
class CToolTipProviderRequest {
public:
    CToolTipProviderRequest(Ctrl* control, const TPoint<int>& point, int modifiers, int eventType);
    virtual ~CToolTipProviderRequest();

    Ctrl* GetControl() const { return m_control.Get(); }
    int GetModifiers() const { return m_modifiers; }
    const TPoint<int>& GetPoint() const { return m_point; }
    int GetEventType() const { return m_eventType; }

private:
    VFoundation::VObjectRef<Ctrl> m_control;
    int m_modifiers;
    TPoint<int> m_point;
    int m_eventType;
};

// Placement codes of a tooltip around its owner (0 above, going clockwise to 7; 8 beside).
inline constexpr unsigned kToolTipBelowCentred = 4;

// A control's source of tooltip texts; pages and dialogs implement it for their controls.
class ICtrlToolTipProvider {
public:
    // Fills text (empty: no tooltip) and, optionally, the rectangle to place the tooltip at.
    virtual void GetToolTipText(const CToolTipProviderRequest* request, VFoundation::VString& text,
                                TRect<int>& anchor) = 0;
    virtual unsigned GetToolTipPosition() { return kToolTipBelowCentred; }

protected:
    ~ICtrlToolTipProvider() = default;
};

} // namespace VCtrl
