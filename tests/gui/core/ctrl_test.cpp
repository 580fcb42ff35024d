// The control base apart from its tree: clones, flags and the invalidations they ask for,
// anchors presets, style and renderer choice.

#include <gtest/gtest.h>

#include "gui/core/Ctrl.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/panels/CtrlPanel.h"
#include "gui/core/renderers/IconButtonRenderer.h"
#include "gui/core/renderers/IconButtonRendererStyle.h"
#include "gui/core/renderers/PopupButtonRenderer.h"
#include "tests/gui/core/RecordingRoot.h"

using namespace VCtrl;
using namespace CtrlTest;

namespace {

// Exercises Ctrl through its public calls and reads the results back. The clone tests build a
// small tree, copy it and compare both sides; the flag tests apply one change under a recording
// root and compare the journal; the style test counts OnStyleChanged calls through a subclass. The
// invalidation table depends on order: the control is set up and added, the journal is cleared,
// and only then does the change run, so just its own requests are compared. Controls are held by
// VObjectRef, while a listener is the plain address of a local, declared before the controls so
// that it outlives them.
struct NullListener : ICtrlListener {
    void HandleControlEvent(const CtrlEvent&) override {}
};

VObjectRef<Ctrl> Named(VObjectRef<Ctrl> control, const char* name)
{
    control->SetName(name);
    return control;
}

TEST(CtrlClone, CopiesStateAndNonTransientChildrenButNoListenersHandlersOrParent)
{
    NullListener listener;
    VObjectRef<Ctrl> parent = Ctrl::New();
    VObjectRef<Ctrl> source = Named(CtrlPanel::New(), "source");
    // The source is given a parent so that the null parent of the clone is a result of cloning and
    // not something the source lacked as well.
    parent->AddChild(source);
    source->SetDisplayName("Source");
    source->SetId(9);
    source->SetBounds(1, 2, 30, 40);
    // Preset 3 puts all four edge modes at 1; the check on entry 2 of the clone, the bottom edge,
    // reads one of them.
    source->SetAnchorStretch(3);
    source->SetZOrder(4);
    source->SetEnabled(false);
    source->SetAlpha(0.5f);
    VObjectRef<CtrlStyle> style(new CtrlStyle());
    source->SetStyle(style);
    source->AddListener(&listener);
    source->SetEventHandler(CtrlEvent::eAction, [](const CtrlEvent&) {});
    VObjectRef<Ctrl> kept = Named(CtrlPanel::New(), "kept");
    kept->AddChild(Named(Ctrl::New(), "grandchild"));
    // Neither this listener nor the source's may reach the clone: the child's copy takes its list
    // from the new parent, which has none.
    kept->AddListener(&listener);
    VObjectRef<Ctrl> transient = Named(Ctrl::New(), "transient");
    transient->SetTransient(true);
    source->AddChild(kept);
    source->AddChild(transient);

    VObjectRef<Ctrl> clone = VObjectRef<Ctrl>::CastFrom(source->Clone());
    ASSERT_TRUE(clone);
    EXPECT_NE(clone.Get(), source.Get());
    EXPECT_EQ(clone->GetClass(), CtrlPanel::GetStaticClass()) << "made through the source's own class";
    EXPECT_EQ(clone->GetName(), "source");
    EXPECT_EQ(clone->GetDisplayName(), "Source");
    EXPECT_EQ(clone->GetId(), 9);
    EXPECT_EQ(clone->GetRect(), TRect<int>(1, 2, 30, 40));
    EXPECT_EQ(clone->GetAxisResizeInfo()[2].mode, 1);
    EXPECT_EQ(clone->GetZOrder(), 4);
    EXPECT_FALSE(clone->IsEnabled());
    // 0.5 has an exact binary form, so plain equality is enough here.
    EXPECT_EQ(clone->GetAlpha(), 0.5f);
    EXPECT_EQ(clone->GetStyle(), style) << "the style is shared, not copied";
    EXPECT_EQ(clone->GetParent(), nullptr);
    EXPECT_TRUE(clone->GetListeners().empty());
    EXPECT_FALSE(clone->GetEventHandler(CtrlEvent::eAction));

    ASSERT_EQ(clone->GetChildCount(), 1) << "the transient child is not cloned";
    Ctrl* keptClone = clone->GetChildAt(0);
    EXPECT_NE(keptClone, kept.Get());
    EXPECT_EQ(keptClone->GetName(), "kept");
    EXPECT_EQ(keptClone->GetParent(), clone.Get());
    EXPECT_TRUE(keptClone->GetListeners().empty()) << "children get the new parent's listeners";
    ASSERT_EQ(keptClone->GetChildCount(), 1);
    EXPECT_EQ(keptClone->GetChildAt(0)->GetName(), "grandchild");
    EXPECT_EQ(source->GetChildCount(), 2) << "the source keeps its children";
}

TEST(CtrlClone, CopyFromGivesTheClonedChildrenTheTargetsListeners)
{
    NullListener listener;
    VObjectRef<Ctrl> source = Ctrl::New();
    source->AddChild(Ctrl::New());
    VObjectRef<Ctrl> target = Ctrl::New();
    target->AddChild(Named(Ctrl::New(), "replaced"));
    target->SetListener(&listener);
    target->CopyFrom(*source);
    ASSERT_EQ(target->GetChildCount(), 1);
    // The source's child was never given a name, so together with the count of one this shows that
    // the old child was replaced and not joined by the copy.
    EXPECT_NE(target->GetChildAt(0)->GetName(), "replaced");
    // Neither the source nor its child has a listener, so the one found here can only have come
    // from the target.
    EXPECT_EQ(target->GetChildAt(0)->GetListeners().size(), 1u);
    EXPECT_EQ(target->GetListeners().size(), 1u) << "the target keeps its own listeners";
}

TEST(CtrlClone, CopyingFromOwnChildKeepsTheChildAliveMeanwhile)
{
    VObjectRef<Ctrl> parent = Ctrl::New();
    parent->AddChild(Named(Ctrl::New(), "only child")); // held by the array alone
    parent->GetChildAt(0)->AddChild(Named(Ctrl::New(), "grandchild"));
    // The object copied from is an entry of the very list that the copy replaces. If the old list
    // were let go first, the source would be destroyed while still being read; its name and
    // grandchild arriving in the parent show that it lasted.
    parent->CopyFrom(*parent->GetChildAt(0));
    EXPECT_EQ(parent->GetName(), "only child");
    ASSERT_EQ(parent->GetChildCount(), 1);
    EXPECT_EQ(parent->GetChildAt(0)->GetName(), "grandchild");
}

// --- Flags and invalidation ---

struct InvalidationCase {
    const char* what;
    std::function<void(Ctrl&)> change;
    // Entries must match in number and order. Each gives x, y, width and height in the root's
    // coordinates.
    Journal expected;
};

TEST(CtrlFlags, ChangesAskForRepaintingOnlyWhenSomethingShows)
{
    const InvalidationCase cases[] = {
        {"hiding: the area while still visible", [](Ctrl& c) { c.SetVisible(false); }, {"R.dirty 10,20,30,40"}},
        {"hiding twice",
         [](Ctrl& c) {
             c.SetVisible(false);
             c.SetVisible(false);
         },
         {"R.dirty 10,20,30,40"}},
        {"showing again: the area once visible",
         [](Ctrl& c) {
             // Two requests are expected: one made before the flag is cleared and one made after
             // it is set again.
             c.SetVisible(false);
             c.SetVisible(true);
         },
         {"R.dirty 10,20,30,40", "R.dirty 10,20,30,40"}},
        {"visible already", [](Ctrl& c) { c.SetVisible(true); }, {}},
        {"display name", [](Ctrl& c) { c.SetDisplayName("New"); }, {"R.dirty 10,20,30,40"}},
        {"the same display name", [](Ctrl& c) { c.SetDisplayName("Shown"); }, {}},
        {"name", [](Ctrl& c) { c.SetName("other"); }, {}},
        {"disabling", [](Ctrl& c) { c.SetEnabled(false); }, {"R.dirty 10,20,30,40"}},
        {"alpha", [](Ctrl& c) { c.SetAlpha(0.2f); }, {}},
        {"moving: old and new area together", [](Ctrl& c) { c.SetBounds(15, 20, 30, 40); }, {"R.dirty 10,20,35,40"}},
        {"a child's area, clipped to its parent",
         [](Ctrl& c) {
             VObjectRef<Ctrl> child = Ctrl::New();
             // The child spans -10 to 10 on both axes of its parent. Clipped to the parent, 0 to
             // 10 is left, and the parent's position 10,20 turns that into 10,20,10,10.
             child->SetBounds(-10, -10, 20, 20);
             c.AddChild(child);
             child->Invalidate();
         },
         {"R.dirty 10,20,10,10"}},
        {"inside a hidden parent",
         [](Ctrl& c) {
             VObjectRef<Ctrl> child = Ctrl::New();
             child->SetBounds(0, 0, 5, 5);
             // The parent is hidden before the child arrives, so the one expected entry is the
             // parent's own hiding and the child's Invalidate adds nothing.
             c.SetVisible(false);
             c.AddChild(child);
             child->Invalidate();
         },
         {"R.dirty 10,20,30,40"}},
    };
    for (const InvalidationCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with a new journal, root and control, so a hidden control cannot
        // affect the next row. The root is given the journal's address, so the journal is declared
        // first.
        Journal journal;
        VObjectRef<RecordingRoot> root(new RecordingRoot("R", &journal, true));
        VObjectRef<Ctrl> control = Ctrl::New();
        control->SetBounds(10, 20, 30, 40);
        control->SetDisplayName("Shown");
        root->AddChild(control);
        journal.clear();
        c.change(*control);
        EXPECT_EQ(journal, c.expected);
    }
}

TEST(CtrlFlags, VisibilityInTheHierarchyAndAnchorPresets)
{
    VObjectRef<Ctrl> top = Ctrl::New(), child = Ctrl::New();
    top->AddChild(child);
    EXPECT_TRUE(child->IsVisibleInHierarchy());
    top->SetVisible(false);
    EXPECT_TRUE(child->IsVisible());
    EXPECT_FALSE(child->IsVisibleInHierarchy());
    EXPECT_EQ(child->ForwardToParent(nullptr), top.Get()) << "answers the topmost ancestor";

    // Modes of Top, Left, Bottom, Right after each preset; 5 changes nothing.
    const struct {
        int preset;
        std::array<int, 4> modes;
    } presets[] = {{3, {1, 1, 1, 1}}, {1, {0, 1, 0, 1}}, {2, {1, 0, 1, 0}}, {5, {1, 0, 1, 0}}, {0, {0, 0, 0, 0}}};
    // The rows share one child and depend on their order. Preset 5 is expected to leave {1, 0, 1,
    // 0} because preset 2 ran just before it; moved behind preset 3, its row would have to say {1,
    // 1, 1, 1}.
    for (const auto& p : presets) {
        child->SetAnchorStretch(p.preset);
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_EQ(child->GetAxisResizeInfo()[edge].mode, p.modes[edge]) << "preset " << p.preset;
    }
}

// --- Style and renderer ---

class StyleProbe : public Ctrl {
public:
    int styleChanges = 0;
    void OnStyleChanged() override
    {
        ++styleChanges;
        // The base still handles the change, so counting does not alter how the control behaves.
        Ctrl::OnStyleChanged();
    }
};

TEST(CtrlStyleChoice, AssignedStyleAndRenderersDefaultStyles)
{
    VObjectRef<StyleProbe> control(new StyleProbe());
    VObjectRef<CtrlStyle> shared(new CtrlStyle());
    control->SetStyle(shared);
    control->SetStyle(shared);
    EXPECT_EQ(control->GetStyle(), shared);
    EXPECT_EQ(control->styleChanges, 1) << "the same style again changes nothing";
    control->UseSharedStyle();
    EXPECT_EQ(control->styleChanges, 2) << "told in every case";

    // The cast is unchecked, so only classes derived from GraphicsRenderer may be passed in.
    auto shared_renderer = [](VClass* cls) {
        return VObjectRef<GraphicsRenderer>(static_cast<GraphicsRenderer*>(VClass::GetSharedInstance(cls)));
    };
    control->SetRenderer(shared_renderer(IconButtonRenderer::GetStaticClass()));
    EXPECT_TRUE(control->GetStyle()->IsKindOf(IconButtonRendererStyle::GetStaticClass()))
        << "the renderer's own default style";
    control->SetRenderer(shared_renderer(PopupButtonRenderer::GetStaticClass()));
    EXPECT_EQ(control->GetStyle()->GetClass(), CtrlStyle::GetStaticClass())
        << "a renderer without one: the control's own default";
    const VObjectRef<CtrlStyle> before = control->GetStyle();
    control->SetRenderer(GraphicsRenderer::GetPlainRenderer());
    // Null follows the plain renderer on purpose: the control must still answer the plain one
    // afterwards, not null.
    control->SetRenderer(nullptr);
    EXPECT_EQ(control->GetRenderer(), GraphicsRenderer::GetPlainRenderer());
    EXPECT_EQ(control->GetStyle(), before) << "the plain renderer is only stored";
    EXPECT_EQ(control->styleChanges, 2) << "a renderer change does not announce its style";
}

} // namespace
