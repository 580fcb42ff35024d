#pragma once

namespace VCtrl {

// Takes every window of the process off the screen and returns once the display server has done
// it: what a quit then waits for (a renewal, the keyring, a write-out) runs with nothing frozen on
// the screen, as the loop that would draw and flush does not run meanwhile. Nothing without GTK's
// display.
void HideAllWindowsNow();

} // namespace VCtrl
