/*
 * Holds the registered edit field service and delivers a field's events. One event object goes to
 * the popup box's handler first and then to the listener.
 */
#include "gui/core/backend/NativeEditBox.h"

#include "gui/core/Ctrl.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/KeepAlive.h"

namespace VCtrl {

namespace {
INativeEditBoxes* g_editBoxes = nullptr;
} // namespace

void SetNativeEditBoxes(INativeEditBoxes* boxes) { g_editBoxes = boxes; }

INativeEditBoxes* GetNativeEditBoxes() { return g_editBoxes; }

void SendNativeEditEvent(Ctrl* popupBox, ICtrlListener* listener, CtrlEvent::eEventID type,
                         const VFoundation::VString& text, int modifiers, int intValue)
{
    CtrlEvent event(popupBox, type, TPoint<int>(), modifiers, intValue);
    event.GetValue().SetString(text);
    if (popupBox) {
        // A handler may end the edit and hand the box to another control.
        KeepAlive hold(popupBox);
        // The local handler stays valid during the call even if the box's handler is replaced
        // meanwhile.
        if (const Ctrl::EventHandler handler = popupBox->GetEventHandler(type))
            handler(event);
    }
    // Reached without a popup box too.
    if (listener)
        listener->HandleControlEvent(event);
}

} // namespace VCtrl
