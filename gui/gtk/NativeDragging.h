#pragma once

// The GTK side of drag and drop for a root view: the view as a drop target for files and texts
// of other programs, and the drag of files out of it.

#include "foundation/core/VObjectArrayTmpl.h"
#include "foundation/text/VString.h"
#include "gui/graphics/Geometry.h"

#include <gtk/gtk.h>

namespace VCtrl {

class CtrlRoot;

// Makes widget, the view of root, a drop target for "text/uri-list", "text/plain;charset=utf-8"
// and "UTF8_STRING", fed into the root's drag mapper. GTK has no drag enter: the first motion
// of a drag asks for the files, then the text; once they are here the mapper hears of the
// drag, and later motions follow the pointer. URIs that are not local files are dropped.
// The widget holds the root as a plain pointer: call UninstallDropTarget before the root goes.
void InstallDropTarget(GtkWidget* widget, CtrlRoot* root);
void UninstallDropTarget(GtkWidget* widget);

// Drags the files out of view (a GtkWidget) as file:// URIs from point in the view (-1, -1:
// the pointer's own position), showing the first file's icon. False without a view or files,
// or when GTK starts no drag.
bool CocoaStartFileDrag(const VFoundation::VObjectArrayTmpl<VFoundation::VString>& fileNames, void* view,
                        const TPoint<int>& point);

// Hooks root's drag mapper up to widget: drags of files out of the window start from it (while
// the widget exists).
void InstallFileDragSource(GtkWidget* widget, CtrlRoot* root);

} // namespace VCtrl
