#pragma once

// The native message box of the GTK desktop: a modal GtkMessageDialog with the title as its
// bold first line, the text below it and one "OK" button (also the default, so Return closes
// it). The texts are shown as they stand, never read as format strings or markup.

#include "foundation/text/SString.h"

// Shows the box and returns once it has been closed. Main thread, GTK initialised.
void ShowNativeMessageBox(const VFoundation::SString& title, const VFoundation::SString& text);
// Makes ShowMessageBox (app/MessageBox.h) show the native box.
void InstallNativeMessageBox();
