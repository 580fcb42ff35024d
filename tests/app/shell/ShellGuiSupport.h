#pragma once

// Shared by the shell's control tests: the framework started once per program with the standard
// controls and the shell's own classes registered and the global style sheet loaded, and a
// window-sized root whose animations move only when the test steps them, and a log of the
// results a control raises.

#include "app/Language.h"
#include "app/ShellControls.h"
#include "app/WellKnownPaths.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

#include <gtest/gtest.h>

#include <vector>

namespace ShellGuiTest {

class Framework : public ::testing::Environment {
public:
    // Without the test fonts, for programs that draw nothing: the font set-up inside Pango is
    // what ThreadSanitizer cannot follow.
    explicit Framework(bool testFonts = true) : m_testFonts(testFonts) {}
    void SetUp() override
    {
        if (m_testFonts)
            ZpTest::UseTestFonts();
        VCtrl::RegisterStandardControlClasses();
        VCtrl::InitializeLibrary();
        RegisterShellControlClasses();
        ASSERT_TRUE(LoadGlobalStyleSheet()) << "the resources' GlobalStyles.skin";
    }
    void TearDown() override { VCtrl::UninitializeLibrary(); }

private:
    bool m_testFonts;
};

// The English language file of the resources made current, for tests that read translated texts.
class EnglishLanguage : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_language = VFoundation::VObjectRef<Language>(new Language());
        m_language->LoadFromFolder(ResourcesPath().WithPathComponent("Languages"));
        Language::SetCurrent(m_language.Get());
        ASSERT_EQ(Translate("Online").Str(), "Online") << "the resources' en.zarnlang";
    }
    void TearDown() override
    {
        Language::SetCurrent(nullptr);
        m_language = nullptr;
    }

private:
    VFoundation::VObjectRef<Language> m_language;
};

// A root of the given size with a manual animation clock, started.
class SteppedRoot {
public:
    SteppedRoot(int width, int height)
        : root(new VCtrl::CtrlRoot(nullptr, VCtrl::TRect<int>(0, 0, width, height))),
          clock(ControlsTest::InstallManualClock(*root))
    {}
    // Advances the clock by ms and steps the root's animations once.
    void Step(double ms) { ControlsTest::Step(*root, clock, ms); }
    // Draws the whole root into the canvas, as the window would.
    void DrawInto(ZpTest::TestCanvas& canvas)
    {
        root->BeginDraw(canvas.GetCairo(), root->GetSize(), VCtrl::TRect<int>(0, 0, canvas.Width(), canvas.Height()));
        root->Draw(*root->GetGraphicsContext());
        root->EndDraw();
    }

    VFoundation::VObjectRef<VCtrl::CtrlRoot> root;
    ControlsTest::ManualClock* clock;
};

// The values of the action events a control raises, in order.
class ResultLog : public VCtrl::ICtrlListener {
public:
    void HandleControlEvent(const VCtrl::CtrlEvent& event) override
    {
        if (event.GetType() == VCtrl::CtrlEvent::eAction)
            results.push_back(event.GetValue().GetInt());
    }
    std::vector<int> results;
};

} // namespace ShellGuiTest
