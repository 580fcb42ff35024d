#pragma once

#include "foundation/core/VObject.h"
#include "gui/controls/buttons/CtrlButton.h"

// Binds a named button of a loaded skin: finds the CtrlButton called name below panel, stores it
// in button (null when there is none) and, when found, makes handler its action handler.
// Returns whether the button was found.
bool BindButton(VCtrl::Ctrl* panel, VFoundation::VObjectRef<VCtrl::CtrlButton>& button, const char* name,
                VCtrl::Ctrl::EventHandler handler, int id = -1);

// Binds a named button that starts something (a program, a window, the browser or the file
// manager, a removal, a request) as BindButton does, and makes a double or triple click on it
// act once (Ctrl::SetOneActionPerClickRun).
bool BindStartingButton(VCtrl::Ctrl* panel, VFoundation::VObjectRef<VCtrl::CtrlButton>& button, const char* name,
                        VCtrl::Ctrl::EventHandler handler, int id = -1);
