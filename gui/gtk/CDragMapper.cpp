// CDragMapper: life cycle, the pointer of an internal drag, following the pointer over the tree,
// dropping, native drags entering and leaving, and the end of every drag.

#include "gui/gtk/CDragMapper.h"

#include "gui/core/CtrlRoot.h"
#include "gui/core/KeepAlive.h"
#include "gui/core/StandardCursors.h"
#include "gui/gtk/VMouseCursor.h"

#include <cmath>

namespace VCtrl {

using VFoundation::SString;
using VFoundation::VObjectRef;

CDragMapper::CDragMapper() = default;

// Runs while the members still exist, since they are destroyed only after this body.
CDragMapper::~CDragMapper() { StopExportThread(); }

// --- Beginning an internal drag ---

bool CDragMapper::BeginDrag(ICtrlDragSource* source, VObject* item)
{
    // Without an item nothing is touched, so a drag already under way goes on.
    if (!item)
        return false;
    m_source = source;
    m_pressPoint = PointerInRoot();
    // Pending lasts until the pointer has moved past the threshold; armed lasts until a button
    // event or a reset and lets the drag turn native outside the root.
    m_pressPending = m_dragArmed = true;
    m_exportMapper = nullptr;
    StopExportThread();
    m_exportJob.Reset();
    m_dragObject = VObjectRef<VObject>(item);
    ChooseExportMapper(source ? source->GetSourceCtrl() : nullptr, item);
    return true;
}

// --- The root's pointer ---

TPoint<int> CDragMapper::PointerInRoot() const
{
    if (!m_root)
        return {};
    // The root keeps the pointer as its view gave it; the origin offset (answered as x, -y)
    // turns it into root coordinates, as every point the mapper is given.
    const TPoint<int> last = m_root->GetLastMouseMovePoint();
    // A pointer at (50, 60) with an offset of (10, -20) gives (40, 40).
    const TPoint<int> offset = m_root->GetOriginOffset();
    return TPoint<int>(last.x - offset.x, last.y + offset.y);
}

// A press passes through two stages: moves within the threshold are swallowed, then each later
// move either hands the drag to the platform or follows the pointer over the tree.
bool CDragMapper::OnMouseMove(const TPoint<int>& point, int flags, bool insideRoot)
{
    if (m_pressPending) {
        const float dx = static_cast<float>(point.x - m_pressPoint.x);
        const float dy = static_cast<float>(point.y - m_pressPoint.y);
        // A distance of exactly kDragThreshold still counts as no drag; with a threshold of 5, a
        // move by (3, 4) would be swallowed.
        if (std::sqrt(dx * dx + dy * dy) <= kDragThreshold)
            return true;
        m_pressPending = false;
    } else if (m_dragArmed && !insideRoot && StartNativeDrag()) {
        // Reached only on a move after the one that crossed the threshold. When the native drag
        // does not start, the move is followed like any other.
        return false;
    }
    return UpdateDrag(point, flags);
}

void CDragMapper::OnMouseLButtonUp(const TPoint<int>& point)
{
    if (IsExporting()) {
        // The export thread reports the cancelled job as failed, which ends the drag.
        m_exportJob->SetCancelFlag();
        m_exportJob->Cancel();
        return;
    }
    m_dragArmed = false;
    if (!m_pressPending) {
        Drop(point, m_root ? m_root->GetKeyFlags() : 0);
        return;
    }
    // The button came up before the threshold was passed, so nothing is dropped, but the source
    // still hears that its drag ended.
    DragFailed(m_dragObject.Get());
}

bool CDragMapper::OnMouseRButtonDown(const TPoint<int>& point)
{
    m_dragArmed = false;
    if (!IsDragging())
        return false;
    DragFailed(m_dragObject.Get());
    return true;
}

// --- Following the pointer ---

bool CDragMapper::UpdateDrag(const TPoint<int>& point, int flags)
{
    // While an export runs, the controls of the tree get no drag events from here.
    if (IsExporting() || !IsDragging() || !m_root)
        return false;
    // The drag handlers called below can run code that lets go of the root, which is still used
    // afterwards.
    KeepAlive hold(m_root);
    Ctrl* hit = m_root->GetRect().Contains(point) ? m_root->FindControlAtPoint(point, CtrlEvent::eMouseMove) : nullptr;
    // The root itself is never a target: over its bare surface, or outside it, the last target is
    // left.
    if (!hit || hit == m_root) {
        LeaveTarget();
        return true;
    }
    VObjectRef<Ctrl> hitRef(hit);
    const bool internal = m_dragObject && m_source;
    VObjectRef<Ctrl> target(internal ? FindInternalTarget(hit) : FindNativeTarget(hit));
    // The old target hears its leave before the new one hears its enter; moving within one target
    // sends neither.
    if (target != m_target) {
        LeaveTarget();
        if (target)
            EnterTarget(target, point);
    }
    // An internal drag reports from the target found. A native one reports from the control under
    // the pointer, even when no control accepts it.
    Ctrl* overFrom = internal ? target.Get() : hit;
    if (overFrom && overFrom->IsEnabled())
        SendDragOver(overFrom, point, flags);
    return true;
}

// Climbs from the control under the pointer to the nearest one that accepts the item. When none
// does, the source picks the cursor and the hit control itself becomes the target, so it still
// gets enter, over and leave. Needs m_source and m_dragObject to be set, as the caller checks.
Ctrl* CDragMapper::FindInternalTarget(Ctrl* hit)
{
    for (Ctrl* control = hit; control && control != m_root; control = control->GetParent()) {
        if (control->CanAcceptDrag(m_source, m_dragObject.Get())) {
            ShowCursor(control->GetDragCursor(m_source, m_dragObject.Get()));
            return control;
        }
    }
    ShowCursor(m_source->GetDragCursor(m_dragObject.Get()));
    return hit;
}

// Each control on the way up is asked about its own drag object, and a null source marks the drag
// as native. Without a taker there is no target and the cursor stays as it is.
Ctrl* CDragMapper::FindNativeTarget(Ctrl* hit)
{
    for (Ctrl* control = hit; control && control != m_root; control = control->GetParent()) {
        VObjectRef<VObject> object = GetDragObject(control);
        if (object && control->CanAcceptDrag(nullptr, object.Get())) {
            ShowCursor(control->GetDragCursor(nullptr, object.Get()));
            return control;
        }
    }
    return nullptr;
}

// Only the first enabled control that has a drag object hears the move; disabled ones are passed
// over in favour of their parents. Each step holds a reference, so the control outlives its own
// handler.
void CDragMapper::SendDragOver(Ctrl* from, const TPoint<int>& point, int flags)
{
    for (VObjectRef<Ctrl> control(from); control && control.Get() != m_root;
         control = VObjectRef<Ctrl>(control->GetParent())) {
        if (!control->IsEnabled())
            continue;
        VObjectRef<VObject> object = GetDragObject(control);
        if (!object)
            continue;
        control->OnDragOver(m_source, object.Get(), control->RootToLocal(point), flags);
        return;
    }
}

void CDragMapper::EnterTarget(Ctrl* target, const TPoint<int>& point)
{
    // Recorded even for a disabled control, so the next move over it does not count as entering
    // again.
    m_target = VObjectRef<Ctrl>(target);
    if (!target->IsEnabled())
        return;
    if (VObjectRef<VObject> object = GetDragObject(target))
        target->OnDragEnter(m_source, object.Get(), target->RootToLocal(point), 0);
}

void CDragMapper::LeaveTarget()
{
    // Moving out empties m_target.
    VObjectRef<Ctrl> target = std::move(m_target);
    if (!target)
        return;
    // With m_target already empty, a handler that ends the drag from in here cannot cause a second
    // leave.
    if (target->IsEnabled()) {
        if (VObjectRef<VObject> object = GetDragObject(target))
            target->OnDragLeave(m_source, object.Get());
    }
    // Only this control's entries go, and only after its handler has run.
    std::erase_if(m_ctrlImportCache, [&](const SCtrlImportInstance& entry) { return entry.control == target; });
}

// --- Dropping ---

bool CDragMapper::Drop(const TPoint<int>& point, int flags)
{
    // Nothing to drop is no success: the source hears nothing.
    if (!IsDragging())
        return false;
    KeepAlive hold(m_root);
    // Brings m_target up to date with the release point, which may differ from the last move.
    UpdateDrag(point, flags);
    const bool taken = DropOnTarget(point, flags);
    // Read after the handlers have run: one that ended the drag itself has emptied both members,
    // and the source is not told twice. A native drag has no source to tell.
    VObjectRef<VObject> object = m_dragObject;
    if (object && m_source) {
        // A drop that no control took is a failed drag.
        if (taken)
            m_source->DragSucceeded(object.Get());
        else
            m_source->DragFailed(object.Get());
    }
    LeaveTarget();
    Reset();
    ShowArrow();
    // True means that a drag was ended here, not that a control took the item.
    return true;
}

// Offers the item to the target and then to its parents until one takes it. A control that returns
// false passes the drop upwards; the root is not asked.
bool CDragMapper::DropOnTarget(const TPoint<int>& point, int flags)
{
    for (VObjectRef<Ctrl> control = m_target; control && control.Get() != m_root;
         control = VObjectRef<Ctrl>(control->GetParent())) {
        if (!control->IsEnabled())
            continue;
        // An internal drag offers the same item to each control, while a native one asks for an
        // object per control.
        VObjectRef<VObject> object = m_dragObject ? m_dragObject : GetDragObject(control);
        if (!object)
            continue;
        if (control->OnDragDrop(control->RootToLocal(point), flags, object.Get(), m_source))
            return true;
    }
    return false;
}

// --- Native drags from other programs ---

void CDragMapper::NativeDragEntered(const TPoint<int>& point, const std::vector<SString>& items)
{
    if (IsExporting())
        return;
    for (const SString& item : items)
        m_items.Append(VObjectRef<VObject>(new VString(item.c_str())));
    m_nativeItemCount = static_cast<int>(items.size());
    // Forgets an earlier target without sending it a leave, so the update below enters whatever
    // lies under the pointer.
    m_target.Reset();
    UpdateDrag(point, m_root ? m_root->GetKeyFlags() : 0);
}

void CDragMapper::DragExited(const TPoint<int>& point)
{
    // Has to come before Reset, which drops the target without telling it.
    LeaveTarget();
    Reset();
}

// --- The end of a drag ---

void CDragMapper::DragSucceeded(VObject* item) { EndDrag(item, true); }

void CDragMapper::DragFailed(VObject* item) { EndDrag(item, false); }

void CDragMapper::EndDrag(VObject* item, bool succeeded)
{
    // The item is usually the drag object, which the reset releases.
    VObjectRef<VObject> object(item);
    // The source is told first, because Reset clears m_source.
    if (m_source) {
        if (succeeded)
            m_source->DragSucceeded(object.Get());
        else
            m_source->DragFailed(object.Get());
    }
    Reset();
    ShowArrow();
}

void CDragMapper::ExportStarted(VFoundation::VJob* job)
{
    if (m_source)
        m_source->ExportStarted(job);
}

// Returns the mapper to its idle state, keeping m_root. It calls no drag handler, so whoever must
// be told is told beforehand, and running it twice does no more than once.
void CDragMapper::Reset()
{
    // The thread is stopped before the job and the export files are released.
    StopExportThread();
    m_pressPending = m_dragArmed = false;
    m_source = nullptr;
    m_target.Reset();
    m_items.Clear();
    m_ctrlImportCache.clear();
    m_classImportCache.clear();
    m_globalImportCache.clear();
    m_nativeItemCount = 0;
    m_dragObject.Reset();
    m_exportFiles.Clear();
    m_exportJob.Reset();
    m_exportMapper = nullptr;
}

void CDragMapper::ShowCursor(VMouseCursor* cursor) { VMouseCursor::SetCurrent(cursor); }

void CDragMapper::ShowArrow() { ShowCursor(VMouseCursor::GetStandardCursor(kArrowCursor)); }

} // namespace VCtrl
