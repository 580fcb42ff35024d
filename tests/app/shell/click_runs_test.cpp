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
#include "app/dialogs/PellucorDialog.h"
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
#include <utility>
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
// GDK delivers them: one action each. Four quick presses are a triple click and a new run, as GDK
// counts them: two actions. What the control does is counted, not done.
TEST(ClickRuns, EveryControlThatStartsSomethingActsOncePerClickRun)
{
    const struct {
        const char* name;
        const std::vector<ShellGuiTest::PointerStep>& steps;
        int actions;
    } clicks[] = {
        {"single click", ShellGuiTest::kSingleClick, 1},
        {"double-click", ShellGuiTest::kDoubleClick, 1},
        {"triple click", ShellGuiTest::kTripleClick, 1},
        {"four quick presses", ShellGuiTest::kFourPresses, 2},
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
            EXPECT_EQ(actions, click.actions) << click.name;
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

namespace {

// Acts at each press, as a list that picks on the press does, and at a double-click as at a press.
class PressActor : public Ctrl {
public:
    explicit PressActor(std::function<void()> act) : m_act(std::move(act)) {}
    bool OnMouseLButtonDown(const TPoint<int>&, int) override
    {
        m_act();
        return true;
    }
    bool OnMouseLButtonDblClick(const TPoint<int>& point, int flags) override
    {
        return OnMouseLButtonDown(point, flags);
    }

private:
    std::function<void()> m_act;
};

VObjectRef<CtrlButton> NotingButton(const char* name, std::vector<std::string>& acted, bool actsOnce)
{
    VObjectRef<CtrlButton> button = CtrlButton::New();
    button->SetMomentary(true);
    button->SetOneActionPerClickRun(actsOnce);
    button->SetBounds(10, 10, 80, 30);
    button->SetEventHandler(CtrlEvent::eAction, [&acted, name](const CtrlEvent&) { acted.push_back(name); });
    return button;
}

} // namespace

// Where the root itself must hold a later press of a run back: a control that acts once which the
// run's first press brought under the pointer, a control inside one whose switch is on, and a
// control that holds the mouse captured. Each row builds its controls in a root of its own and
// answers where the run's presses land.
TEST(ClickRuns, ALaterPressOfARunActsOnNothingThatActsOnce)
{
    const struct {
        const char* name;
        const std::vector<ShellGuiTest::PointerStep>& click;
        std::function<TPoint<int>(VCtrl::CtrlRoot&, std::vector<std::string>&)> build;
        std::vector<std::string> acted;
    } rows[] = {
        {"an ordinary button whose first press reveals a Run button there: the second press is not Run's",
         ShellGuiTest::kDoubleClick,
         [](VCtrl::CtrlRoot& root, std::vector<std::string>& acted) {
             VObjectRef<CtrlButton> run = NotingButton("run", acted, true);
             run->SetVisible(false);
             VObjectRef<CtrlButton> show = NotingButton("show", acted, false);
             show->SetEventHandler(CtrlEvent::eAction, [&acted, show = show.Get(), run = run.Get()](const CtrlEvent&) {
                 acted.push_back("show");
                 show->SetVisible(false);
                 run->SetVisible(true);
             });
             root.AddChild(run.Get());
             root.AddChild(show.Get());
             return Centre(*show);
         },
         {"show"}},
        {"a button inside a panel whose switch is on: the switch comes from the parent",
         ShellGuiTest::kDoubleClick,
         [](VCtrl::CtrlRoot& root, std::vector<std::string>& acted) {
             VObjectRef<Ctrl> panel(new Ctrl());
             panel->SetBounds(0, 0, 150, 80);
             panel->SetOneActionPerClickRun(true);
             VObjectRef<CtrlButton> inner = NotingButton("inner", acted, false);
             panel->AddChild(inner.Get());
             root.AddChild(panel.Get());
             return Centre(*inner);
         },
         {"inner"}},
        {"a control that acts at each press and holds the mouse captured: the triple click acts once",
         ShellGuiTest::kTripleClick,
         [](VCtrl::CtrlRoot& root, std::vector<std::string>& acted) {
             VObjectRef<Ctrl> list(new PressActor([&acted] { acted.push_back("list"); }));
             list->SetBounds(10, 10, 80, 30);
             list->SetOneActionPerClickRun(true);
             root.AddChild(list.Get());
             root.SetMouseCapture(list.Get());
             return Centre(*list);
         },
         {"list"}},
    };
    for (const auto& row : rows) {
        ShellGuiTest::SteppedRoot window(200, 100);
        std::vector<std::string> acted;
        const TPoint<int> at = row.build(*window.root, acted);
        ShellGuiTest::PlayLeftButton(*window.root, at, row.click);
        EXPECT_EQ(acted, row.acted) << row.name;
        window.root->RemoveAllChildren();
    }
}

namespace {

// The message dialog's answers, the dialog closed at each.
class ClosingAnswers : public ShellGuiTest::ResultLog {
public:
    explicit ClosingAnswers(PellucorDialog& dialog) : m_dialog(dialog) {}
    void HandleControlEvent(const CtrlEvent& event) override
    {
        ResultLog::HandleControlEvent(event);
        if (event.GetType() == CtrlEvent::eAction)
            m_dialog.HideDialog();
    }

private:
    PellucorDialog& m_dialog;
};

} // namespace

// A dialog slides into the window and out of it, and to the user it opens and closes as a window
// does: the rest of the click run that opened or closed it acts on nothing, neither in the dialog
// nor beneath it, as the application's windows share one run. A slow double-click (its second press
// 380 ms after the first, within GTK's 400 ms) finds the slide of 300 ms ended.
TEST(ClickRuns, ADialogOpenedOrClosedByAClickRunTakesNoneOfItsLaterPresses)
{
    const auto slowDoubleClick = [](uint32_t from) {
        return std::vector<ShellGuiTest::PointerStep>{{GDK_BUTTON_PRESS, from},
                                                      {GDK_BUTTON_RELEASE, from + 30},
                                                      {GDK_BUTTON_PRESS, from + 380},
                                                      {GDK_2BUTTON_PRESS, from + 380},
                                                      {GDK_BUTTON_RELEASE, from + 420}};
    };
    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening ? "a button whose click opens the dialog over it"
                             : "the dialog's button, which closes it");
        ShellGuiTest::SteppedRoot window(kWidth, kHeight);
        VObjectRef<PellucorDialog> dialog(new PellucorDialog());
        dialog->SetHost(VObjectRef<Ctrl>(window.root.Get()));
        ClosingAnswers answers(*dialog);
        dialog->SetMessage(1, "Zarn Pellucor", "Done.", &answers, "OK", "", "");
        dialog->ShowDialog();
        window.Step(DialogBase::kSlideDurationMs);
        const TRect<int> ok = dialog->GetButton(0)->GetAbsoluteRect();
        // Beneath the dialog's OK: a toggle, or the button that opens the dialog.
        VObjectRef<CtrlButton> beneath = CtrlButton::New();
        beneath->SetBounds(ok);
        int actionsBeneath = 0;
        beneath->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent&) {
            ++actionsBeneath;
            if (opening)
                dialog->ShowDialog();
        });
        window.root->AddChild(beneath.Get());
        if (opening) {
            beneath->SetMomentary(true);
            dialog->HideDialog();
            window.Step(DialogBase::kSlideDurationMs);
            ASSERT_EQ(dialog->GetParent(), nullptr);
        } else {
            window.root->RemoveChild(dialog.Get());
            window.root->AddChild(dialog.Get()); // over the toggle
        }
        const std::vector<ShellGuiTest::PointerStep> click = slowDoubleClick(opening ? 200000 : 100000);
        ShellGuiTest::PlayLeftButton(
            *window.root, Centre(*beneath), click,
            [&](uint32_t ms) {
                if (ms == click[2].time)
                    window.Step(DialogBase::kSlideDurationMs + 50);
            },
            &VCtrl::ClickRuns::Application());
        EXPECT_EQ(actionsBeneath, opening ? 1 : 0);
        EXPECT_EQ(answers.results, opening ? std::vector<int>{} : std::vector<int>{0});
        EXPECT_EQ(dialog->GetParent() != nullptr, opening) << "the dialog as the run's first click left it";
        dialog->SetHost(nullptr);
        window.root->RemoveAllChildren();
    }
}

// A dialog a key closes (Return, Escape) ends the click run that opened it: a click at once on the
// button that opened it, where the click that did landed, opens it again. A key is never half of a
// double-click; the key passes the application's gate first, as every event does.
TEST(ClickRuns, AClickRightAfterAKeyClosedADialogActs)
{
    const struct {
        const char* name;
        int key;
        unsigned keyval;
        uint32_t from; // the application's run is the whole program's: each row at a time of its own
    } rows[] = {{"Return", 13, GDK_KEY_Return, 300000}, {"Escape", 27, GDK_KEY_Escape, 400000}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ShellGuiTest::SteppedRoot window(kWidth, kHeight);
        VObjectRef<PellucorDialog> dialog(new PellucorDialog());
        dialog->SetHost(VObjectRef<Ctrl>(window.root.Get()));
        ClosingAnswers answers(*dialog);
        dialog->SetMessage(1, "Zarn Pellucor", "Done.", &answers, "OK", "", "");
        std::vector<std::string> acted;
        VObjectRef<CtrlButton> opener = NotingButton("opened", acted, true);
        opener->SetBounds(10, kHeight - 40, 80, 30); // beside the dialog, as a sign-in's button
        opener->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent&) {
            acted.push_back("opened");
            dialog->ShowDialog();
        });
        window.root->AddChild(opener.Get());
        const auto clickAt = [&](uint32_t time) {
            ShellGuiTest::PlayLeftButton(*window.root, Centre(*opener),
                                         {{GDK_BUTTON_PRESS, time}, {GDK_BUTTON_RELEASE, time + 30}}, {},
                                         &VCtrl::ClickRuns::Application());
            window.Step(DialogBase::kSlideDurationMs);
        };
        clickAt(row.from);
        ASSERT_NE(dialog->GetParent(), nullptr) << "the click opened no dialog";
        GdkEvent key{};
        key.key.type = GDK_KEY_PRESS;
        key.key.time = row.from + 150;
        key.key.keyval = row.keyval;
        ASSERT_TRUE(VCtrl::ClickRuns::Application().Admits(key, window.root.Get()));
        ASSERT_TRUE(window.root->OnKeyDown(row.key, 0));
        window.Step(DialogBase::kSlideDurationMs);
        ASSERT_EQ(dialog->GetParent(), nullptr) << "the key left the dialog up";
        clickAt(row.from + 250);
        EXPECT_EQ(acted, (std::vector<std::string>{"opened", "opened"}));
        dialog->SetHost(nullptr);
        window.root->RemoveAllChildren();
    }
}
