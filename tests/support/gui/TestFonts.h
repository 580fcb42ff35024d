#pragma once

namespace ZpTest {

// Gives the process the test font configuration (the DejaVu families only, grey antialiasing, no
// hinting) with the application's own font rules on top, so text looks the same on every
// machine. Call before the first font is made; repeated calls do nothing.
void UseTestFonts();

} // namespace ZpTest
