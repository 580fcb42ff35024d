// The control tree: the order of parent links, root notifications and removal reports of every
// tree operation, the mended faults, searches and the hit test of children.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlPanel.h"
#include "tests/gui/core/RecordingRoot.h"

using namespace VCtrl;
using namespace CtrlTest;

namespace {

// Two roots and a detached subtree:
//   R1 -> a -> a1 -> a11      R2 -> p2      d -> d1
//   R1 -> b
struct Forest {
    // Declared first because members are constructed in declaration order and destroyed in
    // reverse: the roots and probes below are built with a pointer to this journal, so it must
    // exist before them and outlive them.
    Journal journal;
    VObjectRef<RecordingRoot> r1{new RecordingRoot("R1", &journal)};
    VObjectRef<RecordingRoot> r2{new RecordingRoot("R2", &journal)};
    VObjectRef<ProbeCtrl> a = Probe("a"), a1 = Probe("a1"), a11 = Probe("a11"), b = Probe("b");
    VObjectRef<ProbeCtrl> p2 = Probe("p2"), d = Probe("d"), d1 = Probe("d1");

    Forest()
    {
        r1->AddChild(a);
        a->AddChild(a1);
        a1->AddChild(a11);
        r1->AddChild(b);
        r2->AddChild(p2);
        d->AddChild(d1);
        // Building the trees sends notices of its own; dropping them here leaves the journal with
        // just what the operation under test causes.
        journal.clear();
    }
    VObjectRef<ProbeCtrl> Probe(const char* name) { return VObjectRef<ProbeCtrl>(new ProbeCtrl(name, &journal)); }
};

// One row of the order table: the operation runs on a Forest of its own, its return value is
// compared with answer, and the whole journal with expected, so a missing, extra or reordered
// entry fails the row.
struct TreeCase {
    const char* what;
    std::function<bool(Forest&)> operation;
    bool answer;
    Journal expected;
};

// The journal when a leaves R1 through SetParent: the descendants are reported lost deepest first,
// and a itself between the removing and the removed notices. RemoveChild differs in one place, as
// "R1.lost a" comes at the very end there.
const Journal kLeavesR1 = {"R1.lost a11", "R1.lost a1", "a.removing", "a1.removing", "a11.removing",
                           "R1.lost a",   "a.removed",  "a1.removed", "a11.removed"};

// Takes the first part by value, so appending works on a copy and the shared kLeavesR1 stays the
// same for the other rows.
Journal Then(Journal first, const Journal& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(CtrlTree, NotificationOrderOfEveryTreeOperation)
{
    // An empty expected journal means the operation must be silent. Asking for a state that
    // already holds is answered differently by the two calls: AddChild of a present child returns
    // false, while SetParent to the current parent returns true.
    const TreeCase cases[] = {
        {"AddChild of a detached subtree",
         [](Forest& f) { return f.r1->AddChild(f.d); },
         true,
         {"d.added", "d1.added"}},
        {"AddChild of a child already there", [](Forest& f) { return f.r1->AddChild(f.b); }, false, {}},
        {"RemoveChild: descendants deepest first, then the notices, then the child itself",
         [](Forest& f) { return f.r1->RemoveChild(f.a); },
         true,
         {"R1.lost a11", "R1.lost a1", "a.removing", "a1.removing", "a11.removing", "a.removed", "a1.removed",
          "a11.removed", "R1.lost a"}},
        {"SetParent(null): the root hears of the control between the two notices",
         [](Forest& f) { return f.a->SetParent(nullptr); }, true, kLeavesR1},
        {"SetParent(null) of a detached control", [](Forest& f) { return f.d->SetParent(nullptr); }, true, {}},
        {"SetParent to the current parent", [](Forest& f) { return f.a->SetParent(f.r1); }, true, {}},
        {"RemoveAllChildren: last to first, each direct child reported too",
         [](Forest& f) { return f.r1->RemoveAllChildren(); },
         true,
         {"b.removing", "b.removed", "R1.lost b", "R1.lost a11", "R1.lost a1", "a.removing", "a1.removing",
          "a11.removing", "a.removed", "a1.removed", "a11.removed", "R1.lost a"}},
        {"SetParent within one root: only the old parent's detach",
         [](Forest& f) { return f.a->SetParent(f.b); },
         true,
         {"R1.lost a"}},
        {"SetParent across roots: the old root loses the subtree, the new one gains it",
         [](Forest& f) { return f.a->SetParent(f.p2); }, true, Then(kLeavesR1, {"a.added", "a1.added", "a11.added"})},
        {"AddChild of a control under another root moves it the same way",
         [](Forest& f) { return f.p2->AddChild(f.a); }, true, Then(kLeavesR1, {"a.added", "a1.added", "a11.added"})},
        {"SetParent out of a root into a detached control", [](Forest& f) { return f.a->SetParent(f.d); }, true,
         kLeavesR1},
        {"SetParent of a detached subtree into a root",
         [](Forest& f) { return f.d->SetParent(f.b); },
         true,
         {"d.added", "d1.added"}},
        {"Setup",
         [](Forest& f) { return f.d->Setup(7, TRect<int>(1, 2, 3, 4), f.b, nullptr); },
         true,
         {"d.added", "d1.added"}},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh forest for each row, so no row depends on what an earlier one moved, and rows
        // can be added or reordered freely.
        Forest forest;
        EXPECT_EQ(c.operation(forest), c.answer);
        EXPECT_EQ(forest.journal, c.expected);
        // Checks the links from all three tops, since a move touches both the tree left and the
        // tree entered. An empty string is the result for consistent links.
        for (Ctrl* top : {static_cast<Ctrl*>(forest.r1), static_cast<Ctrl*>(forest.r2), static_cast<Ctrl*>(forest.d)})
            EXPECT_EQ(CheckLinks(top), "");
    }
}

TEST(CtrlTree, MovedControlsLeaveTheirFormerParent)
{
    Forest forest;
    ASSERT_TRUE(forest.p2->AddChild(forest.a));
    EXPECT_EQ(forest.a->GetParent(), forest.p2.Get());
    EXPECT_EQ(forest.r1->GetChildCount(), 1) << "only b is left under R1";
    // a11 sits two levels below the control that was moved, so this shows that the new root
    // reaches the whole subtree and not just a.
    EXPECT_EQ(forest.a11->GetRoot(), forest.r2.Get());
}

TEST(CtrlTree, AnArrayHoldsAControlOnceWhateverPathPutItThere)
{
    // Each step, then the child counts of p and q afterwards.
    VObjectRef<Ctrl> p = Ctrl::New(), q = Ctrl::New(), c = Ctrl::New();
    // The steps share p, q and c and build on one another, so their order matters. InsertChild
    // lists c in a second array without taking it out of the first (counts 1, 1), and DetachChild
    // clears p's entry alone (0, 1). SetParent really moves: from 0, 1 to 1, 0.
    const struct {
        const char* what;
        std::function<bool()> step;
        bool answer;
        int pCount, qCount;
    } steps[] = {
        {"added", [&] { return p->AddChild(c); }, true, 1, 0},
        {"added again", [&] { return p->AddChild(c); }, false, 1, 0},
        {"inserted again", [&] { return p->InsertChild(c); }, false, 1, 0},
        {"also listed by q", [&] { return q->InsertChild(c); }, true, 1, 1},
        {"listed by q again", [&] { return q->InsertChild(c); }, false, 1, 1},
        {"detached from p", [&] { return p->DetachChild(c); }, true, 0, 1},
        {"inserted into p after the detach", [&] { return p->InsertChild(c); }, true, 1, 1},
        {"q cleared", [&] { return q->RemoveAllChildren(); }, true, 1, 0},
        {"p cleared", [&] { return p->RemoveAllChildren(); }, true, 0, 0},
        {"parent set to q", [&] { return c->SetParent(q); }, true, 0, 1},
        {"moved to p", [&] { return c->SetParent(p); }, true, 1, 0},
        {"inserted once more", [&] { return p->InsertChild(c); }, false, 1, 0},
    };
    for (const auto& step : steps) {
        // The step has to run before the counts are read, as they describe the state it leaves
        // behind.
        EXPECT_EQ(step.step(), step.answer) << step.what;
        EXPECT_EQ(p->GetChildCount(), step.pCount) << step.what;
        EXPECT_EQ(q->GetChildCount(), step.qCount) << step.what;
    }
    // The last step leaves c listed in p (count 1), so it is taken out before the three references
    // go out of scope.
    p->RemoveAllChildren();
}

TEST(CtrlTree, NoControlBecomesItsOwnAncestor)
{
    Forest forest;
    EXPECT_FALSE(forest.a->AddChild(forest.a));
    // a11 is a grandchild of a, so looking at the direct parent alone would not catch this cycle;
    // the ancestors have to be followed further up.
    EXPECT_FALSE(forest.a11->AddChild(forest.a));
    EXPECT_FALSE(forest.a->SetParent(forest.a11));
    // A refusal must come before any notice or detach: an operation that began the move and then
    // backed out would leave entries here.
    EXPECT_TRUE(forest.journal.empty());
    EXPECT_EQ(forest.a->GetParent(), forest.r1.Get());
    EXPECT_EQ(CheckLinks(forest.r1), "");
}

TEST(CtrlTree, RemoveChildLeavesAnotherParentsChildAlone)
{
    Forest forest;
    EXPECT_FALSE(forest.r2->RemoveChild(forest.a));
    EXPECT_TRUE(forest.journal.empty());
    EXPECT_EQ(forest.a->GetParent(), forest.r1.Get());
    EXPECT_EQ(forest.a->GetRoot(), forest.r1.Get());
}

TEST(CtrlTree, LeavingTheTreeDropsFocusCaptureAndHoverHeldInIt)
{
    Forest forest;
    // The three holders lie at different depths: b and a are direct children of R1, a11 is two
    // levels below a. Clearing the children must therefore report the deep control as well as the
    // direct ones.
    forest.r1->SetFocus(forest.b);
    forest.r1->SetMouseCapture(forest.a11);
    forest.r1->SetHoveredControl(forest.a);
    forest.r1->RemoveAllChildren();
    EXPECT_EQ(forest.r1->GetFocus(), nullptr);
    EXPECT_EQ(forest.r1->GetMouseCapture(), nullptr);
    EXPECT_EQ(forest.r1->GetHoveredControl(), nullptr) << "a direct child taken away is reported as well";

    // A second forest, because the first R1 has no children left to remove.
    Forest other;
    other.r1->SetFocus(other.a11);
    other.r1->RemoveChild(other.a);
    EXPECT_EQ(other.r1->GetFocus(), nullptr) << "removing an ancestor of the focus";
}

TEST(CtrlTree, BroadcastsSurviveChildrenRemovedOnTheWay)
{
    Journal journal;
    VObjectRef<RecordingRoot> root(new RecordingRoot("R", &journal));
    VObjectRef<ProbeCtrl> holder(new ProbeCtrl("x", &journal));
    for (const char* name : {"c1", "c2", "c3", "c4"})
        holder->AddChild(new ProbeCtrl(name, &journal)); // held by the array alone
    auto child = [&](int index) { return static_cast<ProbeCtrl*>(holder->GetChildAt(index)); };
    // Both pointers are fetched before the broadcast starts, because positions shift during it:
    // once c2 is gone, c3 moves from index 2 to index 1.
    ProbeCtrl* c1 = child(0);
    ProbeCtrl* c3 = child(2);
    // c1 takes its next sibling out of the tree, c3 itself: each goes as it leaves the array.
    c1->onNote = [&](const std::string& what) {
        // Reacts to the added notice alone. Index 1 is c2 at that moment, the sibling whose turn
        // in the broadcast would come next.
        if (what == "added")
            holder->RemoveChild(holder->GetChildAt(1));
    };
    c3->onNote = [&](const std::string& what) {
        // Without this test, the removal notices that RemoveChild sets off could start the removal
        // again. The control removed is the one whose hook is running, and the array held its last
        // lasting reference, so the broadcast has to keep it alive until the hook returns.
        if (what == "added")
            holder->RemoveChild(c3);
    };
    root->AddChild(holder);
    // c2 has no added entry, since it left before its turn, while c3 has one because it left
    // during its own. c4 is still reached, although two removals shifted the array under the loop.
    EXPECT_EQ(journal, (Journal{"x.added", "c1.added", "c2.removing", "c2.removed", "R.lost c2", "c3.added",
                                "c3.removing", "c3.removed", "R.lost c3", "c4.added"}));
    EXPECT_EQ(holder->GetChildCount(), 2);
}

TEST(CtrlTree, TheRootsEndTakesItsTreeApart)
{
    Journal journal;
    VObjectRef<RecordingRoot> root(new RecordingRoot("R", &journal));
    VObjectRef<ProbeCtrl> child(new ProbeCtrl("c", &journal));
    root->AddChild(child);
    root->SetFocus(child);
    // Drops the notice of the attach, so that what follows records the teardown alone.
    journal.clear();
    // Releases the test's reference to the root while the child is still attached and focused. The
    // child survives through its own reference, which lets its links be examined afterwards.
    root.Reset();
    // No "R.lost c" is expected here, unlike when a living root has a child removed.
    EXPECT_EQ(journal, (Journal{"c.removing", "c.removed"}));
    EXPECT_EQ(child->GetParent(), nullptr) << "no link to the dead root is left";
    EXPECT_EQ(child->GetRoot(), nullptr);
}

// --- Searches and hit test ---

TEST(CtrlTree, SearchesAreDepthFirstInArrayOrder)
{
    VObjectRef<Ctrl> top = Ctrl::New();
    VObjectRef<Ctrl> x = Ctrl::New(), deep = Ctrl::New(), y = CtrlPanel::New(), unnamed = CtrlPanel::New();
    x->SetName("x");
    deep->SetName("target");
    y->SetName("target");
    y->SetDisplayName("Shown");
    top->AddChild(x);
    x->AddChild(deep);
    top->AddChild(y);
    y->AddChild(unnamed);

    // The subtree of x is searched before y, so the deeper match wins over the shallower one that
    // comes later. Without recursion only x and y are looked at, and y is the answer.
    EXPECT_EQ(top->FindChildByName("target", true), deep.Get());
    EXPECT_EQ(top->FindChildByName("target", false), y.Get());
    EXPECT_EQ(top->FindChildByName(nullptr, true), unnamed.Get()) << "null matches an empty name";
    EXPECT_EQ(top->FindChildByName("TARGET", true), nullptr);
    EXPECT_EQ(top->FindChildByDisplayName("Shown", false), y.Get());

    VObjectRef<Ctrl::Children> panels(new Ctrl::Children());
    top->FindChildrenOfClass(CtrlPanel::GetStaticClass(), panels, true);
    ASSERT_EQ(panels->GetCount(), 2u);
    EXPECT_EQ(panels->GetAt(0), y.Get());
    EXPECT_EQ(panels->GetAt(1), unnamed.Get());

    EXPECT_EQ(unnamed->FindAncestorOfClass(CtrlPanel::GetStaticClass()), y.Get()) << "starts at the parent";
    // y is a CtrlPanel and still matches Ctrl, so a derived class counts; the nearest ancestor is
    // returned, not top.
    EXPECT_EQ(unnamed->FindAncestorOfClass(Ctrl::GetStaticClass()), y.Get());
    // A null class finds nothing, in contrast to the null name above, which matches an unnamed
    // control.
    EXPECT_EQ(unnamed->FindAncestorOfClass(nullptr), nullptr);
}

struct CountingListener : ICtrlListener {
    int events = 0;
    void HandleControlEvent(const CtrlEvent&) override { ++events; }
};

TEST(CtrlTree, FindControlBindsANamedControlOfTheExpectedClass)
{
    VObjectRef<Ctrl> page = Ctrl::New();
    VObjectRef<Ctrl> okButton = CtrlPanel::New();
    okButton->SetName("ok");
    page->AddChild(Ctrl::New());
    page->GetChildAt(0)->AddChild(okButton);
    CountingListener listener;
    // Registered beforehand with a mask of its own, so that the later FindControl meets an
    // existing entry for the same listener.
    okButton->AddListener(&listener, 0x1);

    // Starts out non-null, so the check after the failed call proves that failure clears the
    // output instead of leaving it untouched.
    Ctrl* found = page;
    // The name does exist, two levels below page; the search fails on the class alone, as a
    // CtrlPanel is no CtrlRoot.
    EXPECT_FALSE(FindControl(found, page, "ok", 4, VClass::FindClass("CtrlRoot"), &listener));
    EXPECT_EQ(found, nullptr) << "a control of another class is not handed out";
    EXPECT_FALSE(FindControl(found, page, "missing", 4, nullptr, &listener));

    ASSERT_TRUE(FindControl(found, page, "ok", 4, CtrlPanel::GetStaticClass(), &listener));
    EXPECT_EQ(found, okButton.Get());
    EXPECT_EQ(okButton->GetId(), 4);
    ASSERT_EQ(okButton->GetListeners().size(), 1u) << "merged into the existing entry";
    // The old mask and the default one are combined, so binding a control keeps the events the
    // listener had already asked for.
    EXPECT_EQ(okButton->GetListeners()[0].mask, 0x1u | CtrlEvent::kDefaultListenerMask);
}

TEST(CtrlTree, ChildAtPointPrefersTheHighestZOrderAndTheLaterOfEquals)
{
    struct Child {
        const char* name;
        TRect<int> rect;
        int16_t zorder;
        bool visible = true;
        bool enabled = true;
    };
    // In array order, which decides ties. "back" covers the whole area at zorder 1, so it is the
    // answer wherever a smaller child is passed over. "high" stands before "low" on purpose of the
    // probe at 70,70: both contain it, and 5 must win over 2 despite the earlier place.
    const Child children[] = {
        {"back", {0, 0, 100, 100}, 1},
        {"front", {0, 0, 50, 50}, 1},
        {"high", {60, 60, 40, 40}, 5},
        {"low", {50, 50, 40, 40}, 2},
        {"flat", {0, 90, 10, 10}, 0},
        {"hidden", {90, 0, 10, 10}, 9, false},
        {"disabled", {80, 0, 10, 10}, 9, true, false},
    };
    VObjectRef<Ctrl> parent = Ctrl::New();
    for (const Child& c : children) {
        // This reference ends with the iteration; from then on the parent's array keeps the child
        // alive.
        VObjectRef<Ctrl> child = Ctrl::New();
        child->SetName(c.name);
        child->SetBounds(c.rect);
        child->SetZOrder(c.zorder);
        child->SetVisible(c.visible);
        child->SetEnabled(c.enabled);
        parent->AddChild(child);
    }
    const struct {
        TPoint<int> point;
        const char* expected;
    } probes[] = {
        {{10, 10}, "front"}, // equal zorder: the later child, drawn on top
        {{55, 55}, "low"},   // 2 beats the 1 of back, which lies under it too
        {{70, 70}, "high"},  // 5 beats 2 wherever it lies in the array
        {{5, 95}, "back"},   // zorder 0 is never answered
        {{95, 5}, "back"},   // hidden children are skipped
        {{85, 5}, "back"},   // disabled children do not hit
        {{100, 50}, "-"},    // the right edge is outside
        {{-1, 0}, "-"},
    };
    for (const auto& probe : probes) {
        SCOPED_TRACE(std::to_string(probe.point.x) + "," + std::to_string(probe.point.y));
        Ctrl* hit = parent->GetChildAtPoint(probe.point);
        // A miss is turned into "-", so the name is not read through a null pointer and a failure
        // prints readable text.
        EXPECT_EQ(std::string(hit ? hit->GetName().c_str() : "-"), probe.expected);
    }
}

} // namespace
