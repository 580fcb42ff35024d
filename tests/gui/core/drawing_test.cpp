// Control painting on a recording context: the body painter's shapes and borders, the walk over
// the children (visibility, dirty area, renderer choice, changes made while drawing), the
// z-order, invalidation climbing to the root, and the drawing-cache keys and their release.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/core/VClass.h"
#include "gui/core/Ctrl.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/renderers/CachedGraphicsRenderer.h"
#include "gui/core/renderers/GraphicsRenderer.h"
#include "tests/gui/core/DrawingFixtures.h"
#include "tests/gui/core/RecordingRoot.h"

using namespace VCtrl;
using namespace CtrlTest;
using VFoundation::SString;
using ZpTest::RecordingContext;

namespace {

// Has controls paint into contexts that record calls instead of making pixels, then compares the
// calls, as text, tags or notes, with expected lists. Body tests call the painter directly with a
// style; child tests draw a tree of marks that identify themselves by colour; invalidation and
// cache tests read the journal of a recording root. Where setup itself may write to a journal, it
// is cleared before the step under test. The environment registered here is set up by GoogleTest
// before the first test and belongs to it from then on.
const auto* const kFramework = testing::AddGlobalTestEnvironment(new Framework);

// Fill and border share no component values, so the expected text shows which of the two colours
// each call received.
const SColour kFill(10, 20, 30, 255);
const SColour kBorder(200, 0, 0, 255);

VObjectRef<CtrlStyle> NewStyle() { return VObjectRef<CtrlStyle>(new CtrlStyle()); }

// --- The body painter ---

struct BodyCase {
    const char* what;
    int w;
    int h;
    std::function<void(CtrlStyle&)> style;
    // The calls in drawing order, parted by one space. A rectangle is x, y, width, height,
    // followed by the colour; strokes then add the dash and, last, the width, with the radius
    // between these two for rounded rectangles.
    std::string expected;
};

// Switching the option on is not enough, since width 0 still draws no border. For whole shapes the
// stroke is inset by half its width to stay inside the control: width 3 on 60 x 40 gives 1.5, 1.5,
// 57, 37.
void WithBorder(CtrlStyle& s, float width)
{
    s.SetBool(CtrlStyle::kOptDrawBorder, true);
    s.SetReal(CtrlStyle::kRealBorderWidth, width);
}

// The top corners are left at the default of a new style, which is rounded, as the circle case
// shows by setting the radius alone.
void RoundedTopOnly(CtrlStyle& s, float radius)
{
    s.SetReal(CtrlStyle::kRealCornerRounding, radius);
    s.SetBool(CtrlStyle::kOptRoundBottomLeft, false);
    s.SetBool(CtrlStyle::kOptRoundBottomRight, false);
}

TEST(CtrlBodyPainter, ShapeAndBorderFollowTheStyle)
{
    const std::string fill = "10, 20, 30, 255";
    const std::string border = "200, 0, 0, 255";
    const BodyCase cases[] = {
        {"a style that leaves optDrawBorder unset draws no border", 60, 40, [](CtrlStyle&) {},
         "FillRect(0, 0, 60, 40, " + fill + ")"},
        {"optDrawBorder false", 60, 40, [](CtrlStyle& s) { s.SetBool(CtrlStyle::kOptDrawBorder, false); },
         "FillRect(0, 0, 60, 40, " + fill + ")"},
        {"border width 0", 60, 40, [](CtrlStyle& s) { WithBorder(s, 0); }, "FillRect(0, 0, 60, 40, " + fill + ")"},
        {"border width 1 on pixel centres", 60, 40, [](CtrlStyle& s) { WithBorder(s, 1); },
         "FillRect(0, 0, 60, 40, " + fill + ") StrokeRect(0.5, 0.5, 59, 39, " + border + ", 0, 1)"},
        {"border width 2 unaligned", 60, 40, [](CtrlStyle& s) { WithBorder(s, 2); },
         "FillRect(0, 0, 60, 40, " + fill + ") StrokeRect(1, 1, 58, 38, " + border + ", 0, 2)"},
        {"border width 3 on pixel centres", 60, 40, [](CtrlStyle& s) { WithBorder(s, 3); },
         "FillRect(0, 0, 60, 40, " + fill + ") StrokeRect(1.5, 1.5, 57, 37, " + border + ", 0, 3)"},
        {"radius 20 on 40 x 40: a circle", 40, 40,
         [](CtrlStyle& s) {
             WithBorder(s, 1);
             // An ellipse needs equal sides and a radius of at least half of them: 20 is half of
             // 40. The rows after this one each break one condition, with radius 19 and with a
             // height of 30.
             s.SetReal(CtrlStyle::kRealCornerRounding, 20);
         },
         "FillEllipse(0, 0, 40, 40, " + fill + ") StrokeEllipse(0.5, 0.5, 39, 39, " + border + ", 0, 1)"},
        {"radius 19 on 40 x 40: a rounded rectangle", 40, 40,
         [](CtrlStyle& s) {
             WithBorder(s, 1);
             // Just below half the side. The border keeps the radius 19 of the fill although its
             // rectangle is inset by 0.5.
             s.SetReal(CtrlStyle::kRealCornerRounding, 19);
         },
         "FillRoundedRect(0, 0, 40, 40, " + fill + ", 19) StrokeRoundedRect(0.5, 0.5, 39, 39, " + border +
             ", 0, 19, 1)"},
        {"radius 20 on 40 x 30: no circle", 40, 30, [](CtrlStyle& s) { s.SetReal(CtrlStyle::kRealCornerRounding, 20); },
         "FillRoundedRect(0, 0, 40, 30, " + fill + ", 20)"},
        {"no corner rounded: the plain rectangle whatever the radius", 60, 40,
         [](CtrlStyle& s) {
             WithBorder(s, 1);
             s.SetReal(CtrlStyle::kRealCornerRounding, 8);
             // Steps through the corner options by number, so it relies on the four having
             // consecutive values from top left to bottom right.
             for (unsigned corner = CtrlStyle::kOptRoundTopLeft; corner <= CtrlStyle::kOptRoundBottomRight; ++corner)
                 s.SetBool(corner, false);
         },
         "FillRect(0, 0, 60, 40, " + fill + ") StrokeRect(0.5, 0.5, 59, 39, " + border + ", 0, 1)"},
        {"top corners only, width 1: the same outline stroked", 60, 40,
         [](CtrlStyle& s) {
             WithBorder(s, 1);
             RoundedTopOnly(s, 8);
         },
         "FillPath(0, 0, 60, 40, " + fill + ") StrokePath(0, 0, 60, 40, " + border + ", 0, 1)"},
        {"top corners only, width 3: an outline inset by 1", 60, 40,
         [](CtrlStyle& s) {
             WithBorder(s, 3);
             // For a partly rounded outline the inset is a whole number, not 1.5: 1 on each side
             // leaves 58 x 38. With width 1 it is 0, so there the fill and the border share one
             // outline.
             RoundedTopOnly(s, 8);
         },
         "FillPath(0, 0, 60, 40, " + fill + ") StrokePath(1, 1, 58, 38, " + border + ", 0, 3)"},
    };
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        VObjectRef<Ctrl> control = Ctrl::New();
        // The position 5,5 appears in none of the expected calls, because a control paints in its
        // own coordinates, from 0,0.
        control->SetBounds(5, 5, c.w, c.h);
        VObjectRef<CtrlStyle> style = NewStyle();
        c.style(*style);
        control->SetStyle(style);
        RecordingContext gc;
        // The colours are handed in, so the style decides only the shape and the border.
        control->DrawBackgroundWithColours(gc, kFill, kBorder, Ctrl::kNoShadow);
        EXPECT_EQ(CallText(gc), c.expected);
    }
}

TEST(CtrlBodyPainter, PartlyRoundedOutlinesKeepTheirSquareCorners)
{
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetBounds(0, 0, 60, 40);
    VObjectRef<CtrlStyle> style = NewStyle();
    WithBorder(*style, 3);
    RoundedTopOnly(*style, 8);
    control->SetStyle(style);
    // The plain recording gives just the bounds of a path, which are the same for square and
    // rounded corners; this context keeps the points of the outline as text.
    PathRecordingContext gc;
    control->DrawBackgroundWithColours(gc, kFill, kBorder, Ctrl::kNoShadow);
    // Entry 0 is the fill and entry 1 the border. The assertion stops the test before a missing
    // entry is read.
    ASSERT_EQ(gc.shapes.size(), 2u);
    // The bottom corners are square: their corner points are on the outline.
    EXPECT_NE(gc.shapes[0].find("60,40"), std::string::npos) << gc.shapes[0];
    EXPECT_NE(gc.shapes[0].find("0,40"), std::string::npos) << gc.shapes[0];
    EXPECT_EQ(gc.shapes[0].find("0,0"), std::string::npos) << "the top-left corner is rounded: " << gc.shapes[0];
    // The border's outline is inset by 1 for width 3, so its bottom right corner lies at 60 - 1,
    // 40 - 1.
    EXPECT_NE(gc.shapes[1].find("59,39"), std::string::npos) << gc.shapes[1];
    EXPECT_NE(gc.shapes[1].find("1,39"), std::string::npos) << gc.shapes[1];
}

TEST(CtrlBodyPainter, ReadsTheColoursByIndexFromTheEffectiveStyle)
{
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetBounds(0, 0, 20, 10);
    VObjectRef<CtrlStyle> style = NewStyle();
    WithBorder(*style, 1);
    // Only the alternative slots are set, so the expected numbers show that the indexes passed to
    // DrawBackground were followed.
    style->SetColour(CtrlStyle::kColAltFill, kFill);
    style->SetColour(CtrlStyle::kColAltBorder, kBorder);
    control->SetStyle(style);
    RecordingContext gc;
    control->DrawBackground(gc, CtrlStyle::kColAltFill, CtrlStyle::kColAltBorder, Ctrl::kNoShadow);
    EXPECT_EQ(CallText(gc),
              "FillRect(0, 0, 20, 10, 10, 20, 30, 255) StrokeRect(0.5, 0.5, 19, 9, 200, 0, 0, 255, 0, 1)");
}

// Notes, for each fill and stroke, whether a shadow was on while it was drawn.
class ShadowNotingContext : public RecordingContext {
public:
    using RecordingContext::FillRect;
    using RecordingContext::StrokeRect;
    // The overrides record a note and do not call the base, so these calls are missing from its
    // list. The using declarations keep the base's other overloads visible, which an override of
    // the same name would hide.
    void FillRect(const TRect<float>& rect, const SColour& colour) override { notes.push_back(Note("fill")); }
    void StrokeRect(const TRect<float>& rect, const SColour& colour, int dash, float width) override
    {
        notes.push_back(Note("border"));
    }
    std::vector<std::string> notes;

private:
    // Asks for the shadow state at the moment of the call, which is why it must run inside the
    // drawing function and not after the painter returns.
    std::string Note(const char* what) const { return std::string(what) + (IsShadowOn() ? " in shadow" : ""); }
};

TEST(CtrlBodyPainter, OnlyTheFillCastsTheShadowAndOnlyWhenTheStyleDrawsOne)
{
    // A shadow needs both the style's option and the caller's request; the two rows with only one
    // of them expect none. The border never has it, so the painter must switch it off between fill
    // and stroke.
    struct Case {
        bool styleShadow;
        bool asked;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, true, {"fill in shadow", "border"}},
        {true, false, {"fill", "border"}},
        {false, true, {"fill", "border"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "style shadow " << c.styleShadow << ", asked " << c.asked);
        VObjectRef<Ctrl> control = Ctrl::New();
        control->SetBounds(0, 0, 30, 20);
        VObjectRef<CtrlStyle> style = NewStyle();
        WithBorder(*style, 1);
        style->SetBool(CtrlStyle::kOptDrawShadow, c.styleShadow);
        control->SetStyle(style);
        ShadowNotingContext gc;
        control->DrawBackgroundWithColours(gc, kFill, kBorder, c.asked);
        EXPECT_EQ(gc.notes, c.expected);
        EXPECT_FALSE(gc.IsShadowOn()) << "the shadow ends with the painter";
    }
}

// --- The children ---

// A control that paints one rectangle whose red component is its tag, then its children; and
// runs a hook when it is drawn.
class MarkCtrl : public Ctrl {
public:
    MarkCtrl(int tag, const TRect<int>& bounds) : m_tag(tag) { SetBounds(bounds); }
    // The order matters: the mark is recorded before the hook runs, so a control that removes
    // itself still shows up, and its children are drawn after the hook. As this object is still
    // used once the hook returns, whoever calls Draw must hold a reference to it.
    void Draw(GraphicsContext& gc) override
    {
        gc.FillRect(GetLocalRect(), SColour(m_tag, 0, 0, 255));
        if (onDraw)
            onDraw();
        DrawChildren(gc);
    }
    std::function<void()> onDraw;

private:
    int m_tag;
};

// The parent holds a reference too, so a caller that ignores the result leaves the child owned by
// the tree alone.
VObjectRef<MarkCtrl> AddMark(Ctrl& parent, int tag, const TRect<int>& bounds)
{
    VObjectRef<MarkCtrl> mark(new MarkCtrl(tag, bounds));
    parent.AddChild(mark);
    return mark;
}

// The tags of the marks drawn, in order.
std::vector<int> DrawnTags(const RecordingContext& gc)
{
    std::vector<int> tags;
    for (const auto& call : gc.Calls()) {
        // A recorded rectangle has x, y, width and height as values 0 to 3, so value 4 is the red
        // component, where the mark put its tag.
        if (call.name == "FillRect")
            tags.push_back(static_cast<int>(call.values[4]));
    }
    return tags;
}

// Draws top as the root would for the dirty rectangle (root coordinates; top at the root's
// corner): the dirty rectangle is also top's local dirty rectangle.
void DrawTree(Ctrl& top, RecordingContext& gc, const TRect<int>& dirty)
{
    // An empty rectangle here means that nothing is clipped, as the first row of the table below
    // expects.
    gc.SetDirtyRect(dirty);
    gc.SetLocalDirtyRect(dirty);
    top.Draw(gc);
}

TEST(CtrlDrawChildren, VisibleChildrenInArrayOrderWithinTheDirtyArea)
{
    VObjectRef<Ctrl> top = Ctrl::New();
    top->SetBounds(0, 0, 100, 100);
    AddMark(*top, 1, TRect<int>(0, 0, 10, 10));
    AddMark(*top, 2, TRect<int>(50, 50, 10, 10));
    // It covers the same area as mark 1, so when only mark 1 is drawn there, the flag is the
    // reason and not the position.
    VObjectRef<MarkCtrl> hidden = AddMark(*top, 3, TRect<int>(0, 0, 10, 10));
    hidden->SetVisible(false);
    AddMark(*top, 4, TRect<int>(5, 5, 10, 10));
    struct Case {
        const char* what;
        TRect<int> dirty;
        std::vector<int> expected;
    };
    // The corner reaches from 0 to 20 and meets mark 1 at 0 to 10 and mark 4 at 5 to 15, but not
    // mark 2, which begins at 50. The area from 20 to 30 falls between them.
    const Case cases[] = {
        {"no dirty rectangle: everything", TRect<int>(0, 0, 0, 0), {1, 2, 4}},
        {"the whole control", TRect<int>(0, 0, 100, 100), {1, 2, 4}},
        {"a corner: only what meets it", TRect<int>(0, 0, 20, 20), {1, 4}},
        {"between the children: nothing", TRect<int>(20, 20, 10, 10), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingContext gc;
        DrawTree(*top, gc, c.dirty);
        EXPECT_EQ(DrawnTags(gc), c.expected);
    }
}

TEST(CtrlDrawChildren, AHiddenParentDrawsNoneOfItsChildren)
{
    VObjectRef<Ctrl> top = Ctrl::New();
    top->SetBounds(0, 0, 100, 100);
    VObjectRef<MarkCtrl> parent = AddMark(*top, 1, TRect<int>(0, 0, 50, 50));
    // The inner mark stays visible itself, so only the state of its parent can keep it from being
    // drawn.
    AddMark(*parent, 2, TRect<int>(0, 0, 10, 10));
    parent->SetVisible(false);
    RecordingContext gc;
    DrawTree(*top, gc, TRect<int>());
    EXPECT_TRUE(DrawnTags(gc).empty());
    // Calls the walk without going through the parent's own parent, so the check for a hidden
    // control has to be in DrawChildren as well.
    parent->DrawChildren(gc);
    EXPECT_TRUE(DrawnTags(gc).empty()) << "asked directly, too";
}

// Notes which of its two operations painted each control.
class JournalRenderer : public GraphicsRenderer {
public:
    // Neither operation paints or calls the base; the journal alone tells which one the walk
    // chose.
    void Render(GraphicsContext& gc, Ctrl* ctrl) override { journal.push_back("Render " + NameOf(ctrl)); }
    void RenderDisabled(GraphicsContext& gc, Ctrl* ctrl) override
    {
        journal.push_back("RenderDisabled " + NameOf(ctrl));
    }
    Journal journal;
};

TEST(CtrlDrawChildren, AnEnabledChildIsRenderedAndADisabledOneRenderedDisabled)
{
    VObjectRef<JournalRenderer> renderer(new JournalRenderer());
    VObjectRef<Ctrl> top = Ctrl::New();
    top->SetBounds(0, 0, 100, 100);
    VObjectRef<Ctrl> child = Ctrl::New();
    child->SetName("child");
    child->SetBounds(0, 0, 10, 10);
    top->AddChild(child);
    child->SetRenderer(renderer);

    RecordingContext gc;
    child->SetEnabled(false);
    top->Draw(gc);
    child->SetEnabled(true);
    top->Draw(gc);
    EXPECT_EQ(renderer->journal, Journal({"RenderDisabled child", "Render child"}));
}

TEST(CtrlDrawChildren, ChildrenRemovedWhileDrawingAreNotDrawnAndNothingBreaks)
{
    VObjectRef<Ctrl> top = Ctrl::New();
    top->SetBounds(0, 0, 100, 100);
    VObjectRef<MarkCtrl> first = AddMark(*top, 1, TRect<int>(0, 0, 10, 10));
    VObjectRef<MarkCtrl> second = AddMark(*top, 2, TRect<int>(0, 0, 10, 10));
    AddMark(*top, 3, TRect<int>(0, 0, 10, 10));
    // The first takes itself and the second out; it was the last reference to both.
    first->onDraw = [&] {
        top->RemoveChild(second);
        top->RemoveChild(first);
        second.Reset();
        // The running hook is stored in the object it lets go of here, so the walk has to keep a
        // reference of its own until Draw has returned.
        first.Reset();
    };
    RecordingContext gc;
    top->Draw(gc);
    // Mark 1 was recorded before its hook ran, and mark 2 was gone before its turn. Mark 3 guards
    // against a walk by index over the live list: after two removals it sits at index 0, and going
    // on at index 1 would miss it.
    EXPECT_EQ(DrawnTags(gc), std::vector<int>({1, 3}));
}

// --- The drawing order ---

TEST(CtrlZOrder, SortingPutsNullEntriesFirstThenLowerZOrders)
{
    VObjectRef<Ctrl> top = Ctrl::New();
    auto add = [&](Ctrl& parent, const char* name, int16_t zorder) {
        VObjectRef<Ctrl> child = Ctrl::New();
        child->SetName(name);
        child->SetZOrder(zorder);
        parent.AddChild(child);
        return child;
    };
    VObjectRef<Ctrl> three = add(*top, "3", 3);
    // Written straight into the list to place a null entry among the children; sorting must cope
    // with it and not read a z-order from it.
    top->GetChildren()->m_list.push_back(nullptr);
    add(*top, "1", 1);
    add(*top, "2a", 2);
    // Shares z-order 2 with the child before it. The two must come out in the order they were
    // added, so the sort has to be stable.
    add(*top, "2b", 2);
    // Added in the wrong order, 5 before -1, so the first sort, which covers one level, must leave
    // these two as they are, and the recursive one must swap them.
    add(*three, "b", 5);
    add(*three, "a", -1);
    auto order = [](Ctrl& parent) {
        std::vector<std::string> names;
        for (int i = 0; i < parent.GetChildCount(); ++i)
            names.push_back(NameOf(parent.GetChildAt(i)));
        return names;
    };

    top->SortChildrenByZOrder(Ctrl::kThisLevel);
    EXPECT_EQ(order(*top), std::vector<std::string>({"(null)", "1", "2a", "2b", "3"}));
    EXPECT_EQ(order(*three), std::vector<std::string>({"b", "a"})) << "one level only";
    top->SortChildrenByZOrder(Ctrl::kRecursive);
    EXPECT_EQ(order(*three), std::vector<std::string>({"a", "b"}));
}

// --- Invalidation ---

TEST(CtrlInvalidation, ARectangleIsClippedAtEveryLevelOnItsWayToTheRoot)
{
    struct Case {
        const char* what;
        TRect<int> rect;
        Journal expected;
    };
    // The control sits at 7,9 and measures 100 x 100. The rectangle 90,95,20,20 is cut to 10 x 5
    // at its far edges and moved by the position to 97,104. Rectangles that are empty, or become
    // so by clipping, send nothing.
    const Case cases[] = {
        {"wholly outside", TRect<int>(-10, -10, 5, 5), {}},
        {"over the top-left corner", TRect<int>(-10, -10, 20, 20), {"R.dirty 7,9,10,10"}},
        {"over the bottom-right corner", TRect<int>(90, 95, 20, 20), {"R.dirty 97,104,10,5"}},
        {"empty", TRect<int>(10, 10, 0, 5), {}},
        {"inside", TRect<int>(20, 30, 5, 6), {"R.dirty 27,39,5,6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Journal journal;
        VObjectRef<RecordingRoot> root(new RecordingRoot("R", &journal, true));
        VObjectRef<Ctrl> control = Ctrl::New();
        control->SetBounds(7, 9, 100, 100);
        root->AddChild(control);
        journal.clear();
        control->InvalidateRect(c.rect, nullptr);
        EXPECT_EQ(journal, c.expected);
    }
}

TEST(CtrlInvalidation, OnlyThePartInsideEveryAncestorReachesTheRoot)
{
    Journal journal;
    VObjectRef<RecordingRoot> root(new RecordingRoot("R", &journal, true));
    VObjectRef<Ctrl> outer = Ctrl::New();
    outer->SetBounds(10, 10, 50, 50);
    root->AddChild(outer);
    VObjectRef<Ctrl> inner = Ctrl::New();
    inner->SetBounds(40, 40, 30, 30); // overhangs outer by 20 on two sides
    outer->AddChild(inner);
    journal.clear();

    // In outer's coordinates inner spans 40 to 70, of which 40 to 50 lies inside. Outer's position
    // adds 10, which gives 50,50,10,10.
    inner->Invalidate();
    // Starts at 40 + 25 = 65 in outer, past its edge at 50, so no entry is expected.
    inner->InvalidateRect(25, 25, 5, 5, nullptr); // inside inner, outside outer
    outer->SetVisible(false);
    // A divider: the hiding of outer must be journaled before it, and an entry from the last
    // Invalidate would show up after it.
    journal.push_back("hidden");
    inner->Invalidate();
    EXPECT_EQ(journal, Journal({"R.dirty 50,50,10,10", "R.dirty 10,10,50,50", "hidden"}));
}

// --- The drawing cache ---

// A root that notes what the controls ask it to drop from its image store.
class CacheRecordingRoot : public CtrlRoot {
public:
    CacheRecordingRoot() : CtrlRoot(nullptr, TRect<int>(0, 0, 400, 300)) {}
    // Only notes the request and does not pass it to the base, so the tests see which keys a
    // control asks to drop, whatever the store holds.
    void RemoveCachedImage(const SString& key) override { journal.push_back("drop " + key.Str()); }
    void RemoveCachedImagesWithPrefix(const SString& prefix) override
    {
        journal.push_back("drop prefix " + prefix.Str());
    }
    Journal journal;
};

class ExtraKeysCtrl : public Ctrl {
public:
    std::vector<SString> GetExtraCacheKeys() override { return {"", "thumb_1", "thumb_2"}; }
};

TEST(CtrlDrawingCache, TheKeyIsTheUIDWithTheSize)
{
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetBounds(0, 0, 120, 16);
    EXPECT_EQ(control->GetDrawingCacheKey(), "");
    control->SetDrawingCacheUID("listBg");
    EXPECT_EQ(control->GetDrawingCacheKey(), "listBg_120x16");
    EXPECT_EQ(control->MakeDrawingCacheKey(), "listBg_120x16");
    EXPECT_TRUE(control->GetCacheEntries().empty()) << "a plain control caches no layer";
    // The UID is not set again: the key is put together from the UID and the current size, so
    // resizing alone changes it.
    control->SetBounds(0, 0, 200, 30);
    EXPECT_EQ(control->GetDrawingCacheKey(), "listBg_200x30");
}

TEST(CtrlDrawingCache, AUIDSwitchesToTheCachedRendererAndAnEmptyOneBack)
{
    // Both renderers are compared by address, since a control is expected to use the one shared
    // instance of the class and not one made for it.
    auto* cached = VClass::GetSharedInstance(CachedGraphicsRenderer::GetStaticClass());
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetDrawingCacheUID("panelBg");
    EXPECT_EQ(control->GetRenderer().Get(), cached);
    EXPECT_EQ(control->GetDrawingCacheUID(), "panelBg");
    control->SetDrawingCacheUID("other");
    EXPECT_EQ(control->GetDrawingCacheUID(), "other");
    control->SetDrawingCacheUID("");
    EXPECT_EQ(control->GetRenderer().Get(), GraphicsRenderer::GetPlainRenderer());
    EXPECT_EQ(control->GetDrawingCacheUID(), "");
    EXPECT_EQ(control->GetDrawingCacheKey(), "");
}

TEST(CtrlDrawingCache, ReleasingDropsTheExtraKeysAndEveryKeyOfTheCurrentSize)
{
    VObjectRef<CacheRecordingRoot> root(new CacheRecordingRoot());
    VObjectRef<ExtraKeysCtrl> control(new ExtraKeysCtrl());
    control->SetBounds(0, 0, 120, 16);
    control->ReleaseDrawingCache();
    EXPECT_TRUE(root->journal.empty()) << "outside a root there is nothing to drop";

    root->AddChild(control);
    control->ReleaseDrawingCache();
    EXPECT_EQ(root->journal, Journal({"drop thumb_1", "drop thumb_2"})) << "no UID: no key of its own";

    // The journal is cleared after the UID is set, so requests made by setting it do not count as
    // part of the release.
    control->SetDrawingCacheUID("listBg");
    root->journal.clear();
    control->ReleaseDrawingCache();
    // The extra keys go one by one, then the control's own by prefix, so that keys which add
    // something to the UID and size, such as one per layer, are dropped with it.
    EXPECT_EQ(root->journal, Journal({"drop thumb_1", "drop thumb_2", "drop prefix listBg_120x16"}));

    root->journal.clear();
    // The release has to happen while the control still has its old size. Run after the change, it
    // would ask for listBg_130x16 and leave the bitmaps of 120x16 in the store.
    control->SetBounds(0, 0, 130, 16);
    EXPECT_EQ(root->journal, Journal({"drop thumb_1", "drop thumb_2", "drop prefix listBg_120x16"}))
        << "a size change drops the bitmaps of the size it leaves";
}

} // namespace
