/*
 * Points the process's font library at the configuration kept in the source tree, at most once
 * successfully, and throws when it cannot be loaded.
 */
#include "tests/support/gui/TestFonts.h"

#include "gui/graphics/text/FontLibrary.h"
#include "tests/support/TestEnvironment.h"

#include <cstdlib>
#include <stdexcept>

namespace ZpTest {

void UseTestFonts()
{
    static bool configured = false;
    if (configured)
        return;
    const auto source = SourceDir();
    const auto base = source / "tests" / "support" / "fonts" / "test-fonts.conf";
    const auto rules = source / "resources" / "fonts" / "fonts.conf";
    if (!VCtrl::FontLibrary::Configure(base.string(), {rules.string()}))
        throw std::runtime_error("the test font configuration cannot be loaded from " + base.string());
    // Set only after success, so a call that threw is tried again by the next one.
    configured = true;
}

} // namespace ZpTest
