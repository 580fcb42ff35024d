// Double and triple clicks on the application's controls that start something: each click run
// acts once, through the real skins, the pointer translation and the root; a toggle still
// counts every press.

#include "app/DownloadLocation.h"
#include "app/WellKnownPaths.h"
#include "app/dialogs/ConnectionDialog.h"
#include "app/dialogs/DeveloperDialog.h"
#include "app/dialogs/HistoryDialog.h"
#include "app/dialogs/LoginDialog.h"
#include "app/dialogs/MultipleVersionsDialog.h"
#include "app/dialogs/PreferencesDialog.h"
#include "app/dialogs/SupportRequestDialog.h"
#include "app/pages/DownloadPanel.h"
#include "app/panels/Toolbar.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "tests/app/shell/ShellGuiSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using VCtrl::Ctrl;
using VCtrl::CtrlButton;
using VCtrl::CtrlEvent;
using VCtrl::TPoint;
using VCtrl::TRect;
using VFoundation::SString;
using VFoundation::VObjectRef;
namespace fs = std::filesystem;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new ShellGuiTest::Framework);

constexpr int kWidth = 1000;
constexpr int kHeight = 700;

// The centre of a control in its root.
TPoint<int> Centre(const Ctrl& control)
{
    const TRect<int> rect = control.GetAbsoluteRect();
    return TPoint<int>(rect.x + rect.w / 2, rect.y + rect.h / 2);
}

// Where the application binds a control that starts something: what it is made in, and the
// control inside it.
struct StartingControl {
    const char* where;
    std::function<VObjectRef<Ctrl>()> make;
    std::function<Ctrl*(Ctrl&)> find;
    // The event the application acts on: the button's action, or the press for the history's icons.
    CtrlEvent::eEventID acts = CtrlEvent::eAction;
};

template <class Panel>
std::function<VObjectRef<Ctrl>()> Made()
{
    return [] { return VObjectRef<Ctrl>(new Panel()); };
}

std::function<Ctrl*(Ctrl&)> Named(const char* name)
{
    return [name](Ctrl& panel) { return VCtrl::FindNamedControl<CtrlButton>(&panel, name).Get(); };
}

// A button the panel shows only at times (the connection's Retry, after a failed check), shown.
std::function<Ctrl*(Ctrl&)> NamedAndShown(const char* name)
{
    return [name](Ctrl& panel) -> Ctrl* {
        Ctrl* button = Named(name)(panel);
        if (button)
            button->SetVisibleAndEnabled(true);
        return button;
    };
}

// The icon of the history's only row in the column.
std::function<Ctrl*(Ctrl&)> HistoryIcon(bool run)
{
    return [run](Ctrl& panel) -> Ctrl* {
        auto& dialog = static_cast<HistoryDialog&>(panel);
        VCtrl::CtrlTableColumn* column = run ? dialog.GetRunColumn() : dialog.GetRevealColumn();
        if (!column || column->GetCellCount() != 1)
            return nullptr;
        auto* host = static_cast<VCtrl::CtrlCellHost*>(column->GetCell(0).Get());
        return host->IsKindOf(VCtrl::CtrlCellHost::GetStaticClass()) ? host->GetControl() : nullptr;
    };
}

VObjectRef<Ctrl> HistoryWithOneRow()
{
    const fs::path folder = fs::path(DownloadLocationPath().Str()) / "clicks";
    fs::create_directories(folder);
    fs::create_directories(fs::path(HistoryLogPath().Str()).parent_path());
    ZpTest::WriteFileBytes(HistoryLogPath().Str(),
                           "Clicks," + folder.string() + "," + (folder / "setup").string() + "\n");
    VObjectRef<HistoryDialog> dialog = HistoryDialog::Create();
    dialog->LoadHistory();
    return VObjectRef<Ctrl>(dialog.Get());
}

VObjectRef<Ctrl> VersionsWithOneCopy()
{
    VObjectRef<MultipleVersionsDialog> dialog(new MultipleVersionsDialog());
    dialog->SetModules({{"Clicks", "1.0", "/opt/clicks"}});
    return VObjectRef<Ctrl>(dialog.Get());
}

std::vector<StartingControl> StartingControls()
{
    return {
        {"downloads row: Run", Made<DownloadPanel>(), Named("Run")},
        {"downloads row: remove", Made<DownloadPanel>(), Named("Clear")},
        {"downloads row: Reveal", Made<DownloadPanel>(), Named("Reveal")},
        {"toolbar: Scan", Made<Toolbar>(), Named("ScanSystemButton")},
        {"sign-in: new account", Made<LoginDialog>(), Named("NewAccountButton")},
        {"sign-in: Login", Made<LoginDialog>(), Named("LoginButton")},
        {"preferences: Browse", Made<PreferencesDialog>(), Named("BrowseButton")},
        {"connection: Retry", Made<ConnectionDialog>(), NamedAndShown("RetryButton")},
        {"support: Send", Made<SupportRequestDialog>(), Named("SendButton")},
        {"developer: Scan", Made<DeveloperDialog>(), Named("Scan")},
        {"developer: Browse", Made<DeveloperDialog>(), Named("Browse")},
        {"developer: 64-bit program", Made<DeveloperDialog>(), Named("ExeW64Browse")},
        {"developer: 32-bit program", Made<DeveloperDialog>(), Named("ExeW32Browse")},
        {"developer: Mac program", Made<DeveloperDialog>(), Named("ExeMacBrowse")},
        {"multiple versions: Show", VersionsWithOneCopy,
         [](Ctrl& panel) -> Ctrl* {
             Ctrl::Children buttons;
             panel.FindChildrenOfClass(CtrlButton::GetStaticClass(), &buttons, true);
             for (size_t i = 0; i < buttons.GetCount(); ++i) {
                 if (static_cast<CtrlButton*>(buttons.GetAt(i))->GetText() == "Show")
                     return buttons.GetAt(i);
             }
             return nullptr;
         }},
        {"history: Run icon", HistoryWithOneRow, HistoryIcon(true), CtrlEvent::eMouseLButtonDown},
        {"history: Reveal icon", HistoryWithOneRow, HistoryIcon(false), CtrlEvent::eMouseLButtonDown},
    };
}

} // namespace

// Every control of the application that starts a program, opens a window, the browser or the file
// manager, removes something or sends a request, under a single, a double and a triple click as
// GDK delivers them: one action each. What the control does is counted, not done.
TEST(ClickRuns, EveryControlThatStartsSomethingActsOncePerClickRun)
{
    const struct {
        const char* name;
        const std::vector<ShellGuiTest::PointerStep>& steps;
    } clicks[] = {
        {"single click", ShellGuiTest::kSingleClick},
        {"double-click", ShellGuiTest::kDoubleClick},
        {"triple click", ShellGuiTest::kTripleClick},
    };
    for (const StartingControl& row : StartingControls()) {
        SCOPED_TRACE(row.where);
        ShellGuiTest::SteppedRoot window(kWidth, kHeight);
        VObjectRef<Ctrl> panel = row.make();
        if (panel->GetRect().w == 0 || panel->GetRect().h == 0)
            panel->SetBounds(0, 0, kWidth, kHeight);
        window.root->AddChild(panel.Get());
        Ctrl* control = row.find(*panel);
        ASSERT_NE(control, nullptr);
        int actions = 0;
        control->SetEventHandler(row.acts, [&actions](const CtrlEvent&) { ++actions; });
        const TPoint<int> at = Centre(*control);
        window.root->OnMouseMove(at, 0);
        ASSERT_EQ(window.root->FindControlAtPoint(at, CtrlEvent::eMouseLButtonDown), control);
        for (const auto& click : clicks) {
            actions = 0;
            ShellGuiTest::PlayLeftButton(*window.root, at, click.steps);
            EXPECT_EQ(actions, 1) << click.name;
        }
        window.root->RemoveChild(panel.Get());
    }
}

// Buttons in general keep counting each press: a toggle flips twice under a double-click and three
// times under a triple click.
TEST(ClickRuns, AToggleStillFlipsAtEveryPress)
{
    ShellGuiTest::SteppedRoot window(200, 100);
    VObjectRef<CtrlButton> toggle = CtrlButton::New();
    toggle->SetBounds(10, 10, 80, 30);
    window.root->AddChild(toggle.Get());
    int actions = 0;
    toggle->SetEventHandler(CtrlEvent::eAction, [&actions](const CtrlEvent&) { ++actions; });
    const TPoint<int> at = Centre(*toggle);
    ShellGuiTest::PlayLeftButton(*window.root, at, ShellGuiTest::kDoubleClick);
    EXPECT_EQ(actions, 2);
    EXPECT_FALSE(toggle->GetBoolValue());
    actions = 0;
    ShellGuiTest::PlayLeftButton(*window.root, at, ShellGuiTest::kTripleClick);
    EXPECT_EQ(actions, 3);
    EXPECT_TRUE(toggle->GetBoolValue());
    window.root->RemoveChild(toggle.Get());
}

// A control that acts once, whose first press brings another of its kind under the pointer: the
// later presses of the run reach neither, and a new click reaches the one now there.
TEST(ClickRuns, TheLaterPressesOfARunReachNoControlTheFirstPressBroughtUnderThePointer)
{
    ShellGuiTest::SteppedRoot window(200, 100);
    std::vector<std::string> acted;
    const auto button = [&](const char* name) {
        VObjectRef<CtrlButton> made = CtrlButton::New();
        made->SetMomentary(true);
        made->SetOneActionPerClickRun(true);
        made->SetBounds(10, 10, 80, 30);
        made->SetEventHandler(CtrlEvent::eAction, [&acted, name](const CtrlEvent&) { acted.push_back(name); });
        return made;
    };
    VObjectRef<CtrlButton> first = button("first");
    VObjectRef<CtrlButton> next = button("next");
    window.root->AddChild(first.Get());
    first->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent&) {
        acted.push_back("first");
        window.root->RemoveChild(first.Get());
        window.root->AddChild(next.Get());
    });
    const TPoint<int> at = Centre(*first);
    for (const auto* steps : {&ShellGuiTest::kDoubleClick, &ShellGuiTest::kTripleClick}) {
        acted.clear();
        ShellGuiTest::PlayLeftButton(*window.root, at, *steps);
        EXPECT_EQ(acted, std::vector<std::string>{"first"});
        window.root->RemoveChild(next.Get());
        window.root->AddChild(first.Get());
    }
    window.root->RemoveChild(first.Get());
    window.root->AddChild(next.Get());
    acted.clear();
    ShellGuiTest::PlayLeftButton(*window.root, at, ShellGuiTest::kSingleClick);
    EXPECT_EQ(acted, std::vector<std::string>{"next"});
    window.root->RemoveChild(next.Get());
}
