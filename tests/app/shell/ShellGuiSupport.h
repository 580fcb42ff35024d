#pragma once

// Shared by the shell's control tests: the framework started once per program with the standard
// controls and the shell's own classes registered and the global style sheet loaded, and a
// window-sized root whose animations move only when the test steps them, and a log of the
// results a control raises.

#include "app/InstallerWatch.h"
#include "app/Language.h"
#include "app/ShellControls.h"
#include "app/WellKnownPaths.h"
#include "gui/controls/StandardControls.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/gtk/InputDelivery.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/gtk/ButtonEvents.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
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

// Left-button presses and releases at a point as GDK sends them to the window (GDK_BUTTON_PRESS,
// GDK_2BUTTON_PRESS after the second press of a double-click, GDK_BUTTON_RELEASE, each with its
// time in milliseconds), through the application's gate and the pointer translation into the root,
// as the root view hands them on. The run is counted in runs where given (the application's, which
// its windows share), else in one of the call's own. Before each event, `at` is told its time, so
// that clocks of the controls can follow.
struct PointerStep {
    GdkEventType type;
    uint32_t time;
};
inline void PlayLeftButton(VCtrl::CtrlRoot& root, const VCtrl::TPoint<int>& point,
                           const std::vector<PointerStep>& steps, const std::function<void(uint32_t)>& at = {},
                           VCtrl::ClickRuns* runs = nullptr)
{
    VCtrl::ClickRuns own(VCtrl::ClickCounter(400, 5));
    VCtrl::ClickRuns& counted = runs ? *runs : own;
    VCtrl::PointerTranslator pointer(counted);
    for (const PointerStep& step : steps) {
        if (at)
            at(step.time);
        const GdkEvent event = ZpTest::LeftButtonEvent(step.type, step.time, point.x, point.y);
        if (!counted.Admits(event, &root))
            continue;
        VCtrl::DeliverMouseCall(root, step.type == GDK_BUTTON_RELEASE ? pointer.ButtonRelease(event.button, 1.0)
                                                                      : pointer.ButtonPress(event.button, 1.0));
    }
}

// A single click, a double-click and a triple click as GDK sends them, 100 ms between presses.
inline const std::vector<PointerStep> kSingleClick = {{GDK_BUTTON_PRESS, 1000}, {GDK_BUTTON_RELEASE, 1050}};
inline const std::vector<PointerStep> kDoubleClick = {{GDK_BUTTON_PRESS, 1000},
                                                      {GDK_BUTTON_RELEASE, 1050},
                                                      {GDK_BUTTON_PRESS, 1150},
                                                      {GDK_2BUTTON_PRESS, 1150},
                                                      {GDK_BUTTON_RELEASE, 1200}};
inline const std::vector<PointerStep> kTripleClick = {
    {GDK_BUTTON_PRESS, 1000},   {GDK_BUTTON_RELEASE, 1050}, {GDK_BUTTON_PRESS, 1150},  {GDK_2BUTTON_PRESS, 1150},
    {GDK_BUTTON_RELEASE, 1200}, {GDK_BUTTON_PRESS, 1250},   {GDK_3BUTTON_PRESS, 1250}, {GDK_BUTTON_RELEASE, 1300}};
// Four quick presses at one spot: GDK counts a triple click and then a new press.
inline const std::vector<PointerStep> kFourPresses = {
    {GDK_BUTTON_PRESS, 1000},   {GDK_BUTTON_RELEASE, 1050}, {GDK_BUTTON_PRESS, 1150},  {GDK_2BUTTON_PRESS, 1150},
    {GDK_BUTTON_RELEASE, 1200}, {GDK_BUTTON_PRESS, 1250},   {GDK_3BUTTON_PRESS, 1250}, {GDK_BUTTON_RELEASE, 1300},
    {GDK_BUTTON_PRESS, 1350},   {GDK_BUTTON_RELEASE, 1400}};

// An installer that notes each of its starts in "started.txt" beside it, then waits at the gate:
// the lock on "gate" there, which an InstallerGate holds until it opens.
inline constexpr const char* kGatedInstaller = "#!/bin/sh\necho started >> started.txt\nexec flock gate true\n";

class InstallerGate {
public:
    explicit InstallerGate(const std::filesystem::path& folder) : m_folder(folder)
    {
        m_lock = open((folder / "gate").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_TRUE(m_lock >= 0 && flock(m_lock, LOCK_EX) == 0) << folder;
    }
    ~InstallerGate() { Open(); }
    InstallerGate(const InstallerGate&) = delete;
    InstallerGate& operator=(const InstallerGate&) = delete;

    // Lets every installer waiting at the gate, and every later one, go on.
    void Open()
    {
        if (m_lock >= 0)
            close(m_lock);
        m_lock = -1;
    }
    // Opens the gate, runs the main loop until no installer of the path is running, and counts
    // the starts "started.txt" holds.
    int StartsOnceEnded(const VFoundation::SString& installer)
    {
        Open();
        while (InstallerWatch::Running(installer) != 0)
            g_main_context_iteration(nullptr, TRUE);
        std::ifstream noted(m_folder / "started.txt");
        int starts = 0;
        for (std::string line; std::getline(noted, line);)
            ++starts;
        return starts;
    }

private:
    std::filesystem::path m_folder;
    int m_lock = -1;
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
