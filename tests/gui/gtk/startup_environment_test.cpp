// GTK starts without OpenGL, and the variable that turns it off never reaches the programs the
// application starts; a GDK_GL the user set is theirs and stays.

#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct Case {
    const char* userSetting; // GDK_GL before the start, or null for none
    const char* expected;    // the helper's three lines
};

TEST(StartupEnvironment, OpenGLIsOffForGtkOnlyAndNothingStartedLaterInheritsIt)
{
    ZpTest::XvfbDisplay::Get();
    const Case cases[] = {
        {nullptr, "GDK_GL=(unset)\nchild GDK_GL=(unset)\nGL loaded=no\n"},
        {"always", "GDK_GL=always\nchild GDK_GL=always\n"},
    };
    for (const Case& c : cases) {
        const std::string setting = c.userSetting ? std::string("GDK_GL=") + c.userSetting : "-u GDK_GL";
        const std::string output = ZpTest::CommandOutput("env " + setting + " " + STARTUP_ENVIRONMENT_HELPER);
        if (c.userSetting) // whether GL is then loaded is GTK's business
            EXPECT_EQ(output.substr(0, output.rfind("GL loaded")), c.expected) << setting;
        else
            EXPECT_EQ(output, c.expected) << setting;
    }
}

} // namespace
