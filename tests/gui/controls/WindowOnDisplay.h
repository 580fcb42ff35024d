#pragma once

// A fixture for controls in a real window on the test's own Xvfb, driven by xdotool: the
// framework started once for the suite with the window back end and the standard controls, and
// for each test a 400 x 300 window at (200, 100) whose root the test fills.

#include "gui/controls/StandardControls.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/WindowBackEnd.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/gui/TestFonts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace ZpTest {

class WindowOnDisplay : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        XvfbDisplay::Get();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "GTK cannot open " << XvfbDisplay::Get().Name();
        UseTestFonts();
        VCtrl::RegisterWindowBackEndClasses();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::InitializeLibrary();
    }
    static void TearDownTestSuite() { VCtrl::UninitializeLibrary(); }

    void SetUp() override
    {
        window = VFoundation::VObjectRef<VCtrl::VWindow>(new VCtrl::VWindow());
        VCtrl::VWindowAttributes attributes;
        attributes.Set("Zarn Pellucor", 0, VCtrl::TRect<int>(200, 100, 400, 300), VCtrl::TSize<int>(-1, -1));
        ASSERT_TRUE(window->Create(attributes, false));
    }
    void TearDown() override
    {
        window.Reset();
        Pump();
    }

    VCtrl::CtrlRoot& Root() const { return *window->GetRoot(); }
    GtkWidget* Native() const { return static_cast<GtkWidget*>(window->GetWindowHandle().window); }

    // Shows the window with the keyboard focus (there is no window manager to give it).
    bool ShowFocused() const
    {
        if (!window->Show() || !PumpUntil([this] { return gtk_widget_get_mapped(Native()) != FALSE; }))
            return false;
        gdk_window_focus(gtk_widget_get_window(Native()), GDK_CURRENT_TIME);
        return PumpUntil([this] { return window->GetRect().x == 200 && window->GetRect().y == 100; });
    }

    // Moves the pointer to a content point, then runs the further xdotool arguments.
    bool At(int x, int y, std::vector<std::string> more = {}) const
    {
        std::vector<std::string> arguments{"mousemove", "--sync", std::to_string(window->GetRect().x + x),
                                           std::to_string(window->GetRect().y + y)};
        arguments.insert(arguments.end(), more.begin(), more.end());
        return XvfbDisplay::Get().Xdotool(arguments);
    }

    VFoundation::VObjectRef<VCtrl::VWindow> window;
};

} // namespace ZpTest
