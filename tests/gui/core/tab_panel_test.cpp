// The tab panel with a real button group as its tab bar: pages added, tabs made by class name
// and named after the pages, the selection by the tab bar's action and the events of a change.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/core/panels/CtrlTabPanel.h"
#include "tests/gui/core/DrawingFixtures.h"
#include "tests/gui/core/RootStage.h"

using namespace VCtrl;
using namespace CtrlTest;

namespace {

// Drives a CtrlTabPanel through a real CtrlButtonGroup and checks what the user would see and what
// listeners hear. The fixture adds three pages whose focus events, together with the panel's
// action, go into one journal in order of arrival. Tests change the selection through a tab, the
// bar or SelectPage, then compare the journal and the pages' visibility. Registering the
// environment at namespace scope puts the framework in place before any test runs.
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

struct TabFixture {
    VObjectRef<CtrlTabPanel> tabs{new CtrlTabPanel()};
    VObjectRef<CtrlButtonGroup> bar{new CtrlButtonGroup()};
    std::vector<std::string> journal;

    TabFixture()
    {
        tabs->SetBounds(0, 0, 300, 200);
        bar->SetBounds(0, 0, 150, 24);
        // The bar and the handlers are in place before the first AddPage, so the journal also
        // holds the events that adding pages raises.
        tabs->SetTabBar(bar);
        tabs->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { journal.push_back("tabs.action"); });
        for (const char* name : {"One", "Two", "Three"}) {
            VObjectRef<CtrlPanel> page = CtrlPanel::New();
            page->SetName(name);
            // The handlers capture this copy by value, since they run long after the loop has
            // ended.
            const std::string text = name;
            page->SetEventHandler(CtrlEvent::eFocusGained,
                                  [this, text](const CtrlEvent&) { journal.push_back(text + ".gained"); });
            page->SetEventHandler(CtrlEvent::eFocusLost,
                                  [this, text](const CtrlEvent&) { journal.push_back(text + ".lost"); });
            tabs->AddPage(page);
        }
    }

    // One digit per page in page order, so "001" means only the third is visible.
    std::string Visible() const
    {
        std::string states;
        for (int i = 0; i < tabs->GetPageCount(); ++i)
            states += tabs->GetPage(i)->IsVisible() ? "1" : "0";
        return states;
    }
};

TEST(CtrlTabPanel, PagesGetOneTabEachAndTheFirstIsShown)
{
    TabFixture f;
    EXPECT_EQ(f.Visible(), "100");
    // Adding the first page selects it; the two later pages raise nothing.
    EXPECT_EQ(f.journal, std::vector<std::string>({"One.gained", "tabs.action"}));
    ASSERT_EQ(f.bar->GetChildCount(), 3);
    ASSERT_EQ(f.bar->GetButtonCount(), 3);
    const char* names[] = {"One", "Two", "Three"};
    for (int i = 0; i < 3; ++i) {
        auto* tab = static_cast<CtrlButton*>(f.bar->GetChildAt(i));
        EXPECT_EQ(tab->GetText(), names[i]);
        EXPECT_EQ(tab->GetId(), i);
        // The bar's 150 units shared by three tabs give 50 each.
        EXPECT_EQ(tab->GetRect(), TRect<int>(50 * i, 0, 50, 24)) << "laid out by the bar";
        EXPECT_EQ(f.tabs->GetPage(i)->GetParent(), f.tabs.Get());
    }
}

TEST(CtrlTabPanel, AClickOnATabHidesOnePageAndShowsAnother)
{
    TabFixture f;
    f.journal.clear();
    Ctrl* third = f.bar->GetButton(2);
    // SetValue alone does not stand for a click; the action raised next is what the test lets the
    // panel react to.
    third->SetValue(true);
    third->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(f.Visible(), "001");
    EXPECT_EQ(f.journal, std::vector<std::string>({"One.lost", "Three.gained", "tabs.action"}));

    // Selecting the visible page again announces it again.
    f.journal.clear();
    f.tabs->SelectPage(2);
    EXPECT_EQ(f.journal, std::vector<std::string>({"Three.gained", "tabs.action"}));

    // Indices that name no page, and a bar with no selection, change nothing.
    f.journal.clear();
    f.tabs->SelectPage(-1);
    f.tabs->SelectPage(3);
    f.bar->SetValue(-1);
    f.bar->RaiseEvent(CtrlEvent::eAction);
    EXPECT_TRUE(f.journal.empty());
    EXPECT_EQ(f.Visible(), "001");
}

TEST(CtrlTabPanel, ARealClickOnATabInAWindowSelectsItsPage)
{
    TabFixture f;
    RootStage stage;
    stage.root->AddChild(f.bar); // tabs 50 wide at the window's top
    // Moves the panel below the 24 high bar, so the two do not overlap in the window.
    f.tabs->SetBounds(0, 30, 300, 200);
    stage.root->AddChild(f.tabs);
    f.journal.clear();
    // x 125 lies in the third tab, which spans 100 to 150.
    stage.Press(125, 12);
    stage.Release(125, 12);
    EXPECT_EQ(f.Visible(), "001");
    EXPECT_EQ(f.journal, std::vector<std::string>({"One.lost", "Three.gained", "tabs.action"}));
    EXPECT_EQ(f.bar->GetIntValue(), 2);
}

TEST(CtrlTabPanel, ANewTabBarTakesOverTheTabsAndTheListening)
{
    TabFixture f;
    VObjectRef<CtrlButtonGroup> other(new CtrlButtonGroup());
    other->SetBounds(0, 0, 90, 30);
    f.tabs->SetTabBar(other);
    EXPECT_EQ(other->GetButtonCount(), 3);
    // 90 units for three tabs put the second at 30.
    EXPECT_EQ(other->GetChildAt(1)->GetRect(), TRect<int>(30, 0, 30, 30));
    f.journal.clear();
    f.bar->RaiseEvent(CtrlEvent::eAction);
    EXPECT_TRUE(f.journal.empty()) << "the old bar is no longer heard";

    // The tab panel going first leaves the bar without a dangling listener.
    VObjectRef<CtrlButtonGroup> survivor = other;
    // Destroys the panel while the bar lives on through its own references.
    f.tabs.Reset();
    // No expectation follows: the test is that raising the event does not reach the destroyed
    // panel.
    survivor->RaiseEvent(CtrlEvent::eAction);
}

} // namespace
