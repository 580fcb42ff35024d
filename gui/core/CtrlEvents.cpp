// Ctrl: handlers, listeners and their delivery; the default input and drag-and-drop handlers;
// the capture and focus requests that a control passes to its root.

#include <algorithm>

#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/StandardCursors.h"

namespace VCtrl {

using VFoundation::SValue;

// --- Handlers and listeners ---

void Ctrl::SetEventHandler(CtrlEvent::eEventID type, EventHandler handler)
{
    // An empty handler removes the entry instead of being stored, so SendEvent can call whatever
    // it finds in the map without testing it.
    if (handler)
        m_handlers[type] = std::move(handler);
    else
        m_handlers.erase(type);
}

Ctrl::EventHandler Ctrl::GetEventHandler(CtrlEvent::eEventID type) const
{
    auto entry = m_handlers.find(type);
    return entry != m_handlers.end() ? entry->second : EventHandler();
}

// Keeps one entry per listener, so the same listener is never called twice for an event. A null
// listener returns before the clear, so SetListener(nullptr) leaves the list as it was.
void Ctrl::AttachListener(ICtrlListener* listener, uint64_t mask, bool alone)
{
    if (!listener)
        return;
    bool attached = false;
    for (CtrlListener& entry : m_listeners) {
        if (entry.listener == listener) {
            // Attaching again only widens the mask: 0x400 followed by 0x800 gives 0xC00. To narrow
            // it, the listener has to be removed and attached anew. This path returns before the
            // clear below, so alone takes effect only for a listener not yet in the list.
            entry.mask |= mask;
            attached = true;
        }
    }
    if (attached)
        return;
    if (alone)
        m_listeners.clear();
    m_listeners.push_back({listener, mask});
}

void Ctrl::AddListener(ICtrlListener* listener, unsigned mask) { AttachListener(listener, mask, false); }

void Ctrl::SetListener(ICtrlListener* listener, unsigned mask) { AttachListener(listener, mask, true); }

void Ctrl::RemoveListener(ICtrlListener* listener)
{
    auto entry = std::find_if(m_listeners.begin(), m_listeners.end(),
                              [listener](const CtrlListener& e) { return e.listener == listener; });
    if (listener && entry != m_listeners.end())
        m_listeners.erase(entry);
}

void Ctrl::ClearListenersAndHandlers()
{
    m_listeners.clear();
    m_handlers.clear();
}

void Ctrl::SendEvent(const CtrlEvent& event)
{
    // A handler or listener may drop the last reference to this control.
    KeepAlive hold(this);
    const auto type = static_cast<CtrlEvent::eEventID>(event.GetType());
    if (auto entry = m_handlers.find(type); entry != m_handlers.end()) {
        // A copy: the handler may replace or remove itself while it runs.
        const EventHandler handler = entry->second;
        handler(event);
    }
    // Listeners in the order they were attached, each offered the event once, while the list
    // may change under the walk: one removed by an earlier listener is not called, the one
    // after a listener that removed itself is not skipped, one appended is called as well.
    std::vector<ICtrlListener*> offered;
    size_t index = 0;
    while (index < m_listeners.size()) {
        // Copied because the listener may add or remove entries while it runs, which would leave a
        // reference into the vector dangling.
        const CtrlListener entry = m_listeners[index];
        if (std::find(offered.begin(), offered.end(), entry.listener) != offered.end()) {
            ++index;
            continue;
        }
        // Recorded before the mask is tested, so a listener whose mask did not match is not
        // offered this event again, even if its mask is widened during the walk.
        offered.push_back(entry.listener);
        // Event types are 32-bit values, so only the low half of the 64-bit mask takes part.
        if (static_cast<uint32_t>(entry.mask) & static_cast<uint32_t>(type))
            entry.listener->HandleControlEvent(event);
        // If the entry is no longer at its index, the walk restarts from 0 and the offered list
        // skips those already seen. With A, B, C attached and B removing A, index 1 now holds C;
        // after the restart B is skipped and C is called, where a plain increment would have
        // missed C.
        const bool unchanged = index < m_listeners.size() && m_listeners[index].listener == entry.listener;
        index = unchanged ? index + 1 : 0;
    }
}

void Ctrl::RaiseEvent(CtrlEvent::eEventID type) { SendEvent(CtrlEvent(this, type)); }

void Ctrl::RaiseEventAt(CtrlEvent::eEventID type, const TPoint<int>& point, int modifiers)
{
    SendEvent(CtrlEvent(this, type, point, modifiers));
}

// The constructor takes no SValue, so the value has to be set before the event is sent.
void Ctrl::RaiseEventWithValue(CtrlEvent::eEventID type, const SValue& value, int modifiers)
{
    CtrlEvent event(this, type, TPoint<int>(), modifiers);
    event.SetValue(value);
    SendEvent(event);
}

// --- Default input handlers ---

namespace {

SValue IntValue(int value)
{
    SValue result;
    result.SetInt(value);
    return result;
}

} // namespace

// The button handlers return false whatever a handler or listener did. They read no member after
// the event is sent, so SendEvent's own KeepAlive is enough for them.
bool Ctrl::OnMouseLButtonDown(const TPoint<int>& point, int modifiers)
{
    RaiseEventAt(CtrlEvent::eMouseLButtonDown, point, modifiers);
    return false;
}

bool Ctrl::OnMouseLButtonUp(const TPoint<int>& point, int modifiers)
{
    RaiseEventAt(CtrlEvent::eMouseLButtonUp, point, modifiers);
    return false;
}

bool Ctrl::OnMouseRButtonDown(const TPoint<int>& point, int modifiers)
{
    RaiseEventAt(CtrlEvent::eMouseRButtonDown, point, modifiers);
    return false;
}

bool Ctrl::OnMouseRButtonUp(const TPoint<int>& point, int modifiers)
{
    RaiseEventAt(CtrlEvent::eMouseRButtonUp, point, modifiers);
    return false;
}

bool Ctrl::OnMouseLButtonDblClick(const TPoint<int>& point, int modifiers)
{
    RaiseEventAt(CtrlEvent::eMouseLButtonDblClick, point, modifiers);
    return false;
}

bool Ctrl::OnMouseMove(const TPoint<int>& point, int modifiers)
{
    KeepAlive hold(this); // the flags are read after the handlers ran
    RaiseEventAt(CtrlEvent::eMouseMove, point, modifiers);
    // A handler that disabled or hid the control during the event turns the result to false.
    if (!m_enabled || !m_visible)
        return false;
    if (m_takesFocusOnClick)
        ForwardToParent(nullptr);
    return true;
}

// The result reflects the state after the handlers ran, as in OnMouseMove, hence the KeepAlive
// here too.
bool Ctrl::OnMouseEnter()
{
    KeepAlive hold(this);
    RaiseEvent(CtrlEvent::eMouseEnter);
    return m_enabled && m_visible;
}

bool Ctrl::OnMouseLeave()
{
    KeepAlive hold(this);
    RaiseEvent(CtrlEvent::eMouseLeave);
    return m_enabled && m_visible;
}

bool Ctrl::OnMouseWheel(const TPoint<int>& point, int modifiers, float delta)
{
    SValue value;
    // The delta travels as a float in GetValue(); GetIntValue() stays 0 for wheel events.
    value.SetFloat(delta);
    RaiseEventWithValue(CtrlEvent::eMouseWheel, value, modifiers); // the point is not passed on
    return false;
}

// Listeners find the key in GetValue(), not in GetIntValue(), which stays 0; OnKeyUp and
// OnCharacter do the same.
bool Ctrl::OnKeyDown(int key, int modifiers)
{
    RaiseEventWithValue(CtrlEvent::eKeyDown, IntValue(key), modifiers);
    return false;
}

bool Ctrl::OnKeyUp(int key, int modifiers)
{
    RaiseEventWithValue(CtrlEvent::eKeyUp, IntValue(key), modifiers);
    return false;
}

bool Ctrl::OnModifiersChanged(int modifiers)
{
    RaiseEventAt(CtrlEvent::eModifiersChanged, TPoint<int>(), modifiers);
    return false;
}

bool Ctrl::OnCharacter(int character)
{
    RaiseEventWithValue(CtrlEvent::eCharacter, IntValue(character), 0);
    return false;
}

// --- Capture and focus ---

void Ctrl::CaptureMouse()
{
    // Without a root the request is dropped and not remembered, so it has no effect if the control
    // is attached later.
    if (CtrlRoot* root = GetRoot())
        root->SetMouseCapture(this);
}

// Gives up the capture only if this control holds it, whereas ClearMouseCapture drops it whichever
// control has it.
void Ctrl::ReleaseMouse()
{
    if (HasMouseCapture())
        ClearMouseCapture();
}

void Ctrl::TakeFocus()
{
    if (CtrlRoot* root = GetRoot())
        root->SetFocus(this);
}

void Ctrl::ClearMouseCapture()
{
    if (CtrlRoot* root = GetRoot())
        root->SetMouseCapture(nullptr);
}

// Does not check the holder: the focus is cleared even when another control has it. Test HasFocus
// first where that matters.
void Ctrl::ClearFocus()
{
    if (CtrlRoot* root = GetRoot())
        root->SetFocus(nullptr);
}

bool Ctrl::HasMouseCapture()
{
    CtrlRoot* root = GetRoot();
    return root && root->GetMouseCapture() == this;
}

bool Ctrl::HasFocus()
{
    CtrlRoot* root = GetRoot();
    return root && root->GetFocus() == this;
}

// --- Drag and drop ---

VMouseCursor* Ctrl::GetCursor() { return GetStandardCursor(kOpenHandCursor); }

VMouseCursor* Ctrl::GetDragCursor(ICtrlDragSource* source, VObject* item) { return GetCursor(); }

bool Ctrl::BeginDrag(ICtrlDragSource* source, VObject* item)
{
    CtrlRoot* root = GetRoot();
    return root && root->BeginDrag(source, item);
}

// Returns whether the control takes drops at all, not what the handlers decided: with
// m_acceptsDrops off no event is sent, otherwise the result is true. The dragged items travel as
// the object in GetValue().
bool Ctrl::RaiseDragEvent(CtrlEvent::eEventID type, VObject* items, const TPoint<int>& point, int modifiers)
{
    if (!m_acceptsDrops)
        return false;
    CtrlEvent event(this, type, point, modifiers);
    event.GetValue().SetObject(items);
    SendEvent(event);
    return true;
}

// The drag source is not put into the event, here or in the other drag handlers; GetSource() gives
// the control under the drag.
bool Ctrl::OnDragEnter(ICtrlDragSource* source, VObject* items, const TPoint<int>& point, int modifiers)
{
    return RaiseDragEvent(CtrlEvent::eDragEnter, items, point, modifiers);
}

bool Ctrl::OnDragLeave(ICtrlDragSource* source, VObject* items)
{
    // A leave has no position, so the event carries a default point and no modifiers, which
    // listeners must not read as real input; OnDragFinished does the same.
    return RaiseDragEvent(CtrlEvent::eDragLeave, items, TPoint<int>(), 0);
}

bool Ctrl::OnDragOver(ICtrlDragSource* source, VObject* items, const TPoint<int>& point, int modifiers)
{
    return RaiseDragEvent(CtrlEvent::eDragOver, items, point, modifiers);
}

bool Ctrl::OnDragFinished(ICtrlDragSource* source, VObject* items)
{
    return RaiseDragEvent(CtrlEvent::eDragFinished, items, TPoint<int>(), 0);
}

bool Ctrl::OnDragDrop(const TPoint<int>& point, int modifiers, VObject* items, ICtrlDragSource* source)
{
    return RaiseDragEvent(CtrlEvent::eDragDrop, items, point, modifiers);
}

} // namespace VCtrl
