#pragma once

// The native message box with one "OK" button: a modal alert with the title as its message
// and the text below it, for errors and notices all over the application; the yes/no question
// and the folder chooser. The application installs the functions that show them (GTK dialogs;
// the box is InstallNativeMessageBox, app/dialogs/NativeMessageBox.h); tests install recorders.
// Until one is installed the box and the question are written to standard error, the question
// is answered No and the chooser is cancelled.

#include "foundation/text/SString.h"

#include <functional>

using MessageBoxFunction = std::function<void(const VFoundation::SString& title, const VFoundation::SString& text)>;

// Installs the function; an empty one restores the standard-error fallback. Main thread only.
void SetMessageBoxFunction(MessageBoxFunction function);
// Shows the box and returns when it has been dismissed. Main thread only.
void ShowMessageBox(const VFoundation::SString& title, const VFoundation::SString& text);

// Answers true for Yes.
using ConfirmFunction = std::function<bool(const VFoundation::SString& question)>;
// True with the chosen folder; false when cancelled.
using ChooseFolderFunction = std::function<bool(const VFoundation::SString& message, const VFoundation::SString& title,
                                                const VFoundation::SString& startFolder, VFoundation::SString& chosen)>;

// Install the functions; an empty one restores the fallback. Main thread only.
void SetConfirmFunction(ConfirmFunction function);
void SetChooseFolderFunction(ChooseFolderFunction function);
// A modal question titled "Confirm" with the buttons "Yes" and "No"; true for Yes.
bool ConfirmYesNo(const VFoundation::SString& question);
// A modal chooser of one folder, folder creation allowed; true with the chosen folder.
bool ChooseFolder(const VFoundation::SString& message, const VFoundation::SString& title,
                  const VFoundation::SString& startFolder, VFoundation::SString& chosen);

// Whether a box, a question or a folder chooser is up. Each is modal: news that would need a box
// of its own waits until the user is done with it. Main thread only.
bool IsBoxUp();
// Calls `then` once no box is up: at once when none is, else as soon as the last one up has closed
// (before the function that showed it returns). Main thread only.
void WhenNoBoxIsUp(std::function<void()> then);
