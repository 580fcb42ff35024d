#pragma once

#include "foundation/text/VString.h"
#include "gui/core/CtrlEvent.h"
#include "gui/graphics/Geometry.h"

namespace VCtrl {

class Ctrl;
class CtrlRoot;
class CtrlStyle;
class ICtrlListener;

// The window back end's native edit fields, one plain and one password field per root, each
// owned by the root's popup edit box. The field is an opaque handle; the back end implements
// the calls and registers them at start-up. Every call accepts a null field and then does
// nothing (IsHidden answers false). Main thread only.
class INativeEditBoxes {
public:
    virtual ~INativeEditBoxes() = default;
    // A new hidden field over root's view at rect (root coordinates) whose events come from
    // popupBox; null when none can be made.
    virtual void* Create(CtrlRoot* root, const TRect<int>& rect, CtrlStyle* style, Ctrl* popupBox, bool password) = 0;
    // Takes the field out of its view and frees it.
    virtual void Destroy(void* field) = 0;
    // Places, styles and fills the field, shows it with the keyboard focus and all of its text
    // selected; listener hears the edit's events after the popup box's handlers.
    virtual void Show(void* field, const TRect<int>& rect, CtrlStyle* style, const VFoundation::VString& text,
                      ICtrlListener* listener, bool password) = 0;
    // Hides the field and gives the keyboard focus back to the root's view.
    virtual void Hide(void* field) = 0;
    virtual bool IsHidden(void* field) const = 0;
    // Moves the field while it edits.
    virtual void SetRect(void* field, const TRect<int>& rect) = 0;
};

// Registers the back end's fields (borrowed; null unregisters them).
void SetNativeEditBoxes(INativeEditBoxes* boxes);
INativeEditBoxes* GetNativeEditBoxes();

// How a field reports: an event with popupBox as source, type, point (0, 0), modifiers and
// intValue, the field's text as its value, delivered to the popup box's handler for exactly
// that type and then to listener (when given). Not through the popup box's listener list.
void SendNativeEditEvent(Ctrl* popupBox, ICtrlListener* listener, CtrlEvent::eEventID type,
                         const VFoundation::VString& text, int modifiers, int intValue);

} // namespace VCtrl
