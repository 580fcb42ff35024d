#pragma once

// How dragged things cross the window's edge: import mappers turn the paths and texts that
// other programs drag in into objects a control understands, export mappers turn an object
// dragged out of the window into files.

#include "foundation/core/VObject.h"
#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/jobs/VJob.h"
#include "foundation/text/VString.h"

namespace VCtrl {

class Ctrl;
class ICtrlDragSource;

class IImportMapper {
public:
    virtual ~IImportMapper() = default;
    // What the dragged path (or text) becomes for target; null when this mapper cannot convert it.
    virtual VFoundation::VObjectRef<VFoundation::VObject> Convert(Ctrl* target, const VFoundation::VString& path) = 0;
};

class IFileExportMapper {
public:
    virtual ~IFileExportMapper() = default;
    // Fills fileNames with the files that stand for item and, when they still have to be
    // written, job with the work that writes them (run on its own thread). False, or no names,
    // keeps the drag inside the window. value is the mapper's own, kept for the drag.
    virtual bool Export(ICtrlDragSource* source, VFoundation::VObject* item, int& value,
                        VFoundation::VObjectArrayTmpl<VFoundation::VString>& fileNames,
                        VFoundation::VObjectRef<VFoundation::VJob>& job) = 0;
};

} // namespace VCtrl
