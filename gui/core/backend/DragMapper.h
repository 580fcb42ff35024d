#pragma once

#include <memory>

#include "gui/graphics/Geometry.h"

namespace VFoundation {
class VObject;
}

namespace VCtrl {

class CtrlRoot;
class ICtrlDragSource;

// A root's drag and drop: drags that start in the window and drags from the system. The root
// feeds it the pointer before it routes the events itself.
class IDragMapper {
public:
    virtual ~IDragMapper() = default;
    // True when a pending press (until the pointer has moved far enough) or a drag took the
    // move; the root then routes it no further. point in root coordinates.
    virtual bool OnMouseMove(const TPoint<int>& point, int flags, bool insideRoot) = 0;
    // Ends a pending press or a drag (dropping on the current target).
    virtual void OnMouseLButtonUp(const TPoint<int>& point) = 0;
    // Cancels a drag in progress; true when there was one.
    virtual bool OnMouseRButtonDown(const TPoint<int>& point) = 0;
    // Arms a drag of item from source at the root's current pointer position; false for a null
    // item.
    virtual bool BeginDrag(ICtrlDragSource* source, VFoundation::VObject* item) = 0;
    // Whether a drag object is held (after a BeginDrag, until the drag ends).
    virtual bool HoldsDragObject() const = 0;
};

// Makes one drag mapper per root; the window back end registers one at start-up.
class IDragMapperFactory {
public:
    virtual ~IDragMapperFactory() = default;
    virtual std::unique_ptr<IDragMapper> CreateDragMapper(CtrlRoot& root) = 0;
};

// Registers the factory (borrowed; null unregisters it). Roots made without one have no drag
// mapper and start no drags.
void SetDragMapperFactory(IDragMapperFactory* factory);
IDragMapperFactory* GetDragMapperFactory();

} // namespace VCtrl
