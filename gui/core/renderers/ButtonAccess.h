#pragma once

#include "foundation/core/VClass.h"
#include "foundation/text/SString.h"

namespace VCtrl {

class Ctrl;

// What the button renderers read of a button. The button class belongs to the standard
// controls, a layer above this one, so it is recognised by its class record, found by the name
// "CtrlButton"; its on state is Ctrl's bool value slot; and its text is read through a reader
// that the standard controls register at start-up (RegisterStandardControlClasses).

// cls is "CtrlButton" or derives from it; false while no such class is registered.
bool IsButtonClass(VFoundation::VClass* cls);
bool IsButton(const Ctrl* ctrl);

using ButtonTextReader = VFoundation::SString (*)(Ctrl& button);
// Registers the reader (null unregisters it); it is called only for buttons.
void SetButtonTextReader(ButtonTextReader reader);
// The button's text; empty for a control that is no button or while no reader is registered.
VFoundation::SString GetButtonText(Ctrl& ctrl);

} // namespace VCtrl
