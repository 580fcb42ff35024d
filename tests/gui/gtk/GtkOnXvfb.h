#pragma once

// A test suite whose windows open on the test program's own Xvfb: the display is started and
// GTK initialised on it once, before the suite's first test.

#include "tests/support/XvfbDisplay.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace ZpTest {

class GtkOnXvfb : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
    }
};

} // namespace ZpTest
