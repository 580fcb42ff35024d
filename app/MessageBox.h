#pragma once

// The native message box with one "OK" button: a modal alert with the title as its message
// and the text below it, for errors and notices all over the application. The window back
// end installs the function that shows it (a GtkMessageDialog); tests install a recorder.
// Until one is installed the box is written to standard error.

#include "foundation/text/SString.h"

#include <functional>

using MessageBoxFunction = std::function<void(const VFoundation::SString& title, const VFoundation::SString& text)>;

// Installs the function; an empty one restores the standard-error fallback. Main thread only.
void SetMessageBoxFunction(MessageBoxFunction function);
// Shows the box and returns when it has been dismissed. Main thread only.
void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text);
