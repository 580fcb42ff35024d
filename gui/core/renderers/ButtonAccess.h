#pragma once

#include "foundation/core/VClass.h"
#include "foundation/core/VObject.h"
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

// What the button group and the tab panel change of a button, through writers the standard
// controls register beside the reader: its text and its momentary flag (a momentary button is on
// only while pressed; otherwise each click toggles it).
using ButtonTextWriter = void (*)(Ctrl& button, const VFoundation::SString& text);
using ButtonMomentaryWriter = void (*)(Ctrl& button, bool momentary);
// Registers both writers (null unregisters one); they are called only for buttons.
void SetButtonWriters(ButtonTextWriter text, ButtonMomentaryWriter momentary);
// Each does nothing for a control that is no button or while its writer is not registered.
void SetButtonText(Ctrl& ctrl, const VFoundation::SString& text);
void SetButtonMomentary(Ctrl& ctrl, bool momentary);
// A new button with no style of its own, made through the "CtrlButton" class; null while no such
// class is registered.
VFoundation::VObjectRef<Ctrl> CreateButton();

} // namespace VCtrl
