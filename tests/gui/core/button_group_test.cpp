// The button group with the standard button: group order, the selection and the
// action event it announces, the all-off rule, rebuilding after the children change, and how it
// lays the buttons out. A click is what the standard button does: toggle, then raise eAction.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "tests/gui/core/DrawingFixtures.h"
#include "tests/gui/core/RectText.h"
#include "tests/gui/core/RootStage.h"

using namespace VCtrl;
using namespace CtrlTest;

namespace {

// Registered while statics are initialised, before the tests run; gtest takes ownership and calls
// its set-up ahead of the first test. The variable exists only to have that call made.
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

// Fixed at 40 by 20, so a different size seen later in a test comes from the group's layout.
VObjectRef<CtrlButton> Button(int x, int y, int id = 0)
{
    VObjectRef<CtrlButton> button(new CtrlButton());
    button->Setup(id, TRect<int>(x, y, 40, 20), nullptr, nullptr);
    return button;
}

// The order matters: when the event goes out, the button already has its new state. On a selected
// button this means it has just been switched off.
void Click(Ctrl& button)
{
    button.SetValue(!button.GetBoolValue());
    button.RaiseEvent(CtrlEvent::eAction);
}

// Which buttons of the group are on, in group order: "100" for the first.
std::string OnStates(CtrlButtonGroup& group)
{
    std::string states;
    for (int i = 0; i < group.GetButtonCount(); ++i)
        states += group.GetButton(i)->GetBoolValue() ? "1" : "0";
    return states;
}

// The action events the group sends, as their values.
struct ActionLog {
    // The handler holds this, so the log must stay alive and in place while the group may still
    // send actions.
    explicit ActionLog(CtrlButtonGroup& group)
    {
        group.SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent& e) {
            // An index or an id, depending on the group's mode, and -1 when no button is on.
            values.push_back(e.GetValue().GetInt());
            points.push_back(e.GetPoint());
            // The action must come from the group itself, not be the button's event passed through
            // with its old source.
            EXPECT_EQ(e.GetSource()->GetClass(), CtrlButtonGroup::GetStaticClass());
        });
    }
    std::vector<int> values;
    std::vector<TPoint<int>> points;
};

// A group with buttons at x = 100, 0 and 50 (added in that order), positions locked in place.
VObjectRef<CtrlButtonGroup> LockedGroup(bool useChildID = false)
{
    VObjectRef<CtrlButtonGroup> group(new CtrlButtonGroup());
    group->SetBounds(0, 0, 150, 20);
    // Locked before the first child goes in, so the layout does not move the buttons away from the
    // x values the tests rely on.
    group->SetChildPositionsLocked(true);
    // The ids rise with x, so ordering by position and by id agree here: the button at index 1
    // stands at x = 50 and has id 101.
    group->AddChild(Button(100, 0, 102));
    group->AddChild(Button(0, 0, 100));
    group->AddChild(Button(50, 0, 101));
    if (useChildID)
        group->SetUseChildID(true);
    return group;
}

TEST(CtrlButtonGroup, GroupOrderIsByPositionWhateverTheInsertionOrder)
{
    VObjectRef<CtrlButtonGroup> group = LockedGroup();
    ASSERT_EQ(group->GetButtonCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(group->GetButton(i)->GetX(), 50 * i);
    EXPECT_EQ(group->GetIntValue(), 0);
    EXPECT_EQ(OnStates(*group), "100") << "the first rebuild turns on the first button";
    // A selection is shown by a button that stays on, so the grouped buttons must hold their
    // state.
    EXPECT_FALSE(static_cast<CtrlButton*>(group->GetButton(0))->IsMomentary());

    // Equal keys keep the children's order: (10, 0) and (0, 10), and a plain control is no button.
    VObjectRef<CtrlButtonGroup> ties(new CtrlButtonGroup());
    // Both buttons below have x + y = 10. Ordering by x alone would put the second one first and
    // fail the test.
    ties->SetChildPositionsLocked(true);
    VObjectRef<CtrlButton> first = Button(10, 0);
    VObjectRef<CtrlButton> second = Button(0, 10);
    ties->AddChild(first);
    // Placed between the two buttons, so the count and the indices must both pass over it.
    ties->AddChild(Ctrl::New());
    ties->AddChild(second);
    ASSERT_EQ(ties->GetButtonCount(), 2);
    EXPECT_EQ(ties->GetButton(0), first.Get());
    EXPECT_EQ(ties->GetButton(1), second.Get());
}

TEST(CtrlButtonGroup, AClickMovesTheSelectionAndIsAnnouncedAsTheGroupsAction)
{
    for (const bool useChildID : {false, true}) {
        VObjectRef<CtrlButtonGroup> group = LockedGroup(useChildID);
        ActionLog log(*group);
        Click(*group->GetButton(1));
        // The same button in both modes: its index, or the id it was made with.
        const int expected = useChildID ? 101 : 1;
        EXPECT_EQ(log.values, std::vector<int>({expected}));
        // Click names no point, so what arrives is the button's own offset in the group.
        EXPECT_EQ(log.points.back(), TPoint<int>(50, 0)) << "the point moved into the group's coordinates";
        EXPECT_EQ(group->GetIntValue(), expected);
        EXPECT_EQ(OnStates(*group), "010");

        // The selected button clicked again without all-off: it stays on, nothing is sent.
        Click(*group->GetButton(1));
        // Click itself switched the button off, so the "010" below means the group switched it on
        // again, and the log still holds only the first click.
        EXPECT_EQ(log.values.size(), 1u);
        EXPECT_EQ(OnStates(*group), "010");
        EXPECT_EQ(group->GetIntValue(), expected);
    }
}

TEST(CtrlButtonGroup, WithAllOffTheSelectedButtonTurnsEverythingOff)
{
    VObjectRef<CtrlButtonGroup> group = LockedGroup();
    VFoundation::SerializationNode node("CtrlButtonGroup", "", 1);
    node.SetAttribute("optAllOffAllowed", "true");
    // The lock is written into the node too, so that the load leaves the buttons where they were
    // put.
    node.SetAttribute("optChildPositionsAreLocked", "true");
    group->Serialize(&node, VFoundation::kSerializeLoad);
    ASSERT_TRUE(group->GetAllOffAllowed());
    ActionLog log(*group);
    // The first button is already on since the first rebuild, so a single click is enough to reach
    // "none".
    Click(*group->GetButton(0));
    EXPECT_EQ(log.values, std::vector<int>({-1}));
    EXPECT_EQ(group->GetIntValue(), -1);
    EXPECT_EQ(OnStates(*group), "000");

    // Rebuilding keeps "none".
    group->AddChild(Button(200, 0));
    // Unlike the first rebuild, this one must not turn on the first button: having none selected
    // counts as a choice to keep.
    EXPECT_EQ(group->GetIntValue(), -1);
    EXPECT_EQ(OnStates(*group), "0000");
}

TEST(CtrlButtonGroup, RemovingTheSelectedLastButtonSelectsTheNewLast)
{
    for (const bool useChildID : {false, true}) {
        VObjectRef<CtrlButtonGroup> group = LockedGroup(useChildID);
        Click(*group->GetButton(2));
        // This reference keeps the button alive after the group lets go of it, so its listeners
        // can be checked below.
        VObjectRef<Ctrl> last(group->GetButton(2));
        group->RemoveChild(last);
        EXPECT_EQ(group->GetButtonCount(), 2);
        // Index 2 and id 102 no longer exist, so the selection falls back to the last button left,
        // at index 1 with id 101.
        EXPECT_EQ(group->GetIntValue(), useChildID ? 101 : 1);
        EXPECT_EQ(OnStates(*group), "01");
        EXPECT_TRUE(last->GetListeners().empty()) << "a removed button no longer reaches the group";
    }

    // By id, a selected id that a button still has survives a rebuild.
    VObjectRef<CtrlButtonGroup> group = LockedGroup(true);
    Click(*group->GetButton(0));
    // At x = 300 it is last by position, but its id is the lowest. In id mode the group orders by
    // id, so it becomes button 0 and the selected one moves from index 0 to 1 while the value
    // stays 100.
    group->AddChild(Button(300, 0, 99));
    EXPECT_EQ(group->GetIntValue(), 100);
    EXPECT_EQ(group->GetButton(0)->GetId(), 99);
    EXPECT_EQ(OnStates(*group), "0100");
}

TEST(CtrlButtonGroup, TheGroupReplacesListenersAttachedBeforeIt)
{
    // Both recorders are declared ahead of the button and the group, so they outlive the objects
    // that hold plain pointers to them.
    struct Recorder : ICtrlListener {
        int events = 0;
        void HandleControlEvent(const CtrlEvent&) override { ++events; }
    } before, after;
    VObjectRef<CtrlButton> button = Button(0, 0);
    button->AddListener(&before);
    VObjectRef<CtrlButtonGroup> group(new CtrlButtonGroup());
    group->AddChild(button);
    // Attached once the group has taken over the button, so it stays next to the group's own
    // listener.
    button->AddListener(&after);
    int groupActions = 0;
    group->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent&) { ++groupActions; });
    Click(*button);
    Click(*button);
    EXPECT_EQ(before.events, 0);
    // One event per click: the group switching the button back on sends nothing further to the
    // button's listeners.
    EXPECT_EQ(after.events, 2);
    EXPECT_EQ(groupActions, 0) << "one button, always on: clicking it again sends nothing";

    // The buttons' other events come out as the group's own.
    int focus = 0;
    group->SetEventHandler(CtrlEvent::eFocusGained, [&](const CtrlEvent& e) {
        // The handler sees the group as the source although the button raised the event.
        EXPECT_EQ(e.GetSource(), group.Get());
        ++focus;
    });
    button->RaiseEvent(CtrlEvent::eFocusGained);
    EXPECT_EQ(focus, 1);

    group->SetEnabled(false);
    EXPECT_FALSE(button->IsEnabled());
}

TEST(CtrlButtonGroup, MadeInCodeARowWithoutGapsReadFromASkinAColumnWithMargins)
{
    VObjectRef<CtrlButtonGroup> row(new CtrlButtonGroup());
    row->Setup(0, TRect<int>(0, 0, 150, 20), nullptr, nullptr);
    for (int i = 0; i < 3; ++i)
        row->AddChild(Button(0, 0));
    // The width of 150 is shared by three with no gap, so each button is stretched from 40 to 50
    // and the third starts at 100.
    EXPECT_EQ(Text(row->GetChildAt(0)->GetRect()), "0,0,50,20");
    EXPECT_EQ(Text(row->GetChildAt(2)->GetRect()), "100,0,50,20");

    VObjectRef<CtrlButtonGroup> column(new CtrlButtonGroup());
    // The sizes come out even: a width of 40 less two margins of 2 leaves 36, and a height of 68
    // less two margins and two gaps of 2 leaves 60, or 20 a button. The third starts at 2 + 2 * 22
    // = 46.
    column->SetBounds(0, 0, 40, 68);
    VFoundation::SerializationNode node("CtrlButtonGroup", "", 1);
    column->Serialize(&node, VFoundation::kSerializeLoad);
    for (int i = 0; i < 3; ++i)
        column->AddChild(Button(0, 0));
    EXPECT_EQ(Text(column->GetChildAt(0)->GetRect()), "2,2,36,20");
    EXPECT_EQ(Text(column->GetChildAt(2)->GetRect()), "2,46,36,20");

    VFoundation::SerializationNode written("CtrlButtonGroup", "", 1);
    // Saving writes these settings out although the node it was loaded from named none; the
    // spacing of 2 is the gap in the rectangles above.
    column->Serialize(&written, VFoundation::kSerializeSave);
    EXPECT_EQ(written.GetAttribute("optUseChildID"), "false");
    EXPECT_EQ(written.GetAttribute("optAllOffAllowed"), "false");
    EXPECT_EQ(written.GetAttribute("intIntraSpacing"), "2");
}

} // namespace

namespace {

// The order of the members matters: the page is loaded into the stage's root, so the stage must be
// made first, and it is destroyed last.
struct SkinGroups {
    RootStage stage;
    VObjectRef<Ctrl> page = LoadFixturePage(*stage.root, "button_groups.skin");

    CtrlButtonGroup& Group(const char* name)
    {
        Ctrl* found = page ? page->FindChildByName(name, false) : nullptr;
        EXPECT_TRUE(found && found->IsKindOf(CtrlButtonGroup::GetStaticClass())) << name;
        return *static_cast<CtrlButtonGroup*>(found);
    }
};

TEST(CtrlButtonGroup, FromASkinIndicesFollowPositionsAndIdsTheIds)
{
    SkinGroups skin;
    ASSERT_TRUE(skin.page);
    CtrlButtonGroup& byPosition = skin.Group("byPosition");
    ASSERT_EQ(byPosition.GetButtonCount(), 3);
    EXPECT_EQ(byPosition.GetButton(0)->GetName(), "left");
    EXPECT_EQ(byPosition.GetButton(1)->GetName(), "middle");
    EXPECT_EQ(byPosition.GetButton(2)->GetName(), "right");
    EXPECT_EQ(byPosition.GetChildAt(0)->GetName(), "right") << "the children keep the file's order";

    ActionLog positions(byPosition);
    Click(*byPosition.GetButton(1));
    EXPECT_EQ(positions.values, std::vector<int>({1}));

    CtrlButtonGroup& byId = skin.Group("byId");
    ASSERT_TRUE(byId.GetUseChildID());
    ActionLog ids(byId);
    // The first click moves the selection to id 101. The second one hits the selected button, and
    // since this group allows all off, it sends -1.
    Click(*byId.GetButton(1));
    EXPECT_EQ(ids.values, std::vector<int>({101}));
    EXPECT_EQ(byId.GetIntValue(), 101);
    Click(*byId.GetButton(1));
    EXPECT_EQ(ids.values, std::vector<int>({101, -1})) << "all off allowed";
    EXPECT_EQ(OnStates(byId), "000");
}

TEST(CtrlButtonGroup, RealClicksThroughTheWindowSelectAndAnnounce)
{
    // The buttons read from the skin are the standard buttons: a press and a release on one
    // toggles it and raises its action, which the group turns into its own.
    SkinGroups skin;
    ASSERT_TRUE(skin.page);
    CtrlButtonGroup& byPosition = skin.Group("byPosition");
    ActionLog positions(byPosition);
    // The button starts at x = 60 in the window, so the press lands 15 to the right of its left
    // edge and 10 below the group's top.
    skin.stage.Press(75, 20); // "middle", at 50 in the group at (10, 10)
    skin.stage.Release(75, 20);
    EXPECT_EQ(positions.values, std::vector<int>({1}));
    EXPECT_EQ(OnStates(byPosition), "010");
    skin.stage.Press(75, 20);
    skin.stage.Release(75, 20);
    EXPECT_EQ(positions.values.size(), 1u) << "the selected button again, all-off not allowed";
    EXPECT_EQ(OnStates(byPosition), "010");

    CtrlButtonGroup& byId = skin.Group("byId");
    ActionLog ids(byId);
    skin.stage.Press(135, 50); // "right", id 102
    skin.stage.Release(135, 50);
    // The same spot again: the button is now the selected one, so this click turns everything off
    // and the log ends in -1.
    skin.stage.Press(135, 50);
    skin.stage.Release(135, 50);
    EXPECT_EQ(ids.values, std::vector<int>({102, -1}));
    EXPECT_EQ(OnStates(byId), "000");
}

TEST(CtrlButtonGroup, ASkinGroupWithoutContainerAttributesIsAColumnWithMargins)
{
    SkinGroups skin;
    CtrlButtonGroup& column = skin.Group("column");
    ASSERT_EQ(column.GetChildCount(), 3);
    // Each top lies 22 below the one before, a height of 20 and a gap of 2, as in the column made
    // from an empty node.
    EXPECT_EQ(Text(column.GetChildAt(0)->GetRect()), "2,2,36,20");
    EXPECT_EQ(Text(column.GetChildAt(1)->GetRect()), "2,24,36,20");
    EXPECT_EQ(Text(column.GetChildAt(2)->GetRect()), "2,46,36,20");
    // Reading from a skin ends with the first button on, just as adding buttons in code does.
    EXPECT_EQ(OnStates(column), "100");
}

} // namespace
