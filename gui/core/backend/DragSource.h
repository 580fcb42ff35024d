#pragma once

namespace VFoundation {
class VJob;
class VObject;
} // namespace VFoundation

namespace VCtrl {

class Ctrl;
class VMouseCursor;

// Hears how a drag it started ends. Every drag ends in exactly one of DragSucceeded and
// DragFailed; ExportStarted comes first when the drag's files are still being written.
class IDragSource {
public:
    virtual ~IDragSource() = default;
    virtual void DragSucceeded(VFoundation::VObject* item) = 0;
    virtual void DragFailed(VFoundation::VObject* item) = 0;
    virtual void ExportStarted(VFoundation::VJob* job) = 0;
};

// A control that drags objects of its own (Ctrl::BeginDrag). It lives here, beside the root's
// drag mapper seam, because the control layers implement it and never link the back end.
class ICtrlDragSource : public IDragSource {
public:
    virtual Ctrl* GetSourceCtrl() = 0;
    // The cursor shown while item is over no control that accepts it (borrowed).
    virtual VMouseCursor* GetDragCursor(VFoundation::VObject* item) = 0;
};

} // namespace VCtrl
