// CtrlPopupButton and CtrlPopupButtonStepper: the selection rules, the stepper's wrapping and
// its events, and the shared menu the button opens under itself, chosen through the root.

#include <gtest/gtest.h>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/buttons/CtrlPopupButton.h"
#include "gui/controls/buttons/CtrlPopupButtonStepper.h"
#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/menus/CtrlOptionMenuCheckItem.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;

namespace {

// Exercises a popup button free-standing, inside a stepper, and placed in a root that receives
// clicks. The selection tests set indexes and texts directly and read the index back. The stepper
// tests raise eAction on the inner arrow buttons, then read the index from the stepper and the
// events from a log attached to it. The menu tests need Setup with a root before the press,
// because the menu is hosted among the root's children, and the choice comes back to the button as
// its new index.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// An empty list gives a button with no selection. With texts, the first one is already selected on
// return, so callers that need another state must call SetValue afterwards.
VObjectRef<CtrlPopupButton> MakeButton(std::initializer_list<const char*> texts)
{
    VObjectRef<CtrlPopupButton> button = CtrlPopupButton::Create();
    for (const char* text : texts)
        button->AddItem(text, nullptr);
    return button;
}

} // namespace

TEST(PopupButton, SelectionRules)
{
    // With no entries the index is -1 and the text is a placeholder, not an empty string.
    VObjectRef<CtrlPopupButton> button = MakeButton({});
    EXPECT_EQ(button->GetSelectedText(), SString("No item"));
    EXPECT_EQ(button->GetIntValue(), -1);
    button->AddItem("Low", nullptr);
    EXPECT_EQ(button->GetSelectedText(), SString("Low")) << "the first entry becomes selected";
    button->AddItem("Mid", nullptr);
    button->AddItem("High", nullptr);
    EXPECT_EQ(button->GetIntValue(), 0) << "later entries do not move the selection";

    // Too large an index is held at the last entry: 10 with three entries becomes 2. A negative
    // one is kept as given, so -5 reads back as -5 and means no selection.
    button->SetValue(10);
    EXPECT_EQ(button->GetIntValue(), 2);
    button->SetValue(-5);
    EXPECT_EQ(button->GetIntValue(), -5);
    EXPECT_EQ(button->GetSelectedText(), SString("No item"));

    // The two failures have texts of their own; 3 is the first index past the three entries.
    EXPECT_EQ(button->GetItemText(-1), SString("Negative index"));
    EXPECT_EQ(button->GetItemText(3), SString("Out of range"));
    // The search is case-sensitive and answers -1 when no entry matches.
    EXPECT_EQ(button->FindItem("Mid"), 1);
    EXPECT_EQ(button->FindItem("mid"), -1);
    button->SelectItem("High");
    EXPECT_EQ(button->GetIntValue(), 2);
    // An unknown text drops the selection instead of leaving "High" selected.
    button->SelectItemByText("None such");
    EXPECT_EQ(button->GetSelectedText(), SString("No item"));

    button->RemoveAllItems();
    EXPECT_EQ(button->GetIntValue(), -1);
    // With no entries the last index is 0 - 1, so holding 1 at the end gives -1 as well.
    button->SetValue(1);
    EXPECT_EQ(button->GetIntValue(), -1) << "nothing to select";
}

// The value is index / (count - 1): entry 2 of five gives 2 / 4 = 0.5. A single entry would divide
// by zero, so it has to give 0.
TEST(PopupButton, TheFloatValueIsTheShareOfTheList)
{
    VObjectRef<CtrlPopupButton> five = MakeButton({"a", "b", "c", "d", "e"});
    five->SetValue(2);
    EXPECT_FLOAT_EQ(five->GetFloatValue(), 0.5f);
    VObjectRef<CtrlPopupButton> one = MakeButton({"a"});
    EXPECT_FLOAT_EQ(one->GetFloatValue(), 0.0f);
}

TEST(PopupButtonStepper, StepsWrapBothWaysAndRaiseOneEventEach)
{
    VObjectRef<CtrlPopupButtonStepper> stepper = CtrlPopupButtonStepper::Create();
    EventLog log;
    log.Attach(*stepper);
    CtrlButton* increment = stepper->GetIncrementButton();
    CtrlButton* decrement = stepper->GetDecrementButton();

    increment->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(log.Count("8000000"), 1) << "an event even without entries";
    EXPECT_EQ(stepper->GetIntValue(), -1);

    CtrlPopupButton* popup = stepper->GetPopupButton();
    for (const char* text : {"a", "b", "c"})
        popup->AddItem(text, nullptr);
    // Adding entries has selected the first, so the selection is taken away again to test stepping
    // from -1. Clearing the log drops what was recorded before.
    stepper->SetValue(-1);
    log.events.clear();
    decrement->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(stepper->GetIntValue(), -1) << "nothing to step back from";
    EXPECT_EQ(log.Count("8000000"), 0);
    increment->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(stepper->GetIntValue(), 0);

    // Setting the value directly adds no event: the final count of 3 is the step from -1 to 0 and
    // the two wraps.
    stepper->SetValue(2);
    increment->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(stepper->GetIntValue(), 0) << "past the last to the first";
    decrement->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(stepper->GetIntValue(), 2) << "before the first to the last";
    EXPECT_EQ(stepper->GetSelectedText(), SString("c"));
    EXPECT_EQ(stepper->FindItem("b"), 1);
    EXPECT_EQ(log.Count("8000000"), 3);
}

TEST(PopupButtonStepper, ThePopupTakesFourFifthsAndTheButtonsShareTheRest)
{
    VObjectRef<CtrlPopupButtonStepper> stepper = CtrlPopupButtonStepper::Create();
    stepper->SetBounds(0, 0, 100, 20);
    // Of 100 x 20 the popup takes 80. The arrows get the remaining 20 in width and half the
    // height, 10, with decrement on top.
    EXPECT_EQ(stepper->GetPopupButton()->GetRect(), TRect<int>(0, 0, 80, 20));
    EXPECT_EQ(stepper->GetDecrementButton()->GetRect(), TRect<int>(80, 0, 20, 10));
    EXPECT_EQ(stepper->GetIncrementButton()->GetRect(), TRect<int>(80, 10, 20, 10));
    EXPECT_TRUE(stepper->GetPopupButton()->IsTransient());
    EXPECT_TRUE(stepper->GetIncrementButton()->IsMomentary());
}

TEST(PopupButtonMenu, APressOpensTheSharedMenuWithTheSelectedRowChecked)
{
    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlPopupButton> button = MakeButton({"Small", "Medium", "Large"});
    // The button covers x 40 to 160 and y 30 to 52 in the root, so the click at (60, 40) lands on
    // it.
    button->Setup(3, TRect<int>(40, 30, 120, 22), root, nullptr);
    button->SetValue(1);
    EventLog log;
    log.Attach(*button);

    ClickThroughRoot(*root, TPoint<int>(60, 40));
    // The menu as its focus panel, sorted on top, hosts it (borrowing it would reset it).
    auto* host = dynamic_cast<CtrlFocusPanel*>(root->GetChildAt(root->GetChildCount() - 1));
    ASSERT_NE(host, nullptr);
    auto* menu = dynamic_cast<CtrlOptionMenu*>(host->GetPopup());
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->IsOpen());
    ASSERT_EQ(menu->GetRowCount(), 3);
    // Just the selected entry gets a check item; row 0 is another type, which is why its cast
    // below must give null.
    auto* checked = dynamic_cast<CtrlOptionMenuCheckItem*>(menu->GetRow(1));
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->IsChecked());
    EXPECT_EQ(dynamic_cast<CtrlOptionMenuCheckItem*>(menu->GetRow(0)), nullptr);
    // The top is 30 + 22 - 1 = 51, so the menu overlaps the button by one pixel.
    EXPECT_EQ(menu->GetPosition(), TPoint<int>(40, 51)) << "under the button, over its bottom line";
    EXPECT_EQ(menu->GetWidth(), 120) << "as wide as the button";
    EXPECT_FALSE(menu->GetRoundAllCorners());
    EXPECT_EQ(log.Count("2"), 1);

    // The row's place is copied before the click, since choosing a row closes the menu. The
    // offsets 10 and 5 keep the point inside the row.
    const TRect<int> third = menu->GetRow(2)->GetAbsoluteRect();
    log.events.clear();
    ClickThroughRoot(*root, TPoint<int>(third.x + 10, third.y + 5));
    EXPECT_EQ(button->GetIntValue(), 2);
    EXPECT_EQ(log.Count("8000000"), 1);
    EXPECT_FALSE(menu->IsOpen());
}

TEST(PopupButtonMenu, ADisabledButtonOrOneOutsideAWindowOpensNothing)
{
    VObjectRef<CtrlPopupButton> loose = MakeButton({"a"});
    loose->SetBounds(0, 0, 50, 20);
    // The press is reported as handled even though there is no root to supply a menu.
    EXPECT_TRUE(loose->OnMouseLButtonDown(TPoint<int>(5, 5), 0));

    VObjectRef<CountingRoot> root(new CountingRoot());
    VObjectRef<CtrlPopupButton> button = MakeButton({"a"});
    button->Setup(3, TRect<int>(40, 30, 120, 22), root, nullptr);
    button->SetEnabled(false);
    // A disabled button refuses the press, unlike the loose one above. The null answer from the
    // root then shows that no menu was made.
    EXPECT_FALSE(button->OnMouseLButtonDown(TPoint<int>(5, 5), 0));
    EXPECT_FALSE(root->GetContextMenu(false, false, false, nullptr));
}
