// The root's input routing, as a table over one small tree: who is hit, who hears of an event
// in what order and with which point, what bubbles, what the capture, the focus and the hover
// do, and what the root raises itself. Then the tooltip queries with a fake tooltip control.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "gui/core/CtrlRoot.h"
#include "gui/core/popups/ToolTipProvider.h"
#include "tests/gui/core/RoutingProbes.h"

using namespace VCtrl;
using namespace RoutingTest;
using ID = CtrlEvent::eEventID;

namespace {

// root 200 × 200
//   P (10, 10, 100, 100)
//     A (10, 10, 40, 40)   → root (20, 20)–(60, 60)
//     B (50, 10, 40, 40)   → root (60, 20)–(100, 60)
//   Q (120, 120, 60, 60)
struct Tree {
    // Declared first because the members below take its address. Members are destroyed in reverse
    // order, so the journal also outlives the controls that write to it.
    Journal journal;
    FakeBackEnd backEnd{&journal};
    VObjectRef<CtrlRoot> root{new CtrlRoot(nullptr, TRect<int>(0, 0, 200, 200))};
    // The controls are given bounds relative to their parent. A journal entry holds the control's
    // name, the event and the point in that control's own coordinates, so (25, 25) on the root
    // reads 15,15 for P and 5,5 for A.
    VObjectRef<RoutedCtrl> p{new RoutedCtrl("P", &journal, TRect<int>(10, 10, 100, 100))};
    VObjectRef<RoutedCtrl> a{new RoutedCtrl("A", &journal, TRect<int>(10, 10, 40, 40))};
    VObjectRef<RoutedCtrl> b{new RoutedCtrl("B", &journal, TRect<int>(50, 10, 40, 40))};
    VObjectRef<RoutedCtrl> q{new RoutedCtrl("Q", &journal, TRect<int>(120, 120, 60, 60))};

    Tree()
    {
        root->AddChild(p);
        p->AddChild(a);
        p->AddChild(b);
        root->AddChild(q);
        RecordRootEvents(*root, &journal);
        for (RoutedCtrl* control : {p.Get(), a.Get(), b.Get(), q.Get()}) {
            // The name is copied into the handler, which then depends on nothing but the tree
            // itself. As the handlers keep a pointer to the tree, a Tree must stay where it was
            // built.
            std::string name = control->GetName().c_str();
            control->SetEventHandler(ID::eFocusGained,
                                     [this, name](const CtrlEvent&) { journal.push_back(name + ".focus"); });
        }
    }
};

// One row of the table. What setup writes to the journal counts towards the expected entries, so a
// row whose setup is noisy clears the journal at the start of its action.
struct RoutingCase {
    const char* what;
    std::function<void(Tree&)> setup;
    std::function<bool(Tree&)> action;
    bool answer;
    Journal expected;
};

void Nothing(Tree&) {}

} // namespace

TEST(RootInput, RoutingCases)
{
    const RoutingCase cases[] = {
        {"a click on empty space is raised on the root, with the root point",
         Nothing,
         [](Tree& t) {
             // (150, 20) is to the right of P, which ends at x = 110, and above Q, which begins at
             // y = 120, so no child is hit.
             return t.root->OnMouseLButtonDown({150, 20}, 0);
         },
         false,
         {"root.LDown 150,20"}},
        {"a left press outside the root is ignored",
         Nothing,
         [](Tree& t) {
             // The root is 200 wide, so x = 250 is outside. Not even the root raises the press,
             // unlike the release in the next case.
             return t.root->OnMouseLButtonDown({250, 10}, 0);
         },
         false,
         {}},
        {"a left release outside the root is still routed",
         Nothing,
         [](Tree& t) {
             // No child lies at this point, so the release ends up on the root with its
             // coordinates unchanged.
             return t.root->OnMouseLButtonUp({250, 10}, 0);
         },
         false,
         {"root.LUp 250,10"}},
        {"an unhandled press climbs to the parents, each with its own point, then the root raises it",
         Nothing,
         [](Tree& t) {
             return t.root->OnMouseLButtonDown({25, 25}, 0);
         },
         false,
         {"A.LDown 5,5", "P.LDown 15,15", "root.LDown 25,25"}},
        {"the control that handles a press ends the climb and takes the focus",
         [](Tree& t) { t.p->Handle(ID::eMouseLButtonDown); },
         [](Tree& t) {
             // A is hit but P handles the press, so the focus goes to P and not to the control
             // under the pointer. The root raises nothing, since the climb has ended.
             return t.root->OnMouseLButtonDown({25, 25}, 0);
         },
         true,
         {"A.LDown 5,5", "P.LDown 15,15", "P.focus"}},
        {"a right press that is handled takes the focus too",
         [](Tree& t) { t.a->Handle(ID::eMouseRButtonDown); },
         [](Tree& t) {
             return t.root->OnMouseRButtonDown({25, 25}, 0);
         },
         true,
         {"A.RDown 5,5", "A.focus"}},
        {"a release that is handled moves no focus",
         [](Tree& t) { t.a->Handle(ID::eMouseLButtonUp); },
         [](Tree& t) {
             return t.root->OnMouseLButtonUp({25, 25}, 0);
         },
         true,
         {"A.LUp 5,5"}},
        {"a child without the press bit is transparent to presses",
         [](Tree& t) { t.a->SetMouseEventMask(CtrlEvent::kMouseEventBits & ~uint64_t(ID::eMouseLButtonDown)); },
         [](Tree& t) {
             // Without the bit A is passed over by the hit test, so P becomes the target and A is
             // missing from the climb too.
             return t.root->OnMouseLButtonDown({25, 25}, 0);
         },
         false,
         {"P.LDown 15,15", "root.LDown 25,25"}},
        {"a disabled child stops the descent: its parent is the target",
         [](Tree& t) { t.a->SetEnabled(false); },
         [](Tree& t) {
             // The journal equals that of the previous case, but A is ruled out here by its
             // enabled state and not by its event mask.
             return t.root->OnMouseLButtonDown({25, 25}, 0);
         },
         false,
         {"P.LDown 15,15", "root.LDown 25,25"}},
        {"a disabled parent keeps the press from its children",
         [](Tree& t) { t.p->SetEnabled(false); },
         [](Tree& t) {
             // A is still enabled itself, yet it is not reached, because the search does not go
             // below a disabled P.
             return t.root->OnMouseLButtonDown({25, 25}, 0);
         },
         false,
         {"root.LDown 25,25"}},
        {"of two overlapping children the higher z-order gets the press, wherever it is in the array",
         [](Tree& t) {
             // B was added after A, so A wins here by its z-order and not by its place among the
             // children.
             t.a->SetZOrder(2);
             // In P's coordinates A now spans x from 10 to 50 and B from 30 to 70. The press at
             // root x = 45 is 35 in P, inside the overlap.
             t.b->SetBounds(TRect<int>(30, 10, 40, 40));
         },
         [](Tree& t) {
             return t.root->OnMouseLButtonDown({45, 25}, 0);
         },
         false,
         {"A.LDown 25,5", "P.LDown 35,15", "root.LDown 45,25"}},
        {"a disabled root answers false and routes nothing",
         [](Tree& t) { t.root->SetEnabled(false); },
         [](Tree& t) {
             // The chain goes on to the next call just while the answers are false, so a false
             // result proves that all five were made, and the empty journal speaks for each of
             // them.
             return t.root->OnMouseLButtonDown({25, 25}, 0) || t.root->OnMouseLButtonUp({25, 25}, 0) ||
                    t.root->OnMouseRButtonDown({25, 25}, 0) || t.root->OnMouseLButtonDblClick({25, 25}, 0) ||
                    t.root->OnMouseWheel({25, 25}, 0, 1.0f);
         },
         false,
         {}},
        {"under capture a press goes to the capturing control alone: no climb, no focus",
         [](Tree& t) { t.root->SetMouseCapture(t.a); },
         [](Tree& t) {
             // The point is given relative to A even far outside its bounds: 150 − 20 = 130. Q,
             // which lies under the pointer, hears nothing.
             return t.root->OnMouseLButtonDown({150, 150}, 0);
         },
         false,
         {"A.LDown 130,130"}},
        {"under capture a press over a child of the capturing control goes to that child",
         [](Tree& t) { t.root->SetMouseCapture(t.p); },
         [](Tree& t) {
             // B begins at (60, 20) on the root, so it gets (5, 5). P holds the capture but has no
             // entry, because a press under capture does not climb from the child.
             return t.root->OnMouseLButtonDown({65, 25}, 0);
         },
         false,
         {"B.LDown 5,5"}},
        {"under capture moves go to the capturing control only: no enter for what lies under the pointer",
         [](Tree& t) { t.root->SetMouseCapture(t.a); },
         [](Tree& t) {
             return t.root->OnMouseMove({150, 150}, 0);
         },
         false,
         {"A.Move 130,130"}},
        {"double clicks ignore the capture",
         [](Tree& t) { t.root->SetMouseCapture(t.a); },
         [](Tree& t) {
             // The hit test runs as usual, so Q gets 150 − 120 = 30 in each direction while A, the
             // holder of the capture, is left out.
             return t.root->OnMouseLButtonDblClick({150, 150}, 0);
         },
         false,
         {"Q.LDouble 30,30", "root.LDouble 150,150"}},
        {"the root holding the capture routes as without capture",
         [](Tree& t) { t.root->SetMouseCapture(t.root); },
         [](Tree& t) {
             return t.root->OnMouseLButtonDown({150, 150}, 0);
         },
         false,
         {"Q.LDown 30,30", "root.LDown 150,150"}},
        {"a first move enters, then climbs with moves until one is handled",
         [](Tree& t) { t.p->Handle(ID::eMouseMove); },
         [](Tree& t) {
             // The enter goes to A alone; the moves climb. P answers the second of them, which
             // makes the result true.
             return t.root->OnMouseMove({25, 25}, 0);
         },
         true,
         {"A.enter", "A.Move 5,5", "P.Move 15,15"}},
        {"moving from A to Q: A leaves, the arrow is shown, Q enters, Q moves",
         [](Tree& t) {
             // This first move makes A the hovered control. Its entries are cleared so that the
             // expected list shows the change to Q and nothing before it.
             t.root->OnMouseMove({25, 25}, 0);
             t.journal.clear();
         },
         [](Tree& t) {
             return t.root->OnMouseMove({150, 150}, 0);
         },
         false,
         {"A.leave", "cursor 0", "Q.enter", "Q.Move 30,30"}},
        {"the wheel climbs and is never raised on the root",
         Nothing,
         [](Tree& t) {
             // Both controls leave the wheel unhandled, so the answer is false, and there is no
             // root entry after P as there would be for a press.
             return t.root->OnMouseWheel({25, 25}, 0, 1.0f);
         },
         false,
         {"A.Wheel 5,5", "P.Wheel 15,15"}},
        {"a key without a focus control is answered false",
         Nothing,
         [](Tree& t) { return t.root->OnKeyDown(65, 0); },
         false,
         {}},
        {"keys climb from the focus control and stop below the root",
         [](Tree& t) { t.root->SetFocus(t.a); },
         [](Tree& t) {
             // Giving A the focus in setup has already written "A.focus"; without the clear it
             // would stand in front of the keys.
             t.journal.clear();
             return t.root->OnKeyDown(65, 0);
         },
         false,
         {"A.KeyDown 65", "P.KeyDown 65"}},
        {"a key handled by the focus control goes no further",
         [](Tree& t) {
             t.root->SetFocus(t.a);
             t.a->Handle(ID::eCharacter);
         },
         [](Tree& t) {
             t.journal.clear();
             // The journal shows the character as its code, 120 for 'x'. P has no entry because A
             // handles it.
             return t.root->OnCharacter('x');
         },
         true,
         {"A.Char 120"}},
        {"with input disabled keys are not delivered, but the mouse is",
         [](Tree& t) {
             t.root->SetFocus(t.a);
             t.root->SetInputEnabled(false);
         },
         [](Tree& t) {
             t.journal.clear();
             // Each of the four calls is reached because the ones before it answer false, so one
             // result covers all the key functions.
             const bool key = t.root->OnKeyDown(65, 0) || t.root->OnKeyUp(65, 0) || t.root->OnModifiersChanged(1) ||
                              t.root->OnCharacter('x');
             // The answer of the press is dropped on purpose: the case returns what the keys gave,
             // and the journal shows that the mouse was still routed.
             t.root->OnMouseLButtonDown({150, 150}, 0);
             return key;
         },
         false,
         {"Q.LDown 30,30", "root.LDown 150,150"}},
    };
    for (const RoutingCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a new tree, so a capture, focus, hover or disabled control from one row
        // cannot reach the next.
        Tree tree;
        c.setup(tree);
        // The action runs inside this check, so it has to come before the comparison of the
        // journal. Both are EXPECTs, and a failing row does not stop the rest.
        EXPECT_EQ(c.action(tree), c.answer);
        EXPECT_EQ(tree.journal, c.expected);
    }
}

TEST(RootInput, CaptureReleasedLetsTheNextMoveEnter)
{
    Tree t;
    t.root->SetMouseCapture(t.a);
    // The pointer is over Q here, but the capture keeps Q from being entered. The hover therefore
    // still has to change when the capture ends.
    t.root->OnMouseMove({150, 150}, 0);
    t.a->ReleaseMouse();
    t.journal.clear();
    t.root->OnMouseMove({151, 150}, 0);
    // There is no "A.leave", since A held the capture without having been entered. The point is
    // 151 − 120 = 31.
    EXPECT_EQ(t.journal, (Journal{"Q.enter", "Q.Move 31,30"}));
}

TEST(RootInput, FocusCaptureAndHoverLeaveWithTheirAncestor)
{
    Tree t;
    t.root->OnMouseMove({25, 25}, 0);
    t.root->SetFocus(t.a);
    t.root->SetMouseCapture(t.a);
    // A precondition: without a hovered control at this stage, the null check after the removal
    // would prove nothing.
    ASSERT_EQ(t.root->GetHoveredControl(), t.a.Get());
    t.journal.clear();
    t.root->SetFocus(t.a);
    EXPECT_TRUE(t.journal.empty()) << "the focus holder gets no second focus event";

    // P is removed, not A. Focus, capture and hover all sit on a child of the removed control, so
    // the root has to look below P to clear them.
    t.root->RemoveChild(t.p);
    EXPECT_EQ(t.root->GetFocus(), nullptr);
    EXPECT_EQ(t.root->GetMouseCapture(), nullptr);
    EXPECT_EQ(t.root->GetHoveredControl(), nullptr);
}

TEST(RootInput, HoveringEmptySpaceDoesNotMakeTheRootHoldItself)
{
    Tree t;
    // Taken before the first move, so the later comparison shows just what hovering adds to the
    // count.
    const int32_t held = t.root->GetReferenceCount();
    t.root->OnMouseMove({195, 5}, 0);
    EXPECT_EQ(t.root->GetHoveredControl(), t.root.Get()) << "empty space: the root is under the pointer";
    EXPECT_EQ(t.root->GetReferenceCount(), held) << "a reference to itself would keep it alive forever";
    t.journal.clear();
    t.root->OnMouseMove({196, 5}, 0);
    EXPECT_TRUE(t.journal.empty()) << "still the root: no second enter";
    // Leaving empty space for a control must still work when the hovered one is the root itself.
    t.root->OnMouseMove({25, 25}, 0);
    EXPECT_EQ(t.root->GetHoveredControl(), t.a.Get());
}

TEST(RootInput, OriginOffsetAndRecordedPoints)
{
    Tree t;
    // The getter returns the offset with y negated, so (5, 7) is read back as (5, −7); the value
    // it returns is not one to pass to the setter unchanged.
    t.root->SetOriginOffset({5, 7});
    EXPECT_EQ(t.root->GetOriginOffset(), TPoint<int>(5, -7));
    // Taking off (5, 7) turns (30, 32) into (25, 25) on the root and so (5, 5) in A. The
    // mouse-down point keeps the first pair, the button point the second.
    t.root->OnMouseLButtonDown({30, 32}, 0);
    EXPECT_EQ(t.journal.front(), "A.LDown 5,5") << "the offset is taken off every point";
    EXPECT_EQ(t.root->GetLastMouseDownPoint(nullptr), TPoint<int>(30, 32)) << "raw";
    EXPECT_EQ(t.a->GetLastMouseDownPoint(nullptr), TPoint<int>(30, 32)) << "asked through the tree";
    EXPECT_EQ(t.root->GetLastButtonPoint(), TPoint<int>(25, 25)) << "root coordinates";
    t.root->OnMouseMove({40, 41}, 0);
    // The move point is recorded as it came in; with the offset taken off it would be (35, 34).
    EXPECT_EQ(t.root->GetLastMouseMovePoint(), TPoint<int>(40, 41));
}

TEST(RootInput, KeyFlagsJoinTheBackEndsModifiersAndTheButtons)
{
    Tree t;
    t.backEnd.modifiers = 1 | 8;
    t.root->GetMouseButtons().left = true;
    t.root->GetMouseButtons().middle = true;
    // The left button adds 0x10 and the middle one 0x40 to the back end's 1 and 8, 0x59 in total.
    EXPECT_EQ(t.root->GetKeyFlags(), 1 | 8 | 0x10 | 0x40);
}

// --- Tooltips ---

namespace {

// Answers with a fixed text and position and notes the event type of each query. It leaves the
// anchor untouched, so the rectangle shown in the journal is the one the caller filled in.
struct Provider : ICtrlToolTipProvider {
    std::string text;
    unsigned position = 2;
    std::vector<int> eventTypes;
    void GetToolTipText(const CToolTipProviderRequest* request, VString& out, TRect<int>& anchor) override
    {
        eventTypes.push_back(request->GetEventType());
        out = text.c_str();
    }
    unsigned GetToolTipPosition() override { return position; }
};

struct TipTree : Tree {
    // The tip writes to the journal of the base Tree, which is built before it and destroyed after
    // it.
    VObjectRef<FakeToolTip> tip{new FakeToolTip(&journal)};
    TipTree() { root->SetToolTipControl(tip); }
};

} // namespace

TEST(RootTooltips, AProviderIsAskedOnEnterAndMoveAndShownForTheHoveredControl)
{
    TipTree t;
    Provider provider;
    provider.text = "Run the installer";
    t.a->SetToolTipProvider(&provider);
    // Handling the move ends the climb at A. Otherwise the move would go on to P, which has no
    // tooltip, and add hides to the journal.
    t.a->Handle(ID::eMouseMove);
    t.root->OnMouseMove({25, 25}, 0);
    EXPECT_EQ(provider.eventTypes, (std::vector<int>{ID::eMouseEnter, ID::eMouseMove}));
    // Attached once, before the first show, then shown again on the move. The anchor is A's
    // rectangle on the root: its own (10, 10) plus P's (10, 10) gives (20, 20).
    EXPECT_EQ(t.journal, (Journal{"A.enter", "tip.attach", "tip.show Run the installer @20,20,40x40 pos 2 for A",
                                  "A.Move 5,5", "tip.show Run the installer @20,20,40x40 pos 2 for A"}));
    EXPECT_TRUE(t.root->IsToolTipOwner(t.a));
    EXPECT_EQ(t.root->GetToolTipText(), "Run the installer");
}

TEST(RootTooltips, AFunctionGetsPositionFourAndMayChangeIt)
{
    TipTree t;
    std::vector<unsigned> presets;
    t.q->SetToolTipFunction(
        [&presets](const CToolTipProviderRequest* request, VString& text, TRect<int>& anchor, unsigned& position) {
            // The preset is noted before it is changed. Finding 4 both times shows that the 7 set
            // on the enter is not carried over to the query on the move.
            presets.push_back(position);
            text = "Queue";
            position = 7;
        });
    t.q->Handle(ID::eMouseMove);
    t.root->OnMouseMove({150, 150}, 0);
    EXPECT_EQ(presets, (std::vector<unsigned>{4, 4}));
    EXPECT_EQ(t.journal.back(), "tip.show Queue @120,120,60x60 pos 7 for Q");
}

TEST(RootTooltips, BlankTextsRefusingControlsAndLeavingHide)
{
    struct Case {
        const char* what;
        std::function<void(TipTree&, Provider&)> setup;
        TPoint<int> move;
    };
    const Case cases[] = {
        {"a text of three spaces", [](TipTree&, Provider& p) { p.text = "   "; }, {25, 25}},
        {"the control refuses tooltips", [](TipTree& t, Provider&) { t.a->refusesToolTips = true; }, {25, 25}},
        {"the capturing control refuses tooltips (a text box while editing)",
         [](TipTree& t, Provider&) {
             t.q->refusesToolTips = true;
             // The pointer will be over A, which has a text and accepts tooltips; the refusal of Q
             // counts because Q holds the capture.
             t.root->SetMouseCapture(t.q);
         },
         {25, 25}},
        {"the pointer leaves the root", [](TipTree&, Provider&) {}, {250, 25}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TipTree t;
        Provider provider;
        provider.text = "Details";
        t.a->SetToolTipProvider(&provider);
        t.q->SetToolTipProvider(&provider);
        t.a->Handle(ID::eMouseMove);
        // Setup runs after the provider and its text are in place, so a case can overwrite them.
        c.setup(t, provider);
        t.root->OnMouseMove(c.move, 0);
        EXPECT_GT(std::count(t.journal.begin(), t.journal.end(), "tip.hide"), 0);
        // A search for the prefix "tip.show", as the rest of such an entry varies. Together with
        // the check above: at least one hide, and no show at any time.
        EXPECT_EQ(std::find_if(t.journal.begin(), t.journal.end(),
                               [](const std::string& s) { return s.rfind("tip.show", 0) == 0; }),
                  t.journal.end());
    }
}

TEST(RootTooltips, AControlWithoutTooltipHidesAndReleasesScheduleTheHide)
{
    TipTree t;
    Provider provider;
    provider.text = "Details";
    t.a->SetToolTipProvider(&provider);
    t.root->OnMouseMove({25, 25}, 0);
    t.journal.clear();
    t.root->OnMouseMove({150, 150}, 0);
    // One hide comes before A leaves, one after Q is entered, and two after Q's move, which no
    // control handles. Repeated hides are expected, so a tooltip control must accept them.
    EXPECT_EQ(t.journal, (Journal{"tip.hide", "A.leave", "cursor 0", "Q.enter", "tip.hide", "Q.Move 30,30", "tip.hide",
                                  "tip.hide"}));
    t.journal.clear();
    t.root->OnMouseLButtonUp({150, 150}, 0);
    // The scheduled hide stands first, ahead of the entries for routing the release itself.
    EXPECT_EQ(t.journal.front(), "tip.scheduleHide");
}

TEST(RootTooltips, TheOwnerLeavingTheTreeTakesTheTooltipWithIt)
{
    TipTree t;
    Provider provider;
    provider.text = "Details";
    t.a->SetToolTipProvider(&provider);
    t.a->Handle(ID::eMouseMove);
    t.root->OnMouseMove({25, 25}, 0);
    ASSERT_TRUE(t.root->IsToolTipOwner(t.a));
    // The owner is taken out through P, not through the root, so the root must notice a removal
    // deeper in the tree.
    t.p->RemoveAllChildren();
    EXPECT_FALSE(t.root->IsToolTipOwner(t.a)) << "no tooltip left pointing at a control out of the tree";
    EXPECT_EQ(t.tip->GetOwner(), nullptr);
}

TEST(RootTooltips, OnlyATooltipControlIsTaken)
{
    TipTree t;
    // Q is passed as a plain Ctrl, so the refusal happens at run time, and the tooltip control
    // already in place stays.
    t.root->SetToolTipControl(VObjectRef<Ctrl>(t.q));
    EXPECT_EQ(t.root->GetToolTipControl(), t.tip.Get()) << "a plain control is refused";
    t.journal.clear();
    // Null is accepted, unlike a plain control: the current tip is hidden and then let go.
    t.root->SetToolTipControl(nullptr);
    EXPECT_EQ(t.journal, (Journal{"tip.hide"}));
    EXPECT_EQ(t.root->GetToolTipControl(), nullptr);
}
