// The style inspector and its parent editor over the process-wide style registry: rows in byte
// order, new styles and their names, the class menu, selection, renaming, deleting with its
// refusal and question, and the parent list with its moves and its menu of candidates.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/system/Preferences.h"
#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/menus/CtrlOptionMenuCheckItem.h"
#include "gui/controls/menus/CtrlOptionMenuDivider.h"
#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlAnchorPanel.h"
#include "gui/core/panels/GradientPanelStyle.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "gui/inspectors/CtrlParentInspector.h"
#include "gui/inspectors/CtrlStyleEditor.h"
#include "gui/inspectors/CtrlStyleInspector.h"
#include "gui/inspectors/Inspectors.h"
#include "gui/special/SpecialisedControls.h"
#include "tests/gui/inspectors/InspectorsTestSupport.h"
#include "tests/support/gui/TestFonts.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using VFoundation::SString;
using ParentInspector = CtrlStyleInspector::CtrlParentInspector;

namespace {

// Drives a style inspector as a user would, through its row controls, menus and buttons, and
// checks what reaches the style registry, the style editor and the parent editor. The registry
// outlives a single test, so the fixture notes the names a test registers and removes them
// afterwards. Alerts and questions land in vectors, and the reply to a question is set before the
// action that asks it. The last two tests do without the fixture: one uses a parent editor by
// itself, the other draws the inspector and compares pixels. Googletest owns the environment
// object registered here.
const auto* const kFramework =
    ::testing::AddGlobalTestEnvironment(new ZpTest::InspectorsFramework("com.zarnworks.pellucor.styleinspectortest"));

// A style class two steps below CtrlStyle, for the class menu's submenus.
class DeepPanelStyle : public GradientPanelStyle {
    V_DECLARE_CLASS(DeepPanelStyle)
    explicit DeepPanelStyle(VClass* cls = nullptr) : GradientPanelStyle(ThisClassOr(cls)) {}
};
V_IMPLEMENT_CREATABLE_CLASS(DeepPanelStyle, GradientPanelStyle)

// Counts the action events of the controls it listens to.
struct ActionCounter : ICtrlListener {
    // Runs on for the listener's whole life, so a test compares it with a value saved before the
    // step.
    int actions = 0;
    void HandleControlEvent(const CtrlEvent& event) override
    {
        // Other event types pass uncounted, so an expected number covers actions alone.
        if (event.GetType() == CtrlEvent::eAction)
            ++actions;
    }
};

class StyleInspectorTest : public ::testing::Test {
protected:
    StyleInspectorTest() : root(new CtrlRoot(nullptr, TRect<int>(0, 0, 1400, 700)))
    {
        // The inspector needs the root in Setup, so the root is made first, in the initialiser
        // list.
        inspector = VObjectRef<CtrlStyleInspector>(new CtrlStyleInspector());
        inspector->Setup(0, TRect<int>(0, 0, 1400, 700), root.Get(), nullptr);
        inspector->SetAlertFunction([this](const SString& text) { alerts.push_back(text.c_str()); });
        // The lambda reads answer when the question is asked, not when it is installed, so a test
        // can change its reply between two deletions.
        inspector->SetQuestionFunction([this](const char* text) {
            questions.push_back(text);
            return answer;
        });
    }
    ~StyleInspectorTest() override
    {
        // Both lambdas capture this and use vectors declared after the inspector, which are
        // destroyed before it. Dropping the reference in the destructor's body releases it while
        // those vectors still exist, and before the styles it shows leave the registry.
        inspector.Reset();
        // Looked up by name, because a test may have renamed or deleted the style already; the
        // lookup then gives null and the name is skipped. A rename therefore needs its new name
        // added to the list too.
        for (const std::string& name : added)
            if (CtrlStyle* style = CtrlStyle::Find(name.c_str()))
                CtrlStyle::Unregister(*style);
    }

    // A registered style named name, with the parents given; removed after the test.
    VObjectRef<CtrlStyle> AddStyle(const char* name, std::vector<VObjectRef<CtrlStyle>> parents = {})
    {
        // The style is complete, with name and parents, before it is registered. The returned
        // reference is to the registered object itself, so tests can compare it with what a lookup
        // by name finds. Callers build the table afterwards, before they look for the new row.
        VObjectRef<CtrlStyle> style(new CtrlStyle());
        style->SetName(name);
        for (auto& parent : parents)
            style->AddParent(parent);
        CtrlStyle::Register(style, kRegisterReplace);
        added.push_back(name);
        return style;
    }

    CtrlTableView& Table() const { return *inspector->GetTable(); }
    // Counted in the name column; the first test checks that the other three columns have as many
    // cells.
    int Rows() const { return Table().GetColumn(0)->GetCellCount(); }
    Ctrl* Hosted(int column, int row) const
    {
        // The cast is unchecked, so column must be one whose cells host controls: 0 for the name
        // boxes or 2 for the parents buttons. The class and filename columns are read through the
        // cell's own text instead.
        auto* host = static_cast<CtrlCellHost*>(Table().GetCell(column, row).Get());
        return host ? host->GetControl().Get() : nullptr;
    }
    // Dereferences what Hosted returns, so row must exist; tests assert a looked-up row first
    // where its presence is in question.
    CtrlTextBox& NameBox(int row) const { return *static_cast<CtrlTextBox*>(Hosted(0, row)); }
    CtrlButton& ParentsButton(int row) const { return *static_cast<CtrlButton*>(Hosted(2, row)); }
    std::string Name(int row) const { return NameBox(row).GetText().c_str(); }
    // Compares the text shown in the name boxes exactly, with case, and gives -1 when no row
    // matches. The number holds until the rows are rebuilt or reordered, so tests look it up again
    // after a rename.
    int RowOf(const std::string& name) const
    {
        for (int row = 0; row < Rows(); ++row)
            if (Name(row) == name)
                return row;
        return -1;
    }
    void Select(std::initializer_list<int> rows) const
    {
        // Cleared first, because the loop toggles: a row still selected from before would be
        // switched off. For the same reason a row must not be listed twice.
        Table().GetPanel()->ClearRowSelection();
        for (int row : rows)
            Table().GetPanel()->ToggleRowSelection(row);
    }
    void Rename(int row, const char* text) const
    {
        // Setting the text and raising the action stands for a user who types a name and commits
        // it. The row may lie elsewhere afterwards, since a renamed style moves to its new place
        // in the order.
        NameBox(row).SetText(text);
        NameBox(row).RaiseEvent(CtrlEvent::eAction);
    }
    CtrlOptionMenu& ContextMenu() const
    {
        // Gives the menu the root holds at the moment, so the call that shows a menu must come
        // first; the result is dereferenced unchecked.
        return *static_cast<CtrlOptionMenu*>(root->GetContextMenu(false, false, false, nullptr).Get());
    }

    VObjectRef<CtrlRoot> root;
    VObjectRef<CtrlStyleInspector> inspector;
    // Names to unregister after the test, including those of styles the inspector made itself.
    std::vector<std::string> added;
    std::vector<std::string> alerts;
    std::vector<std::string> questions;
    // 0 agrees and 1 declines, so a test that leaves it alone confirms its deletions.
    int answer = 0;
};

} // namespace

TEST_F(StyleInspectorTest, RowsFollowTheRegistryInByteOrderWithTheirParents)
{
    // A parent without a name, placed between two named ones: the parents cell must leave it out
    // without a stray comma.
    VObjectRef<CtrlStyle> unnamed(new CtrlStyle());
    AddStyle("zz", {CtrlStyle::GetApplicationStyle(), unnamed, CtrlStyle::GetInvisibleStyle()});
    AddStyle("zZ");
    AddStyle("zzA");
    inspector->BuildStyleTable();

    ASSERT_EQ(Table().GetPanel()->GetColumnCount(), 4);
    const char* titles[] = {"Name", "Class", "Parents", "Filename"};
    for (int c = 0; c < 4; ++c)
        EXPECT_STREQ(Table().GetColumn(c)->GetTitle().c_str(), titles[c]);
    ASSERT_GT(Rows(), 3);
    // Strictly less, so two rows of the same name would fail as well as two in the wrong order.
    for (int row = 1; row < Rows(); ++row)
        EXPECT_LT(Name(row - 1), Name(row)) << "row " << row;
    const int zZ = RowOf("zZ");
    ASSERT_GE(zZ, 0);
    // Capital Z is 0x5A and small z is 0x7A, so byte order puts zZ before zz, and zz before zzA
    // because it is a prefix of it. An order that ignored case would not tell the first two apart.
    EXPECT_EQ(Name(zZ + 1), "zz");
    EXPECT_EQ(Name(zZ + 2), "zzA");
    EXPECT_STREQ(ParentsButton(zZ + 1).GetText().c_str(), "ApplicationStyle, InvisibleStyle");
    EXPECT_STREQ(ParentsButton(zZ).GetText().c_str(), "");
    // The button's id is its row number.
    EXPECT_EQ(ParentsButton(zZ + 2).GetId(), zZ + 2);
    EXPECT_STREQ(Table().GetCell(1, zZ)->GetText().c_str(), "CtrlStyle");
    EXPECT_STREQ(Table().GetCell(3, zZ)->GetText().c_str(), "");
    // Equal counts keep one row number valid in all four columns.
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(Table().GetColumn(c)->GetCellCount(), Rows());
}

TEST_F(StyleInspectorTest, NewStylesGetFreeNamesAndStartEditing)
{
    // The first name is the class name plus "Style". With that taken, the next try appends
    // "Style-1" to the whole of it, which gives CtrlStyleStyleStyle-1.
    for (const char* expected : {"CtrlStyleStyle", "CtrlStyleStyleStyle-1"}) {
        inspector->AddNewStyle(CtrlStyle::GetStaticClass());
        // Noted before the assertions, as a failing ASSERT leaves the test at once and the style
        // would otherwise stay registered.
        added.push_back(expected);
        VObjectRef<CtrlStyle> made = CtrlStyle::FindStyleByName(expected);
        ASSERT_TRUE(made) << expected;
        ASSERT_EQ(made->GetParents().size(), 1u);
        EXPECT_EQ(made->GetParents()[0], CtrlStyle::GetApplicationStyle());
        EXPECT_EQ(inspector->GetStyleEditor()->GetEditedStyle(), made);
        const int row = RowOf(expected);
        ASSERT_GE(row, 0);
        // The new row's name box is already being edited, so the user can type over the generated
        // name.
        EXPECT_TRUE(NameBox(row).IsEditing()) << expected;
    }

    // Every candidate taken: refused, and the style holding the last candidate is untouched.
    VObjectRef<CtrlStyle> last;
    // Takes the numbered candidates from 1 up to one below the limit; the plain name registered
    // after the loop is the remaining candidate. The last number is 49, as the lookup below
    // expects, which makes 50 names in total.
    for (int i = 1; i < CtrlStyleInspector::kNameCandidates; ++i) {
        const std::string name = "GradientPanelStyleStyleStyle-" + std::to_string(i);
        last = AddStyle(name.c_str());
    }
    AddStyle("GradientPanelStyleStyle");
    last->SetInt(0, 7);
    inspector->AddNewStyle(GradientPanelStyle::GetStaticClass());
    // Exactly one alert also shows that the two successful additions above raised none.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], CtrlStyleInspector::kNoFreeNameAlert);
    EXPECT_EQ(CtrlStyle::FindStyleByName("GradientPanelStyleStyleStyle-49"), last);
    // The styles filling the names are plain CtrlStyles, while the refused one would have been a
    // GradientPanelStyle, so the class name tells whether the holder was replaced.
    EXPECT_STREQ(CtrlStyle::FindStyleByName("GradientPanelStyleStyleStyle-49")->GetClassName(), "CtrlStyle");
}

TEST_F(StyleInspectorTest, ClassMenuNestsDerivedClassesAndEndsWithCtrlStyle)
{
    // Called before the menu is built and for its effect alone; the result is dropped, and the
    // submenu is then expected to list the class.
    DeepPanelStyle::GetStaticClass();
    inspector->ShowStyleClassMenu();
    CtrlOptionMenu& menu = ContextMenu();
    // At least one derived class, the divider and CtrlStyle itself.
    ASSERT_GE(menu.GetRowCount(), 3);
    EXPECT_TRUE(menu.IsOpen());
    const int last = menu.GetRowCount() - 1;
    EXPECT_STREQ(menu.GetRow(last)->GetText().c_str(), "CtrlStyle");
    EXPECT_TRUE(menu.GetRow(last - 1)->IsKindOf(CtrlOptionMenuDivider::GetStaticClass()));
    CtrlOptionMenu* gradient = menu.FindSubMenu("GradientPanelStyle");
    ASSERT_TRUE(gradient);
    // Searched for in the submenu of its direct base, so a flat list of classes at the top level
    // would not pass.
    bool deep = false;
    for (int i = 0; i < gradient->GetRowCount(); ++i)
        deep = deep || std::string(gradient->GetRow(i)->GetText().c_str()) == "DeepPanelStyle";
    EXPECT_TRUE(deep);

    // Choosing a class adds a style of it under the first free name. That is CtrlStyleStyle again,
    // because the fixture removes the one an earlier test may have made.
    menu.GetRow(last)->Choose();
    added.push_back("CtrlStyleStyle");
    EXPECT_TRUE(CtrlStyle::FindStyleByName("CtrlStyleStyle"));
}

TEST_F(StyleInspectorTest, OneSelectedRowIsEditedAndTwoEmptyTheEditor)
{
    AddStyle("zzOne");
    AddStyle("zzTwo");
    inspector->BuildStyleTable();
    const int one = RowOf("zzOne");
    Select({one});
    EXPECT_EQ(inspector->GetStyleEditor()->GetEditedStyle(), CtrlStyle::FindStyleByName("zzOne"));
    // zzTwo follows zzOne directly in byte order, hence one + 1.
    Select({one, one + 1});
    EXPECT_FALSE(inspector->GetStyleEditor()->GetEditedStyle());

    // A parents button does nothing while two rows are selected.
    ParentsButton(one).RaiseEvent(CtrlEvent::eAction);
    // No parent editor has been made at all, since this test has not pressed a parents button with
    // a single row selected.
    EXPECT_FALSE(inspector->GetParentInspector());
}

// Reopening the inspector window builds the table anew, as deleting a style does: the editor
// shows the one selected row's style, or nothing with no row selected.
TEST_F(StyleInspectorTest, ARebuiltTableSelectsNothingTheEditorDoesNotShow)
{
    AddStyle("zzOne");
    AddStyle("zzTwo");
    AddStyle("zzThree");
    // Passes in two cases: one selected row whose name finds the very style being edited, or no
    // selected row and an empty editor. Anything else fails, such as a selected row beside an
    // empty editor, and the message gives both sides.
    const auto agree = [this]() -> testing::AssertionResult {
        std::vector<int> rows;
        Table().GetPanel()->GetRowSelection().GetRows(rows);
        const CtrlStyle* edited = inspector->GetStyleEditor()->GetEditedStyle().Get();
        if (rows.size() == 1 && edited && CtrlStyle::FindStyleByName(Name(rows.front())).Get() == edited)
            return testing::AssertionSuccess();
        if (rows.empty() && !edited)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << rows.size() << " rows selected, the editor shows "
                                           << (edited ? edited->GetName().c_str() : "nothing");
    };
    inspector->BuildStyleTable();
    Select({RowOf("zzThree")});
    // Checked before the rebuild too, so that a later failure can be put down to the rebuild.
    ASSERT_TRUE(agree());
    inspector->BuildStyleTable();
    EXPECT_TRUE(agree()) << "reopened";

    Select({RowOf("zzOne")});
    // The answer is still 0, so the question is confirmed and the row goes.
    inspector->DeleteSelectedStyles();
    EXPECT_TRUE(agree()) << "after a delete";
}

TEST_F(StyleInspectorTest, RenameMovesTheStyleAndRefusesATakenName)
{
    VObjectRef<CtrlStyle> first = AddStyle("zzFirst");
    VObjectRef<CtrlStyle> other = AddStyle("zzOther");
    other->SetInt(0, 5);

    // The edited style, renamed past two others, keeps its row selected and its class beside it.
    VObjectRef<CtrlStyle> between(new GradientPanelStyle());
    // Sorts between zzFirst and zzOther and has another class, so a class column that failed to
    // move along with the names would show.
    between->SetName("zzGrid");
    CtrlStyle::Register(between, kRegisterCopyValues);
    added.push_back("zzGrid");
    inspector->BuildStyleTable();
    Select({RowOf("zzFirst")});
    Rename(RowOf("zzFirst"), "zzRenamed");
    added.push_back("zzRenamed");
    EXPECT_FALSE(CtrlStyle::FindStyleByName("zzFirst"));
    EXPECT_EQ(CtrlStyle::FindStyleByName("zzRenamed"), first);
    const int renamedRow = RowOf("zzRenamed");
    // The rows zzFirst, zzGrid, zzOther become zzGrid, zzOther, zzRenamed, so the renamed style
    // moves down two places and ends just after zzOther.
    ASSERT_EQ(renamedRow, RowOf("zzOther") + 1);
    EXPECT_EQ(inspector->GetStyleEditor()->GetEditedStyle(), first);
    EXPECT_TRUE(Table().GetPanel()->GetRowSelection().Contains(renamedRow));
    // Contains alone would also accept the old row left selected beside the new one.
    EXPECT_EQ(Table().GetPanel()->GetRowSelection().GetCount(), 1);
    EXPECT_STREQ(Table().GetCell(1, RowOf("zzGrid"))->GetText().c_str(), "GradientPanelStyle");
    EXPECT_STREQ(Table().GetCell(1, renamedRow)->GetText().c_str(), "CtrlStyle");

    Rename(RowOf("zzRenamed"), "zzOther");
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], CtrlStyleInspector::kNameTakenAlert);
    EXPECT_EQ(CtrlStyle::FindStyleByName("zzRenamed"), first);
    EXPECT_EQ(CtrlStyle::FindStyleByName("zzOther"), other);
    // The value set at the start is still there: the refused rename neither replaced the holder of
    // the name nor wrote into it.
    EXPECT_EQ(other->GetInt(0), 5);
    EXPECT_STREQ(first->GetName().c_str(), "zzRenamed");

    // The application style keeps its name, as it cannot be deleted either.
    for (const char* wanted : {"zzApplication", ""}) {
        // Emptied on each pass, so the comparison below demands exactly one refusal for each
        // wanted name.
        alerts.clear();
        Rename(RowOf("ApplicationStyle"), wanted);
        EXPECT_EQ(alerts, (std::vector<std::string>{CtrlStyleInspector::kRenameRefusal})) << wanted;
        EXPECT_EQ(CtrlStyle::FindStyleByName("ApplicationStyle"), CtrlStyle::GetApplicationStyle());
        EXPECT_GE(RowOf("ApplicationStyle"), 0) << "its name shown again";
    }

    const int rows = Rows();
    // For an ordinary style an empty name is accepted, and the style can no longer be found under
    // its old one.
    Rename(RowOf("zzRenamed"), "");
    EXPECT_FALSE(CtrlStyle::FindStyleByName("zzRenamed"));
    EXPECT_EQ(Rows(), rows); // the rows stay until the next rebuild
}

TEST_F(StyleInspectorTest, DeleteRefusesTheApplicationStyleAsksAndFallsBack)
{
    VObjectRef<CtrlStyle> doomed = AddStyle("zzDoomed", {CtrlStyle::GetApplicationStyle()});
    VObjectRef<CtrlButton> user = CtrlButton::Create();
    user->Setup(0, TRect<int>(0, 0, 10, 10), root.Get(), nullptr);
    // A control that uses the style, to see what it falls back on once the style is deleted.
    user->SetStyle(doomed);
    inspector->BuildStyleTable();
    ASSERT_EQ(user->GetEffectiveStyle(), doomed);

    answer = 1; // No
    // A mixed selection: the application style is refused with an alert, and the question then
    // names just the other style.
    Select({RowOf("ApplicationStyle"), RowOf("zzDoomed")});
    inspector->DeleteSelectedStyles();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], CtrlStyleInspector::kDeleteRefusal);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "You are about to remove the styles named:\nzzDoomed\nAre you sure you want to continue?");
    EXPECT_EQ(CtrlStyle::FindStyleByName("zzDoomed"), doomed);

    answer = 0; // Yes
    // The selection is still in place after the No, so the same two rows are handled again, and
    // the second refusal brings the alerts to two.
    inspector->DeleteSelectedStyles();
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_FALSE(CtrlStyle::FindStyleByName("zzDoomed"));
    EXPECT_TRUE(CtrlStyle::FindStyleByName("ApplicationStyle"));
    EXPECT_EQ(RowOf("zzDoomed"), -1);
    // The test's own reference keeps the deleted style alive, so this compares with a live object
    // and shows that the button has moved to another style.
    EXPECT_NE(user->GetEffectiveStyle(), doomed);
    EXPECT_TRUE(user->GetEffectiveStyle());
    EXPECT_EQ(doomed->GetParents().size(), 1u); // deleted alone, it keeps its parents

    // Deleted together, the styles lose their parents, so that no loop among them outlives them.
    VObjectRef<CtrlStyle> first = AddStyle("zzFirstDoomed", {CtrlStyle::GetApplicationStyle()});
    VObjectRef<CtrlStyle> second = AddStyle("zzSecondDoomed", {first});
    // Closes a loop: first has second as a parent, and second has first. AddParent accepts it
    // here, whereas the parent menu disables such a choice.
    first->AddParent(second);
    inspector->BuildStyleTable();
    Select({RowOf("zzFirstDoomed"), RowOf("zzSecondDoomed")});
    inspector->DeleteSelectedStyles();
    EXPECT_FALSE(CtrlStyle::FindStyleByName("zzFirstDoomed"));
    EXPECT_FALSE(CtrlStyle::FindStyleByName("zzSecondDoomed"));
    EXPECT_TRUE(first->GetParents().empty());
    EXPECT_TRUE(second->GetParents().empty());
}

TEST_F(StyleInspectorTest, ParentEditorMovesParentsAndOffersOnlySafeCandidates)
{
    VObjectRef<CtrlStyle> extra = AddStyle("zzExtra");
    VObjectRef<CtrlStyle> edited = AddStyle("zzEdited", {CtrlStyle::GetApplicationStyle(), extra});
    // A style that inherits from the edited one, so offering it as a parent would make a loop.
    VObjectRef<CtrlStyle> child = AddStyle("zzChild", {edited});
    VObjectRef<CtrlStyle> unnamed(new CtrlStyle());
    CtrlStyle::Register(unnamed, kRegisterReplace); // ignored: it has no name
    inspector->BuildStyleTable();
    const int row = RowOf("zzEdited");
    ParentsButton(row).RaiseEvent(CtrlEvent::eAction);
    ParentInspector* parents = inspector->GetParentInspector();
    ASSERT_TRUE(parents);
    EXPECT_STREQ(parents->GetClassName(), "CtrlParentInspector");
    EXPECT_TRUE(parents->IsKindOf(CtrlAnchorPanel::GetStaticClass()));
    EXPECT_EQ(parents->GetEditedStyle(), edited);
    EXPECT_EQ(inspector->GetStyleEditor()->GetEditedStyle(), edited);
    // As wide as the parents button, but at least 250.
    EXPECT_EQ(parents->GetWidth(), std::max(250, ParentsButton(row).GetWidth()));
    EXPECT_TRUE(parents->GetParent());

    // Each move keeps the moved parent selected, raises the editor's event once, and the
    // inspector's own handler of that event rewrites the row's parents cell.
    ActionCounter counter;
    parents->AddListener(&counter);
    CtrlListBox& list = *parents->GetParentList();
    struct Move {
        CtrlButton* button;
        int from;
        int selected;
        const char* shown;
    };
    const Move moves[] = {
        {parents->GetUpButton(), 1, 0, "zzExtra, ApplicationStyle"},
        {parents->GetDownButton(), 0, 1, "ApplicationStyle, zzExtra"},
        {parents->GetUpButton(), 0, 0, nullptr},   // the top line stays
        {parents->GetDownButton(), 1, 1, nullptr}, // the bottom line stays
        {parents->GetRemoveButton(), 0, 0, nullptr},
    };
    for (const Move& move : moves) {
        // Copied into a string, because the button's text may be rewritten by the press that
        // follows.
        const std::string before = ParentsButton(row).GetText().c_str();
        const int events = counter.actions;
        list.SetSelectedLine(move.from);
        move.button->RaiseEvent(CtrlEvent::eAction);
        EXPECT_EQ(list.GetSelectedLine(), move.selected) << move.button->GetText().c_str() << " from " << move.from;
        EXPECT_EQ(counter.actions, events + (move.shown ? 1 : 0)) << move.button->GetText().c_str();
        EXPECT_EQ(ParentsButton(row).GetText().c_str(), std::string(move.shown ? move.shown : before));
    }
    EXPECT_EQ(edited->GetParents().size(), 2u);

    parents->ShowParentMenu();
    CtrlOptionMenu& menu = ContextMenu();
    // Finds the first row with exactly this text, or null, so a missing entry can be told from a
    // disabled one.
    auto find = [&menu](const char* text) -> CtrlOptionMenuItem* {
        for (int i = 0; i < menu.GetRowCount(); ++i)
            if (std::string(menu.GetRow(i)->GetText().c_str()) == text)
                return menu.GetRow(i);
        return nullptr;
    };
    // A style is not offered as its own parent, nor is one without a name.
    EXPECT_FALSE(find("zzEdited"));
    EXPECT_FALSE(find(""));
    ASSERT_TRUE(find("zzExtra"));
    // A style that is a parent already is shown ticked and disabled, so it cannot be chosen a
    // second time.
    EXPECT_TRUE(static_cast<CtrlOptionMenuCheckItem*>(find("zzExtra"))->IsChecked());
    EXPECT_FALSE(find("zzExtra")->IsEnabled());
    ASSERT_TRUE(find("zzChild"));
    EXPECT_FALSE(find("zzChild")->IsEnabled()); // would close a loop
    ASSERT_TRUE(find("InvisibleStyle"));
    EXPECT_TRUE(find("InvisibleStyle")->IsEnabled());
    const int events = counter.actions;
    find("InvisibleStyle")->Choose();
    // The chosen style goes to the end of the parents, after the existing ones.
    EXPECT_EQ(edited->GetParents().back(), CtrlStyle::GetInvisibleStyle());
    EXPECT_EQ(counter.actions, events + 1);
    EXPECT_STREQ(ParentsButton(row).GetText().c_str(), "ApplicationStyle, zzExtra, InvisibleStyle");
    EXPECT_EQ(child->GetParents().size(), 1u);
    // The counter is a local of this test while the inspector belongs to the fixture, so it must
    // be taken off before it goes out of scope.
    parents->RemoveListener(&counter);
}

TEST(ParentInspectorAlone, WithoutAStyleEveryButtonDoesNothing)
{
    VObjectRef<ParentInspector> parents = ParentInspector::Create();
    ASSERT_TRUE(parents);
    int raised = 0;
    parents->SetEventHandler(CtrlEvent::eAction, [&raised](const CtrlEvent&) { ++raised; });
    // First round: no style is set, so there is nothing to add to or to move.
    for (CtrlButton* button : {parents->GetAddButton(), parents->GetUpButton(), parents->GetDownButton()})
        button->RaiseEvent(CtrlEvent::eAction);
    // Second round: a style without parents. The list is empty and has no selected line, so Up and
    // Down must again raise nothing.
    VObjectRef<CtrlStyle> lonely(new CtrlStyle());
    parents->SetEditedStyle(lonely);
    parents->RefreshParentList();
    parents->GetUpButton()->RaiseEvent(CtrlEvent::eAction);
    parents->GetDownButton()->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(parents->GetParentList()->GetSelectedLine(), -1);
}

TEST(StyleInspectorLook, TheTopOfTheTableLooksTheSame)
{
    constexpr int kWidth = 1000;
    constexpr int kHeight = 130;
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, kWidth, kHeight)));
    VObjectRef<CtrlStyle> first(new CtrlStyle());
    // Sorts before ApplicationStyle, since a capital A precedes a small p, and so takes row 0. It
    // is registered before Setup because nothing later in this test rebuilds the table.
    first->SetName("AAAFirst");
    first->AddParent(CtrlStyle::GetApplicationStyle());
    CtrlStyle::Register(first, kRegisterReplace);
    VObjectRef<CtrlStyleInspector> inspector(new CtrlStyleInspector());
    inspector->Setup(0, TRect<int>(0, 0, kWidth, kHeight), root.Get(), nullptr);
    inspector->GetTable()->GetPanel()->ToggleRowSelection(0);

    ZpTest::TestCanvas canvas(kWidth, kHeight);
    root->BeginDraw(canvas.GetCairo(), root->GetSize(), root->GetLocalRect());
    root->Draw(*root->GetGraphicsContext());
    root->EndDraw();
    // The table fills x = 10 to W - 320 and y = 10 to H - 30; its first column is 350 wide, the
    // second 200. Row 0 (selected) differs from the rows below in the empty end of the class column.
    const TRect<int> table = inspector->GetTable()->GetRect();
    EXPECT_EQ(table, TRect<int>(10, 10, kWidth - 330, kHeight - 40));
    // The middle of row 0: rows are 20 high, so adding 20 or 40 reaches the middle of the next
    // two.
    const int rowY = table.y + inspector->GetTable()->GetHeaderHeight() + 10;
    // With the widths given above, 10 + 350 + 200 - 5 = 555, just inside the right end of the
    // class column.
    const int classEnd = table.x + CtrlStyleInspector::kNameWidth + CtrlStyleInspector::kClassWidth - 5;
    // Compared with two rows, because shading of alternate rows would make row 0 differ from row 1
    // but not from row 2.
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, classEnd, rowY, canvas.PixelAt(classEnd, rowY + 20), 6));
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, classEnd, rowY, canvas.PixelAt(classEnd, rowY + 40), 6));
    // The column edges carry a divider line within a pixel of the computed edge.
    for (int edge : {table.x + CtrlStyleInspector::kNameWidth,
                     table.x + CtrlStyleInspector::kNameWidth + CtrlStyleInspector::kClassWidth}) {
        // The plain background of row 2, taken 10 pixels left of the edge, is what the divider
        // must stand out from.
        const ZpTest::Rgba cell = canvas.PixelAt(edge - 10, rowY + 40);
        bool divider = false;
        for (int x = edge - 1; x <= edge + 1; ++x)
            divider = divider || ZpTest::PixelNotNear(canvas, x, rowY + 40, cell, 20);
        EXPECT_TRUE(divider) << "no divider at x = " << edge;
    }
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/inspectors/golden/style_inspector_top.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
    // Released before the style is unregistered, in the same order as the fixture's destructor;
    // without the fixture this test has to clean the registry itself.
    inspector.Reset();
    CtrlStyle::Unregister(*first);
}
