// CtrlTextBox with its popup edit box and tab handler: where the native field is laid, what
// commit, abandon, keys and Tab do, the focus rule, what ends an edit, password bullets and cache
// keys, drops, and the skin attributes. The native field is a recording stand-in.

#include <gtest/gtest.h>

#include <functional>

#include "gui/controls/text/CtrlPopupEditBox.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/TextBoxTabHandler.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/controls/EditTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// Relative to the box, since the tests pass it straight to the box's handlers. It lies within the
// smallest box used here, 100 x 20.
const TPoint<int> kInside(10, 5);

// A text box that counts how often it drops its cached layers.
class CountingTextBox : public CtrlTextBox {
public:
    // Counts and then calls the base class, so the caches are still dropped as usual and the count
    // does not change what is tested.
    void ReleaseDrawingCache() override
    {
        ++cacheReleases;
        CtrlTextBox::ReleaseDrawingCache();
    }
    int cacheReleases = 0;
};

class TextBoxTest : public ::testing::Test {
protected:
    // The order follows the tree: the panel needs the root and the box needs the panel. The log is
    // attached last and so records nothing of the preparation.
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        panel = Ctrl::New();
        panel->Setup(1, TRect<int>(30, 40, 300, 200), root, nullptr);
        box = MakeBox(TRect<int>(10, 20, 120, 20), "old");
        log.Attach(*box);
    }

    VObjectRef<CountingTextBox> MakeBox(const TRect<int>& rect, const char* text)
    {
        VObjectRef<CountingTextBox> made(new CountingTextBox());
        made->Setup(2, rect, panel, nullptr);
        made->SetText(text);
        return made;
    }

    // Declared first, so it exists before any box can ask for a field and is destroyed after the
    // boxes and the root, as members go in reverse order.
    FakeEditBoxes native;
    VObjectRef<CountingRoot> root;
    VObjectRef<Ctrl> panel;
    VObjectRef<CountingTextBox> box;
    EventLog log;
};

struct AdjustRow {
    TRect<int> in;
    TRect<int> out;
};

// Needs no window, since AdjustEditRect is a static function of the rectangle alone.
TEST(AdjustEditRect, LowBoxesGrowAroundTheirMiddleAndNothingStartsLeftOfTheWindow)
{
    // A height below 14 becomes 14, and y moves by (height - 15) / 2 in integer division: 13 gives
    // -1, and 0 gives -7, hence 100 to 93. A negative x becomes 0 while the width stays 50, so the
    // right edge moves too.
    const AdjustRow rows[] = {
        {{10, 100, 50, 10}, {10, 98, 50, 14}},  // (10 - 15) / 2 rounds toward zero: up 2
        {{10, 100, 50, 13}, {10, 99, 50, 14}},  // up 1
        {{10, 100, 50, 14}, {10, 100, 50, 14}}, // tall enough
        {{-5, 100, 50, 20}, {0, 100, 50, 20}},  // partly left of the window
        {{-5, 100, 50, 0}, {0, 93, 50, 14}},
    };
    for (const AdjustRow& row : rows) {
        const TRect<int> got = CtrlPopupEditBox::AdjustEditRect(row.in);
        EXPECT_EQ(got, row.out) << row.in.x << "," << row.in.y << "," << row.in.w << "," << row.in.h;
    }
}

TEST_F(TextBoxTest, AClickLaysTheFieldOverTheBoxWithItsTextAndHidesNoTooltipUnderIt)
{
    EXPECT_TRUE(box->CanShowToolTip()); // no field made yet
    EXPECT_TRUE(box->OnMouseLButtonDown(kInside, 0));
    ASSERT_TRUE(native.Editing());
    // The field is placed in window coordinates: the panel at (30, 40) plus the box at (10, 20)
    // gives (40, 60).
    EXPECT_EQ(native.Of(false)->rect, TRect<int>(40, 60, 120, 20));
    EXPECT_EQ(native.Of(false)->text, "old");
    // The tooltip is held back only while the field covers the box.
    EXPECT_FALSE(box->CanShowToolTip());
    // true asks for the password field. A plain box must not cause one to be made.
    EXPECT_EQ(native.Of(true), nullptr);
}

TEST_F(TextBoxTest, ReturnStoresTheTextHidesTheFieldAndRaisesTheActionOnce)
{
    box->StartEdit();
    native.Return("hello");
    EXPECT_EQ(SString(box->GetText()), "hello");
    EXPECT_FALSE(native.Editing());
    EXPECT_EQ(log.Count("8000000"), 1);

    // Unchanged text is committed all the same.
    box->StartEdit();
    // Return without an argument leaves the field's text as it was, so the second action shows
    // that a commit does not depend on a change.
    native.Return();
    EXPECT_EQ(log.Count("8000000"), 2);
    // The field still exists but is hidden, and that is enough for tooltips to return.
    EXPECT_TRUE(box->CanShowToolTip());
}

TEST_F(TextBoxTest, EscapeKeepsTheOldTextAndRaisesOnlyTheAbandon)
{
    box->StartEdit();
    // Typing first gives the field a text that differs from the box's, so that keeping "old" means
    // something.
    native.Send(CtrlEvent::eCharacter, "typed", 0, 'd');
    // The typed character was passed on to the log; clearing it leaves just what Escape raises.
    log.events.clear();
    native.Escape();
    EXPECT_EQ(SString(box->GetText()), "old");
    EXPECT_FALSE(native.Editing());
    // No commit: only the end without a value reaches the box's listeners.
    EXPECT_EQ(log.Joined(), "800");
}

TEST_F(TextBoxTest, KeysArePassedOnWithTheBoxAsSourceAndTheFieldsText)
{
    SString seen;
    int character = 0;
    // The values are copied out while the event is being delivered, since the log's joined text
    // shows types only.
    log.react = [&](const CtrlEvent& event) {
        // The key starts in the native field and passes through the popup box, yet listeners must
        // see the box they attached to.
        EXPECT_EQ(event.GetSource(), box.Get());
        event.GetValue().ToText(seen);
        character = event.GetIntValue();
    };
    box->StartEdit();
    native.Send(CtrlEvent::eCharacter, "ol", 0, 'l');
    EXPECT_EQ(log.Joined(), "20000");
    EXPECT_EQ(seen, "ol");
    EXPECT_EQ(character, 'l');
    EXPECT_EQ(SString(box->GetText()), "old"); // the text changes only on commit
}

TEST_F(TextBoxTest, TabCommitsAndThenRaisesTheTabWithItsModifiers)
{
    // Starts at a value the test never sends, so a 1 at the end proves that the tab event arrived.
    int modifiers = -1;
    log.react = [&](const CtrlEvent& event) {
        if (event.GetType() == CtrlEvent::eTabKey)
            modifiers = event.GetModifiers();
    };
    box->StartEdit();
    native.Send(CtrlEvent::eCharacter, "next", 0, 't');
    native.Tab(1);
    // The order is the rule here: character, then commit, then tab. A listener that moves on at
    // the tab finds the new text already stored.
    EXPECT_EQ(log.Joined(), "20000 8000000 4000");
    EXPECT_EQ(modifiers, 1);
    EXPECT_EQ(SString(box->GetText()), "next");
}

struct ClickEditRow {
    const char* skin;
    bool editsOnClick;
    bool editsOnDoubleClick;
};

// Single and double click exclude each other: the option picks which of the two starts an edit. A
// box that is not editable starts none, whatever the option says.
TEST_F(TextBoxTest, SingleClickDoubleClickAndEditableDecideWhatStartsAnEdit)
{
    const ClickEditRow rows[] = {
        {R"(<CtrlTextBox/>)", true, false},
        {R"(<CtrlTextBox optSingleClickEdit="false"/>)", false, true},
        {R"(<CtrlTextBox optIsEditable="false"/>)", false, false},
        {R"(<CtrlTextBox optIsEditable="false" optSingleClickEdit="false"/>)", false, false},
    };
    for (const ClickEditRow& row : rows) {
        VObjectRef<CountingTextBox> tried = MakeBox(TRect<int>(0, 0, 100, 20), "");
        LoadFromXml(*tried, "CtrlTextBox", row.skin);
        tried->Setup(3, TRect<int>(0, 0, 100, 20), panel, nullptr);
        tried->OnMouseLButtonDown(kInside, 0);
        EXPECT_EQ(native.Editing(), row.editsOnClick) << row.skin;
        // Ends the edit a click may have begun, or the double click would be judged by a field
        // that was already open. It is also called when no edit runs and must accept that.
        tried->EndEdit();
        tried->OnMouseLButtonDblClick(kInside, 0);
        EXPECT_EQ(native.Editing(), row.editsOnDoubleClick) << row.skin;
        tried->EndEdit();
    }
}

TEST_F(TextBoxTest, LosingTheFocusCommitsOrAbandonsByTheBoxsRule)
{
    // The field asks its popup box, which the edit's box set up.
    box->StartEdit();
    // The cast reaches the popup behind the native field, which is the object the field asks when
    // it loses the focus.
    auto* popup = dynamic_cast<CtrlPopupEditBox*>(native.Of(false)->popupBox);
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->GetSendOnFocusLost());

    VObjectRef<CountingTextBox> abandoning = MakeBox(TRect<int>(0, 0, 100, 20), "kept");
    LoadFromXml(*abandoning, "CtrlTextBox", R"(<CtrlTextBox optSendOnFocusLost="false"/>)");
    abandoning->Setup(3, TRect<int>(0, 0, 100, 20), panel, nullptr);
    abandoning->StartEdit();
    // Asked through the same popup as before: one popup serves both boxes, so its answer has to
    // change with the box being edited.
    EXPECT_FALSE(popup->GetSendOnFocusLost());
}

// Three ways to lose the field without a key. Each has to hide it, and none may store its text or
// raise an action.
TEST_F(TextBoxTest, DisablingRemovalAndAWindowResizeEndTheEditAndKeepTheText)
{
    box->StartEdit();
    box->SetEnabled(false);
    EXPECT_FALSE(native.Editing());
    // Enabled again so that the next edit can start; otherwise the following step would pass
    // without testing anything.
    box->SetEnabled(true);

    box->StartEdit();
    root->SetBounds(0, 0, 500, 300);
    EXPECT_FALSE(native.Editing());

    box->StartEdit();
    // The test holds its own reference, so the box outlives its removal and its text can still be
    // read.
    panel->RemoveChild(box);
    EXPECT_FALSE(native.Editing());
    EXPECT_EQ(SString(box->GetText()), "old");
    EXPECT_EQ(log.Count("8000000"), 0);
}

TEST_F(TextBoxTest, AMoveOfTheWindowAloneDoesNotEndTheEdit)
{
    box->StartEdit();
    // Only the position differs from the window's starting bounds. With another size this would be
    // a resize, which does end the edit.
    root->SetBounds(10, 10, 400, 300);
    EXPECT_TRUE(native.Editing());
}

TEST_F(TextBoxTest, ASecondBoxTakesTheFieldOverAndTheFirstHearsNothingMore)
{
    VObjectRef<CountingTextBox> second = MakeBox(TRect<int>(10, 60, 120, 20), "second");
    EventLog secondLog;
    secondLog.Attach(*second);
    box->StartEdit();
    second->StartEdit();
    // There is a single plain field, so Return reaches whichever box started its edit last. The
    // first box neither takes the text nor raises an action.
    native.Return("typed");
    EXPECT_EQ(SString(box->GetText()), "old");
    EXPECT_EQ(SString(second->GetText()), "typed");
    EXPECT_EQ(log.Count("8000000"), 0);
    EXPECT_EQ(secondLog.Count("8000000"), 1);
}

TEST_F(TextBoxTest, AnEventAfterTheEditingBoxIsGoneReachesNobody)
{
    VObjectRef<CountingTextBox> gone = MakeBox(TRect<int>(10, 60, 120, 20), "gone");
    gone->StartEdit();
    panel->RemoveChild(gone);
    // The panel's reference went with the removal and this drops the test's own, so the popup must
    // no longer hold on to the box as its target.
    gone.Reset();
    native.Of(false)->hidden = false; // a late report from the field
    native.Return("late");
    native.Send(CtrlEvent::eCharacter, "late", 0, 'e');
    EXPECT_EQ(SString(box->GetText()), "old");
}

TEST_F(TextBoxTest, SettingTheShownTextAgainReleasesNothingAndDoesNotRepaint)
{
    // The fixture has already set a text and may have moved both counters, so they start again
    // from zero here.
    box->cacheReleases = 0;
    root->repaints = 0;
    box->SetText("old");
    EXPECT_EQ(box->cacheReleases, 0);
    EXPECT_EQ(root->repaints, 0);
    box->SetText("new");
    EXPECT_EQ(box->cacheReleases, 1);
    EXPECT_GT(root->repaints, 0);
    // Setting a text from code is not an edit, so no action is raised even when the text changes.
    EXPECT_TRUE(log.events.empty());
}

TEST_F(TextBoxTest, APasswordShowsABulletPerCharacterNeverThePlaceholderAndUsesThePasswordField)
{
    LoadFromXml(*box, "CtrlTextBox",
                R"(<CtrlTextBox optIsPassword="true" placeholder="Password" drawingCacheUID="pw"/>)");
    box->Setup(2, TRect<int>(10, 20, 120, 20), panel, nullptr);
    SColour colour = SColour(20, 40, 60);
    // An empty password box shows nothing at all, although a placeholder is set.
    box->SetText("");
    EXPECT_EQ(box->GetDisplayText(colour), "");
    box->SetText("\xC3\xA9"); // é: two bytes, one character
    // The three bytes are one bullet, U+2022, in UTF-8. One bullet for a two-byte letter shows
    // that characters are counted, not bytes.
    EXPECT_EQ(box->GetDisplayText(colour), "\xE2\x80\xA2");
    const Ctrl::CacheEntries entries = box->GetCacheEntries();
    ASSERT_EQ(entries.size(), 2u);
    // The key ends in the number of characters instead of the text. That is enough to tell
    // drawings apart, since equal lengths look the same, and it keeps the password out of the key.
    EXPECT_EQ(entries[1].key.Str(), "pw_120x20_text_pword_1");

    box->StartEdit();
    EXPECT_TRUE(native.Editing(true));
    EXPECT_FALSE(native.Editing(false));
    native.Return("s3cret", true);
    EXPECT_EQ(SString(box->GetText()), "s3cret");
    // "s3cret" has six characters, so the key changes from 1 to 6 and a new drawing is made.
    EXPECT_EQ(box->GetCacheEntries()[1].key.Str(), "pw_120x20_text_pword_6");
}

TEST_F(TextBoxTest, ThePlaceholderIsShownLighterAndTranslucentWhileTheTextIsEmpty)
{
    LoadFromXml(*box, "CtrlTextBox", R"(<CtrlTextBox placeholder="Search" drawingCacheUID="tb"/>)");
    box->Setup(2, TRect<int>(10, 20, 120, 20), panel, nullptr);
    const SColour text = SColour(20, 40, 60);
    // GetDisplayText takes the colour by reference and may change it, so it works on a copy and
    // the original stays for comparison.
    SColour colour = text;
    box->SetText("");
    EXPECT_EQ(box->GetDisplayText(colour), "Search");
    EXPECT_EQ(ColourText(colour), ColourText(text.Lighter(0.75f).WithAlpha(0.6f)));
    // An opacity of 0.6 is 0.6 * 255 = 153.
    EXPECT_EQ(colour.GetAlpha(), 153);
    // Here the key holds the shown text, so the placeholder and a real text get different
    // drawings.
    EXPECT_EQ(box->GetCacheEntries()[1].key.Str(), "tb_120x20_text_Search");

    // Set back first, because the call above left the placeholder's colour in it.
    colour = text;
    box->SetText("abc");
    EXPECT_EQ(box->GetDisplayText(colour), "abc");
    EXPECT_EQ(ColourText(colour), ColourText(text));
}

TEST_F(TextBoxTest, ADroppedStringReplacesTheTextOnlyWhenTheBoxTakesDrops)
{
    VObjectRef<VString> dropped(new VString("dropped"));
    EXPECT_TRUE(box->OnDragDrop(kInside, 0, dropped.Get(), nullptr));
    EXPECT_EQ(SString(box->GetText()), "dropped");
    // A drop counts as a commit: it raises the action just as Return does, without an edit.
    EXPECT_EQ(log.Count("8000000"), 1);

    LoadFromXml(*box, "CtrlTextBox", R"(<CtrlTextBox optSupportsDnD="false"/>)");
    VObjectRef<VString> other(new VString("other"));
    box->OnDragDrop(kInside, 0, other.Get(), nullptr);
    EXPECT_EQ(SString(box->GetText()), "dropped");
}

TEST_F(TextBoxTest, TheSkinAttributesGoAndComeBack)
{
    // Every option is set to the opposite of its default, so one that was lost while saving or
    // loading would show up as the default.
    LoadFromXml(*box, "CtrlTextBox",
                R"(<CtrlTextBox optSingleClickEdit="false" optSendOnFocusLost="false" optIsEditable="false"
                    optIsPassword="true" optSupportsDnD="false" placeholder="Name"/>)");
    VFoundation::SerializationNode node("CtrlTextBox", "", 1);
    box->Serialize(&node, VFoundation::kSerializeSave);
    EXPECT_EQ(node.GetAttribute("optIsPassword"), "true");
    // A new box starts from the defaults, so what it reports below can only have come through the
    // node.
    VObjectRef<CtrlTextBox> loaded = CtrlTextBox::Create();
    loaded->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_FALSE(loaded->GetSingleClickEdit());
    EXPECT_FALSE(loaded->GetSendOnFocusLost());
    EXPECT_FALSE(loaded->IsEditable());
    EXPECT_TRUE(loaded->IsPassword());
    EXPECT_FALSE(loaded->GetSupportsDnD());
    EXPECT_EQ(loaded->GetPlaceholder(), "Name");
}

// --- The tab handler ---

class TabHandlerTest : public TextBoxTest {
protected:
    void SetUp() override
    {
        // Must run first: MakeBox needs the panel that the base class creates.
        TextBoxTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            // The boxes start at y 60, 90 and 120 and so never share a rectangle, which is what
            // Edited relies on to tell them apart. The fixture's own box is not added to the
            // handler.
            boxes.push_back(MakeBox(TRect<int>(10, 60 + 30 * i, 100, 20), ""));
            handler.AddTextBox(boxes.back());
        }
    }
    // Which of the three the field lies over; -1 for none.
    int Edited() const
    {
        if (!native.Editing())
            return -1;
        for (int i = 0; i < 3; ++i) {
            // The field's rectangle is in window coordinates, so it is compared with the absolute
            // one. An edit over a box outside the list also gives -1.
            if (native.Of(false)->rect == boxes[static_cast<size_t>(i)]->GetAbsoluteRect())
                return i;
        }
        return -1;
    }

    std::vector<VObjectRef<CountingTextBox>> boxes;
    // Declared after the boxes and so destroyed before them, while it can still take itself off
    // their listeners.
    TextBoxTabHandler handler;
};

TEST_F(TabHandlerTest, TabMovesForwardAndShiftTabBackAroundTheList)
{
    boxes[2]->StartEdit();
    native.Tab();
    EXPECT_EQ(Edited(), 0); // after the last, the first
    native.Tab();
    EXPECT_EQ(Edited(), 1);
    // Starts on box 0 while box 1 is being edited, to reach the front of the list without more
    // tabs.
    boxes[0]->StartEdit();
    native.Tab(1);
    EXPECT_EQ(Edited(), 2); // before the first, the last
}

// Box 1 lies between the other two, so skipping it takes Tab from 0 to 2 and Shift+Tab from 2 back
// to 0.
TEST_F(TabHandlerTest, ABoxThatCannotEditIsPassedOverBothWays)
{
    const struct {
        const char* what;
        std::function<void(Ctrl&)> disable;
        std::function<void(Ctrl&)> restore;
    } cases[] = {
        {"hidden", [](Ctrl& c) { c.SetVisible(false); }, [](Ctrl& c) { c.SetVisible(true); }},
        {"disabled", [](Ctrl& c) { c.SetEnabled(false); }, [](Ctrl& c) { c.SetEnabled(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.disable(*boxes[1]);
        boxes[0]->StartEdit();
        native.Tab();
        EXPECT_EQ(Edited(), 2);
        native.Tab(1);
        EXPECT_EQ(Edited(), 0);
        // Undone so that the next case starts with three boxes that can be edited and tests only
        // its own obstacle.
        c.restore(*boxes[1]);
    }
    // A hidden panel hides the boxes in it: none is left to edit.
    boxes[0]->StartEdit();
    panel->SetVisible(false);
    // The search goes round the list, so it has to stop after one round without a match instead of
    // running on. The edit then ends with no field shown.
    native.Tab();
    EXPECT_FALSE(native.Editing());
    panel->SetVisible(true);
}

TEST_F(TabHandlerTest, TheEndsStartTheFirstOrLastBoxThatCanEdit)
{
    boxes[0]->SetEnabled(false);
    // false starts from the front and true from the back. Box 0 is disabled, so the front search
    // goes on to box 1, while the back search takes box 2 at once.
    EXPECT_TRUE(handler.StartAtEnd(false));
    EXPECT_EQ(Edited(), 1);
    EXPECT_TRUE(handler.StartAtEnd(true));
    EXPECT_EQ(Edited(), 2);
    TextBoxTabHandler none;
    // An empty list has nothing to start, and the result tells the caller so.
    EXPECT_FALSE(none.StartAtEnd(false));
}

TEST_F(TabHandlerTest, ABoxThatWasNeverAddedIsIgnored)
{
    // Registers the handler by hand, so it gets the tab of a box that is not in its list and has
    // no position to move from.
    box->AddListener(&handler, CtrlEvent::eTabKey);
    box->StartEdit();
    native.Tab();
    EXPECT_EQ(Edited(), -1);
    // Taken off by hand, matching the registration above, since the box was never added to the
    // handler's list.
    box->RemoveListener(&handler);
}

TEST_F(TabHandlerTest, AHandlerThatGoesLeavesItsBoxes)
{
    auto early = std::make_unique<TextBoxTabHandler>();
    // The first box now has two handlers, the fixture's and this one, so the test can tell whether
    // only the right one leaves.
    early->AddTextBox(boxes[0]);
    early.reset();
    for (const Ctrl::CtrlListener& listener : boxes[0]->GetListeners())
        EXPECT_NE(listener.listener, nullptr);
    // Neither an emptied entry nor the fixture's handler may be affected: exactly one working
    // listener remains.
    EXPECT_EQ(boxes[0]->GetListeners().size(), 1u); // the fixture's handler only
    boxes[0]->StartEdit();
    native.Tab(); // would reach the freed handler
    // The remaining handler still does its work and moves the edit on by one box.
    EXPECT_EQ(Edited(), 1);
}

} // namespace
