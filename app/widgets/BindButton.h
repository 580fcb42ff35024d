#pragma once

#include "foundation/core/VObject.h"
#include "gui/controls/buttons/CtrlButton.h"

// Binds a named button of a loaded skin: finds the CtrlButton called name below panel, stores it
// in button (null when there is none) and, when found, makes handler its action handler.
// Returns whether the button was found.
bool BindButton(VCtrl::Ctrl* panel, VFoundation::VObjectRef<VCtrl::CtrlButton>& button, const char* name,
                VCtrl::Ctrl::EventHandler handler, int id = -1);
