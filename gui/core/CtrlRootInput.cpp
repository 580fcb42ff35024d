// CtrlRoot: input routing. Every handler turns the window point into a root point (minus the
// origin offset); every control is called with the point in its own coordinates. Unhandled
// button events climb from the control under the pointer to the parents, stopping below the
// root; what no control handles is raised on the root itself, so its handlers see clicks on
// empty space.

#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/StandardCursors.h"
#include "gui/core/backend/DragMapper.h"
#include "gui/core/popups/RootPopups.h"

#include <utility>

namespace VCtrl {

namespace {

using ButtonHandler = bool (Ctrl::*)(const TPoint<int>&, int);

// The handler of a button event type; null for other types.
ButtonHandler HandlerOf(CtrlEvent::eEventID type)
{
    switch (type) {
    case CtrlEvent::eMouseLButtonDown: return &Ctrl::OnMouseLButtonDown;
    case CtrlEvent::eMouseLButtonUp: return &Ctrl::OnMouseLButtonUp;
    case CtrlEvent::eMouseLButtonDblClick: return &Ctrl::OnMouseLButtonDblClick;
    case CtrlEvent::eMouseRButtonDown: return &Ctrl::OnMouseRButtonDown;
    case CtrlEvent::eMouseRButtonUp: return &Ctrl::OnMouseRButtonUp;
    default: return nullptr;
    }
}

// Whether a control, or one it lies in, acts once per click run.
bool ActsOncePerClickRun(const Ctrl* control)
{
    // The walk starts at the control itself and goes on to the topmost parent, so a plain label
    // inside such a control counts too. A null control skips the loop and answers false.
    for (; control; control = control->GetParent()) {
        if (control->HasOneActionPerClickRun())
            return true;
    }
    return false;
}

bool HasToolTipSource(const Ctrl& control)
{
    return control.GetToolTipProvider() != nullptr || static_cast<bool>(control.GetToolTipFunction());
}

} // namespace

// With an origin offset of (10, 20), the window point (110, 50) becomes the root point (100, 30).
TPoint<int> CtrlRoot::ToRootPoint(const TPoint<int>& windowPoint) const
{
    return TPoint<int>(windowPoint.x - m_originOffset.x, windowPoint.y - m_originOffset.y);
}

bool CtrlRoot::IsInside(const TPoint<int>& rootPoint) const { return GetRect().Contains(rootPoint); }

// Goes down one level per turn, keeping the point in the coordinates of the current control's
// parent. With the root at (0, 0), a panel at (10, 10) and a button at (5, 5) in it, the point
// (20, 20) finds the panel, is turned into (10, 10) and finds the button. The answer is never
// null: where no child qualifies it is the root itself.
Ctrl* CtrlRoot::FindControlAtPoint(const TPoint<int>& point, uint64_t eventMask)
{
    Ctrl* current = this;
    TPoint<int> local = point;
    while (current->GetChildCount() > 0) {
        local = TPoint<int>(local.x - current->GetX(), local.y - current->GetY());
        Ctrl* child = current->GetChildAtPoint(local);
        // A disabled child, or one whose mask lacks the event, ends the search at its parent. A
        // sibling lying beneath that child is not tried.
        if (!child || !child->IsEnabled() || !(child->GetMouseEventMask() & eventMask))
            break;
        current = child;
    }
    return current;
}

bool CtrlRoot::DispatchMouseButton(CtrlEvent::eEventID type, Ctrl* target, const TPoint<int>& rootPoint, int flags)
{
    // Recorded before the handlers run, so a button event that no control handles updates it too.
    // UpdateFocusToolTip reads it later.
    m_lastButtonPoint = rootPoint;
    const ButtonHandler handler = HandlerOf(type);
    // An event type without a handler skips the climb and goes straight to the root's own event.
    // The reference holds the control while its handler runs, since a handler may take the control
    // out of the tree.
    for (VObjectRef<Ctrl> control = target; handler && control && control != this; control = control->GetParent()) {
        const TPoint<int> local = control->RootToLocal(rootPoint);
        if (!(control.Get()->*handler)(local, flags))
            continue;
        // Focus goes to the control that handled the press, which may be a parent of the one under
        // the pointer. A press that nobody handles leaves the focus where it was, and releases
        // never move it.
        if (type == CtrlEvent::eMouseLButtonDown || type == CtrlEvent::eMouseLButtonDblClick) {
            SetFocus(control);
            UpdateToolTip(control, type, local, flags);
        } else if (type == CtrlEvent::eMouseRButtonDown) {
            SetFocus(control);
        }
        return true;
    }
    // The answer stays false whatever the root's handlers do with the event, so the caller still
    // learns that no control took it.
    RaiseEventAt(type, rootPoint, flags);
    return false;
}

// Decides whether a repeated press is swallowed. The first press of a run is let through and
// records its target; later presses are judged against that record. On a control that acts once,
// press 1 passes and press 2 is held back; on a plain control that stays under the pointer, both
// pass. The flag set here also makes OnMouseLButtonUp swallow the matching release.
bool CtrlRoot::HoldsBackPress(int pressInRun, Ctrl* target)
{
    if (pressInRun <= 1) {
        m_clickRunStart = target;
        m_clickRunActsOnce = ActsOncePerClickRun(target);
        m_holdingBackRelease = false;
        return false;
    }
    // The run has acted where it began on a control that acts once; a control of that kind that
    // the first press brought under the pointer is not the one the user clicked.
    m_holdingBackRelease = m_clickRunActsOnce || (target != m_clickRunStart.Get() && ActsOncePerClickRun(target));
    return m_holdingBackRelease;
}

bool CtrlRoot::OnMouseLButtonDown(const TPoint<int>& point, int flags) { return OnMouseLButtonDown(point, flags, 1); }

bool CtrlRoot::OnMouseLButtonDown(const TPoint<int>& point, int flags, int pressInRun)
{
    KeepAlive hold(this);
    // Kept in window coordinates and set before the checks below, so a press outside the root or
    // on a disabled root is recorded as well.
    m_lastLeftPressPoint = point;
    const TPoint<int> rootPoint = ToRootPoint(point);
    if (!IsInside(rootPoint) || !IsEnabled()) {
        // Called for its bookkeeping only. A first press out here starts a run without a control,
        // so a second press that lands on a control acting once is held back.
        HoldsBackPress(pressInRun, nullptr);
        return false;
    }
    VObjectRef<Ctrl> capture = GetForeignCapture();
    if (!capture) {
        Ctrl* target = FindControlAtPoint(rootPoint, CtrlEvent::eMouseLButtonDown);
        if (HoldsBackPress(pressInRun, target))
            return true;
        return DispatchMouseButton(CtrlEvent::eMouseLButtonDown, target, rootPoint, flags);
    }
    // Under capture: the capturing control or its child under the point, no bubbling, no focus.
    VObjectRef<Ctrl> target = capture->GetChildAtPoint(capture->RootToLocal(rootPoint));
    // The lookup above goes one level deep and, unlike FindControlAtPoint, tests neither the
    // enabled state nor the event mask. A point on none of the children goes to the capturing
    // control, even when it lies outside that control's rectangle.
    if (!target)
        target = capture;
    if (HoldsBackPress(pressInRun, target))
        return true;
    const TPoint<int> local = target->RootToLocal(rootPoint);
    const bool handled = target->OnMouseLButtonDown(local, flags);
    UpdateToolTip(target, CtrlEvent::eMouseLButtonDown, local, flags);
    return handled;
}

bool CtrlRoot::OnMouseLButtonUp(const TPoint<int>& point, int flags)
{
    KeepAlive hold(this);
    const TPoint<int> rootPoint = ToRootPoint(point);
    // The drag mapper hears of the release before the enabled check, so it is told even if the
    // root was disabled during a drag.
    if (m_dragMapper)
        m_dragMapper->OnMouseLButtonUp(rootPoint);
    if (!IsEnabled())
        return false;
    if (IToolTipControl* tooltip = GetToolTip())
        tooltip->ScheduleHide();
    // The end of a press held back acts on nothing either.
    if (std::exchange(m_holdingBackRelease, false))
        return true;
    // A release never ends the capture by itself: the capturing control releases it.
    if (VObjectRef<Ctrl> capture = GetForeignCapture())
        return capture->OnMouseLButtonUp(capture->RootToLocal(rootPoint), flags);
    // The target is looked up afresh at the release point and may differ from the control that was
    // pressed. A control that must receive its release wherever the pointer is has to hold the
    // capture.
    return DispatchMouseButton(CtrlEvent::eMouseLButtonUp, FindControlAtPoint(rootPoint, CtrlEvent::eMouseLButtonUp),
                               rootPoint, flags);
}

bool CtrlRoot::OnMouseRButtonDown(const TPoint<int>& point, int flags)
{
    KeepAlive hold(this);
    const TPoint<int> rootPoint = ToRootPoint(point);
    if (m_dragMapper)
        m_dragMapper->OnMouseRButtonDown(rootPoint);
    if (!IsEnabled())
        return false;
    // Unlike a left press, a right press under capture goes to the capturing control itself and
    // not to a child under the point. The focus stays unchanged on this path.
    if (VObjectRef<Ctrl> capture = GetForeignCapture())
        return capture->OnMouseRButtonDown(capture->RootToLocal(rootPoint), flags);
    return DispatchMouseButton(CtrlEvent::eMouseRButtonDown,
                               FindControlAtPoint(rootPoint, CtrlEvent::eMouseRButtonDown), rootPoint, flags);
}

bool CtrlRoot::OnMouseRButtonUp(const TPoint<int>& point, int flags)
{
    KeepAlive hold(this);
    const TPoint<int> rootPoint = ToRootPoint(point);
    if (!IsEnabled())
        return false;
    if (VObjectRef<Ctrl> capture = GetForeignCapture())
        return capture->OnMouseRButtonUp(capture->RootToLocal(rootPoint), flags);
    return DispatchMouseButton(CtrlEvent::eMouseRButtonUp, FindControlAtPoint(rootPoint, CtrlEvent::eMouseRButtonUp),
                               rootPoint, flags);
}

bool CtrlRoot::OnMouseLButtonDblClick(const TPoint<int>& point, int flags)
{
    KeepAlive hold(this);
    const TPoint<int> rootPoint = ToRootPoint(point);
    if (!IsEnabled())
        return false;
    // Double clicks ignore the capture.
    Ctrl* target = FindControlAtPoint(rootPoint, CtrlEvent::eMouseLButtonDblClick);
    // The double click counts as the second press of the run that the preceding press began. If
    // that run started on a control that acts once, neither the double click nor the release after
    // it reaches a control.
    if (HoldsBackPress(2, target))
        return true;
    return DispatchMouseButton(CtrlEvent::eMouseLButtonDblClick, target, rootPoint, flags);
}

bool CtrlRoot::OnMouseWheel(const TPoint<int>& point, int flags, float delta)
{
    KeepAlive hold(this);
    const TPoint<int> rootPoint = ToRootPoint(point);
    if (!IsEnabled())
        return false;
    // Under capture the tooltip is refreshed whether or not the wheel was handled; without capture
    // only a control that handled it gets that.
    if (VObjectRef<Ctrl> capture = GetForeignCapture()) {
        const TPoint<int> local = capture->RootToLocal(rootPoint);
        const bool handled = capture->OnMouseWheel(local, flags, delta);
        UpdateToolTip(capture, CtrlEvent::eMouseWheel, local, flags);
        return handled;
    }
    // A control that answers false passes the wheel on to its parent. When nobody takes it, no
    // event is raised on the root, unlike with buttons.
    for (VObjectRef<Ctrl> control = FindControlAtPoint(rootPoint, CtrlEvent::eMouseWheel); control && control != this;
         control = control->GetParent()) {
        const TPoint<int> local = control->RootToLocal(rootPoint);
        if (control->OnMouseWheel(local, flags, delta)) {
            UpdateToolTip(control, CtrlEvent::eMouseWheel, local, flags);
            return true;
        }
    }
    return false;
}

void CtrlRoot::UpdateHover(const TPoint<int>& rootPoint, int flags, bool& toolTipTouched)
{
    VObjectRef<Ctrl> under = FindControlAtPoint(rootPoint, CtrlEvent::eMouseMove);
    // The root itself can be the hovered control, when the pointer is over empty space. Moves
    // within the same control send no enter or leave.
    if (under.Get() == GetHoveredControl())
        return;
    // The old control is left before the new one is entered, and the cursor is reset in between,
    // so the new control can set its own cursor in OnMouseEnter without having it overwritten.
    if (VObjectRef<Ctrl> left = GetHoveredControl()) {
        HideToolTip();
        left->OnMouseLeave();
        ShowStandardCursor(kArrowCursor);
    }
    // Must come before UpdateToolTip: ShowToolTip places the tip by the hovered control and shows
    // nothing when there is none.
    SetHoveredControl(under.Get());
    under->OnMouseEnter();
    UpdateToolTip(under, CtrlEvent::eMouseEnter, under->RootToLocal(rootPoint), flags);
    toolTipTouched = true;
    // UpdateToolTip does nothing for a control without a source, so a tip that is still up has to
    // be hidden here. Clearing the flag tells OnMouseMove that no tip is wanted so far.
    if (!HasToolTipSource(*under)) {
        HideToolTip();
        toolTipTouched = false;
    }
}

bool CtrlRoot::OnMouseMove(const TPoint<int>& point, int flags)
{
    KeepAlive hold(this);
    m_lastMovePoint = point;
    if (IToolTipControl* tooltip = GetToolTip()) {
        tooltip->OnRootMouseMove(point, flags);
        if (!GetRect().Contains(point))
            tooltip->Hide();
    }
    const TPoint<int> rootPoint = ToRootPoint(point);
    bool toolTipTouched = false;
    // Read once for the whole move. If the capturing control lets go inside its own OnMouseMove,
    // hover handling still waits for the next move.
    VObjectRef<Ctrl> capture = GetForeignCapture();
    if (capture) {
        const TPoint<int> local = capture->RootToLocal(rootPoint);
        capture->OnMouseMove(local, flags);
        UpdateToolTip(capture, CtrlEvent::eMouseMove, local, flags);
        toolTipTouched = true;
    }
    // A move taken by the drag mapper ends here: the hovered control stays as it was and no
    // control under the pointer is told.
    if (m_dragMapper && m_dragMapper->OnMouseMove(rootPoint, flags, IsInside(rootPoint)))
        return false;
    if (!capture) {
        UpdateHover(rootPoint, flags, toolTipTouched);
        // Searched again after UpdateHover, because the enter and leave handlers may have changed
        // the tree.
        for (VObjectRef<Ctrl> control = FindControlAtPoint(rootPoint, CtrlEvent::eMouseMove);
             control && control != this; control = control->GetParent()) {
            const TPoint<int> local = control->RootToLocal(rootPoint);
            const bool handled = control->OnMouseMove(local, flags);
            UpdateToolTip(control, CtrlEvent::eMouseMove, local, flags);
            toolTipTouched = true;
            // The last control reached decides about the tip. If a button with a tip leaves the
            // move unhandled and its parent has no source, the parent's turn hides the tip again.
            if (!HasToolTipSource(*control)) {
                HideToolTip();
                toolTipTouched = false;
            }
            if (handled)
                return true;
        }
    }
    // Reached with the flag unset when, for example, the pointer rests over the bare root: the
    // hovered control is unchanged and the climb has nothing to visit.
    if (!toolTipTouched)
        HideToolTip();
    return false;
}

// Shared climb of the four keyboard handlers, from the focused control up to just below the root
// until one answers true. The mouse capture plays no part, and without a focus the answer is
// false.
bool CtrlRoot::DispatchKey(const std::function<bool(Ctrl&)>& handler)
{
    KeepAlive hold(this);
    if (!m_keyboard.inputEnabled)
        return false;
    // The climb works on its own copy of the focus, so a handler that moves the focus does not
    // redirect the key already under way.
    for (VObjectRef<Ctrl> control = m_focus; control && control != this; control = control->GetParent()) {
        if (handler(*control))
            return true;
    }
    return false;
}

bool CtrlRoot::OnKeyDown(int key, int flags)
{
    // Capturing by reference is enough here, because DispatchKey calls the function before it
    // returns and does not keep it.
    return DispatchKey([&](Ctrl& control) { return control.OnKeyDown(key, flags); });
}

bool CtrlRoot::OnKeyUp(int key, int flags)
{
    return DispatchKey([&](Ctrl& control) { return control.OnKeyUp(key, flags); });
}

bool CtrlRoot::OnModifiersChanged(int flags)
{
    return DispatchKey([&](Ctrl& control) { return control.OnModifiersChanged(flags); });
}

bool CtrlRoot::OnCharacter(int character)
{
    return DispatchKey([&](Ctrl& control) { return control.OnCharacter(character); });
}

} // namespace VCtrl
