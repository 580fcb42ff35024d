// The root's side of the window: collecting dirty rectangles and flushing them to a fake native
// view at scales 1, 1.5 and 2, the frame in view points, the image store, the window record,
// and the shared popups it makes by class name (fakes registered here under the real names).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gui/core/CtrlRoot.h"
#include "gui/core/ICtrlListener.h"
#include "gui/core/VWindowAttributes.h"
#include "gui/core/backend/NativeRootView.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/graphics/images/VImage.h"
#include "tests/gui/core/RectText.h"
#include "tests/gui/core/RoutingProbes.h"

using namespace VCtrl;
using CtrlTest::Text;
using RoutingTest::Journal;
using VFoundation::SString;

namespace {

// The back end's view: notes "redraw x,y,w,h", "frame x,y,w,h", "redraw all" and its end.
class FakeView : public INativeRootView {
public:
    // The journal is borrowed, not owned, and the destructor writes to it too, so it has to
    // outlive the view.
    explicit FakeView(Journal* journal) : m_journal(journal) {}
    ~FakeView() override { m_journal->push_back("view gone"); }
    void SetNeedsDisplayInRect(const TRect<int>& rect) override { m_journal->push_back("redraw " + Text(rect)); }
    void SetNeedsDisplay() override { m_journal->push_back("redraw all"); }
    void SetFrame(const TRect<int>& frame) override { m_journal->push_back("frame " + Text(frame)); }

private:
    Journal* m_journal;
};

// The factory registers itself for the whole process in its constructor and clears the
// registration in its destructor, so at most one may be alive at a time. A second one would take
// the slot over, and whichever died first would leave it empty.
class FakeViewFactory : public INativeRootViewFactory {
public:
    explicit FakeViewFactory(Journal* journal) : m_journal(journal) { SetNativeRootViewFactory(this); }
    ~FakeViewFactory() override { SetNativeRootViewFactory(nullptr); }
    // Root and parent are ignored. The caller owns the returned view, while the factory keeps no
    // pointer to it, so a test sees the view through the journal alone.
    std::unique_ptr<INativeRootView> CreateRootView(CtrlRoot& root, void* parentView, const TRect<int>& frame) override
    {
        m_journal->push_back("view at " + Text(frame));
        return std::make_unique<FakeView>(m_journal);
    }

private:
    Journal* m_journal;
};

// Member order matters here. Members are destroyed in reverse, so the root goes first, while the
// factory is still registered and the journal can still take the view's closing "view gone".
struct Window : CtrlRoot::IScalingFactorDelegate {
    Journal journal;
    FakeViewFactory factory{&journal};
    VObjectRef<CtrlRoot> root;

    // A root of 100 × 100 framework units at the scale.
    explicit Window(float scale)
    {
        // The scale is set before the root is built with this object as its delegate. The root's
        // rectangle is given in view points, so 100 units become a side of 150 at scale 1.5 and
        // 200 at scale 2.
        SetScalingFactor(scale);
        const int side = static_cast<int>(100 * scale);
        root = VObjectRef<CtrlRoot>(new CtrlRoot(this, TRect<int>(0, 0, side, side)));
    }
    void Attach()
    {
        // Attaching makes the factory note a "view at" line. Clearing the journal afterwards keeps
        // that line out of the tests' expectations.
        root->AttachToNativeView(nullptr, 0, 0, 100, 100);
        journal.clear();
    }
    // Attached, with the construction's whole-root dirt flushed.
    void StartClean()
    {
        // The view must exist before the flush, because a flush without one keeps the dirt. If the
        // whole-root rectangle stayed in the list, it would swallow the rectangles that a test
        // adds next.
        Attach();
        root->FlushInvalidRects();
        journal.clear();
    }
};

using Rects = std::vector<TRect<int>>;

} // namespace

TEST(RootDirtyRects, Collecting)
{
    struct Case {
        const char* what;
        float scale;
        Rects invalidated;
        Rects expected;
    };
    // Rectangles are x, y, width, height in framework units. In the 1.5 case the first ends at x =
    // 10, where the second begins, so the two become one of width 20. The same pair at scale 2
    // stays as two entries.
    const Case cases[] = {
        {"the whole root swallows what follows", 1.0f, {{0, 0, 100, 100}, {5, 5, 10, 10}}, {{0, 0, 100, 100}}},
        {"the whole root replaces what came before", 1.0f, {{5, 5, 10, 10}, {0, 0, 100, 100}}, {{0, 0, 100, 100}}},
        {"a rectangle overwrites the first entry it covers",
         1.0f,
         {{10, 10, 20, 20}, {0, 0, 50, 50}},
         {{0, 0, 50, 50}}},
        {"a rectangle inside an entry is kept beside it",
         1.0f,
         {{0, 0, 50, 50}, {10, 10, 20, 20}},
         {{0, 0, 50, 50}, {10, 10, 20, 20}}},
        {"at 1.5 touching rectangles merge", 1.5f, {{0, 0, 10, 10}, {10, 0, 10, 10}}, {{0, 0, 20, 10}}},
        {"at 2 touching rectangles stay apart",
         2.0f,
         {{0, 0, 10, 10}, {10, 0, 10, 10}},
         {{0, 0, 10, 10}, {10, 0, 10, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new window for each case starts with an empty list. The previous one is destroyed at
        // the end of its pass, so its factory has given up the global slot before the next
        // registers.
        Window window(c.scale);
        window.StartClean();
        for (const TRect<int>& rect : c.invalidated)
            window.root->InvalidateRect(rect, nullptr);
        // The list is read before any flush, so this checks the merging rules apart from the
        // conversion to view points.
        EXPECT_EQ(window.root->GetDirtyRects(), c.expected);
    }
}

TEST(RootDirtyRects, PastSixtyFourTheyCollapseIntoTheirBoundingBox)
{
    Window window(1.0f);
    window.StartClean();
    // The squares are 5 wide on a grid with a step of 10, so none touches or covers another and
    // all 64 stay separate entries. The last, i = 63, lies at (30, 60).
    for (int i = 0; i < 64; ++i)
        window.root->InvalidateRect(TRect<int>((i % 10) * 10, (i / 10) * 10, 5, 5), nullptr);
    EXPECT_EQ(window.root->GetDirtyRects().size(), 64u);
    // The 65th square takes the next free cell. The box then reaches from 0 to 90 + 5 = 95 across
    // and from 0 to 60 + 5 = 65 down.
    window.root->InvalidateRect(TRect<int>(40, 60, 5, 5), nullptr);
    EXPECT_EQ(window.root->GetDirtyRects(), Rects{TRect<int>(0, 0, 95, 65)});
}

TEST(RootDirtyRects, FlushedToTheViewInPoints)
{
    struct Case {
        const char* what;
        float scale;
        Rects invalidated;
        Journal expected;
    };
    // In the 1.5 bounding box case the union runs from 1 to 42 on both axes, which is 1.5 to 63 in
    // points. The left edge goes up to 2 and the top down to 1, which gives a width of 63 - 2 = 61
    // and a height of 63 - 1 = 62.
    const Case cases[] = {
        {"scale 1", 1.0f, {{0, 0, 10, 10}, {20, 30, 5, 6}}, {"redraw 0,0,10,10", "redraw 20,30,5,6"}},
        {"scale 2", 2.0f, {{0, 0, 10, 10}}, {"redraw 0,0,20,20"}},
        {"an empty entry is never sent at a whole scale", 1.0f, {{5, 5, 0, 10}, {5, 5, 10, 0}}, {}},
        {"scale 1.5: one bounding box, edges rounded outwards but the left",
         1.5f,
         {{1, 1, 3, 3}, {40, 40, 2, 2}},
         {"redraw 2,1,61,62"}},
        {"scale 1.5: merged neighbours", 1.5f, {{0, 0, 10, 10}, {10, 0, 10, 10}}, {"redraw 0,0,30,15"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Window window(c.scale);
        window.StartClean();
        for (const TRect<int>& rect : c.invalidated)
            window.root->InvalidateRect(rect, nullptr);
        window.root->FlushInvalidRects();
        EXPECT_EQ(window.journal, c.expected);
        // The list is emptied even when nothing was sent, as with the entries of zero width or
        // height.
        EXPECT_TRUE(window.root->GetDirtyRects().empty());
    }
}

TEST(RootDirtyRects, KeptUntilAViewExists)
{
    Window window(1.0f);
    window.root->InvalidateRect(TRect<int>(1, 2, 3, 4), nullptr);
    // With no view attached, the flush neither sends nor discards anything. The small rectangle
    // does not appear later as a line of its own because the whole-root entry already covers it.
    window.root->FlushInvalidRects();
    EXPECT_TRUE(window.journal.empty());
    window.Attach();
    window.root->FlushInvalidRects();
    EXPECT_EQ(window.journal, (Journal{"redraw 0,0,100,100"})) << "the construction's whole-root dirt";
}

TEST(RootView, FrameInViewPointsSizesTheRootRoundedUp)
{
    Window window(2.0f);
    window.Attach();
    // At scale 2 the width 301 is 150.5 units and is rounded up to 151, so the root covers the
    // last half unit. The native view still gets the unrounded 301, followed by a full redraw.
    window.root->SetNativeFrame(0, 0, 301, 200);
    EXPECT_EQ(window.root->GetSize(), TSize<int>(151, 100));
    EXPECT_EQ(window.journal, (Journal{"frame 0,0,301,200", "redraw all"}));
    window.root->SetBounds(TRect<int>(0, 0, 40, 40));
    EXPECT_EQ(window.root->GetSize(), TSize<int>(20, 20)) << "every SetBounds of the root is in view points";
    window.journal.clear();
    // The view is destroyed here while the root itself lives on, since the window still holds it.
    window.root->ReleaseNativeViews();
    EXPECT_EQ(window.journal, (Journal{"view gone"}));
}

TEST(RootView, ScaleKinds)
{
    // A root built without a delegate has no one to ask for a scale and works at 1.
    VObjectRef<CtrlRoot> plain(new CtrlRoot());
    EXPECT_FLOAT_EQ(plain->GetScalingFactor(), 1.0f);
    EXPECT_TRUE(plain->HasIntegralScale());
    EXPECT_FALSE(plain->HasFractionalScale());
    for (float scale : {1.0f, 2.0f, 1.5f}) {
        Window window(scale);
        EXPECT_EQ(window.root->HasFractionalScale(), scale == 1.5f) << scale;
        EXPECT_EQ(window.root->HasIntegralScale(), scale != 1.5f) << scale;
    }
}

TEST(RootImageStore, KeysPrefixesAndOrder)
{
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 10, 10)));
    // Each image gets its key as its path. The store hands back images without their keys, so the
    // path is how the test tells which ones are left.
    auto image = [](const char* path) {
        VObjectRef<VImage> made(new VImage());
        made->SetPath(path);
        return made;
    };
    VObjectRef<VImage> b = image("b");
    root->SetCachedImage("b", b);
    // The result has one slot for each requested key, in the order asked. A missing key and an
    // empty key both give null instead of shortening the list.
    const std::vector<VObjectRef<VImage>> found = root->GetCachedImages({"a", "", "b"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0], nullptr);
    EXPECT_EQ(found[1], nullptr);
    EXPECT_EQ(found[2], b);

    // The prefix match is case-sensitive, so "Btn_3_1x1" survives. "btn_" equals the prefix and
    // goes, while "btn" is shorter than it and stays. Capitals sort before small letters, which
    // puts "Btn_3_1x1" ahead of "b".
    for (const char* key : {"btn_1_10x10", "btn_2_5x5", "Btn_3_1x1", "btn", "btn_"})
        root->SetCachedImage(key, image(key));
    root->RemoveCachedImagesWithPrefix("btn_");
    std::vector<std::string> left;
    for (const VObjectRef<VImage>& kept : root->GetAllCachedImages())
        left.push_back(kept->GetPath().c_str());
    EXPECT_EQ(left, (std::vector<std::string>{"Btn_3_1x1", "b", "btn"})) << "the rest, in key order";
    root->RemoveCachedImage("btn");
    // Removing a key that is not in the store has no effect, so the count drops from three to two
    // for "btn" alone.
    root->RemoveCachedImage("missing");
    EXPECT_EQ(root->GetAllCachedImages().size(), 2u);
}

TEST(RootView, WindowAttributesTakeTheStyleMaskOfTheirKind)
{
    // The mask is preset to 0x20 below, so kinds 5 and -1, which lie outside 0 to 4, are expected
    // to read back that earlier value. Kinds 3 and 4 do set the mask, to 0.
    const std::pair<int, uint32_t> kinds[] = {{0, 0xF}, {1, 7}, {2, 7}, {3, 0}, {4, 0}, {5, 0x20}, {-1, 0x20}};
    for (const auto& [kind, mask] : kinds) {
        VWindowAttributes attributes;
        attributes.m_styleMask = 0x20;
        attributes.m_options = 2;
        attributes.Set("Zarn Pellucor", kind, TRect<int>(1, 2, 900, 600), TSize<int>(900, 580));
        EXPECT_EQ(attributes.m_styleMask, mask) << kind;
        EXPECT_EQ(attributes.m_title, "Zarn Pellucor");
        EXPECT_EQ(attributes.m_minimumSize, TSize<int>(900, 580));
        EXPECT_EQ(attributes.m_options, 2) << "Set leaves the options";
        VWindowAttributes copy;
        copy = attributes;
        EXPECT_EQ(copy.m_rect, TRect<int>(1, 2, 900, 600));
    }
}

// --- The shared popups, made by class name ---

namespace {

// The fakes are created by class name, with no chance to hand them a journal, so they reach it
// through this pointer. It refers to a local of the running test and must be null again before
// that local goes. While it is null, Note drops its text.
Journal* g_popupJournal = nullptr;

void Note(const std::string& what)
{
    if (g_popupJournal)
        g_popupJournal->push_back(what);
}

class FakeOptionMenu : public Ctrl, public IOptionMenu {
    V_DECLARE_CLASS(FakeOptionMenu)
    FakeOptionMenu() : Ctrl(nullptr, GetStaticClass()) {}
    // Closing takes the menu out of its parent, if it has one. RemoveChild may drop a reference to
    // this object, so it comes last.
    void Close() override
    {
        Note("menu.close");
        if (GetParent())
            GetParent()->RemoveChild(this);
    }
    void RemoveAllItems() override { Note("menu.removeItems"); }
    void SetHierarchical(bool value) override { Note(std::string("menu.hierarchical ") + (value ? "on" : "off")); }
    void SetRoundedFrame(bool value) override { Note(std::string("menu.rounded ") + (value ? "on" : "off")); }
};
V_IMPLEMENT_CREATABLE_CLASS_NAMED(FakeOptionMenu, "CtrlOptionMenu", Ctrl)

class FakeEditBox : public Ctrl, public IPopupEditBox {
    V_DECLARE_CLASS(FakeEditBox)
    FakeEditBox() : Ctrl(nullptr, GetStaticClass()) {}
    ~FakeEditBox() override { Note("box gone"); }
    bool CreateNativeEditBox(const TRect<int>& rect, CtrlRoot* root, bool password) override
    {
        Note("box.create " + Text(rect) + (password ? " password" : " text"));
        return true;
    }
    void EndEdit() override { Note("box.end"); }
    // The answer is fixed at true so that it differs from the false that the root gives when there
    // is no box. A true result therefore shows that the question reached the box.
    bool IsHidden() const override { return true; }
    void SetRect(const TRect<int>& rect) override { Note("box.rect " + Text(rect)); }
};
V_IMPLEMENT_CREATABLE_CLASS_NAMED(FakeEditBox, "CtrlPopupEditBox", Ctrl)

struct NullListener : ICtrlListener {
    void HandleControlEvent(const CtrlEvent&) override {}
};

} // namespace

TEST(RootPopups, TheContextMenuComesInAKnownState)
{
    Journal journal;
    g_popupJournal = &journal;
    FakeOptionMenu::GetStaticClass(); // registered, as the start-up registers the real one
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 100, 100)));
    EXPECT_EQ(root->GetContextMenu(false, false, false, nullptr), nullptr) << "none made without create";

    // The third flag asks for the items to be removed. It is true here and false in the second
    // call, whose journal has no "menu.removeItems".
    VObjectRef<Ctrl> menu = root->GetContextMenu(true, true, true, nullptr);
    ASSERT_TRUE(menu);
    EXPECT_EQ(journal, (Journal{"menu.removeItems", "menu.hierarchical off", "menu.rounded on"}));

    // The menu is given a listener, a handler and a parent, as a previous user might leave it. The
    // next request must return the same object with all three gone.
    NullListener listener;
    menu->AddListener(&listener);
    menu->SetEventHandler(CtrlEvent::eAction, [](const CtrlEvent&) {});
    root->AddChild(menu); // shown
    VObjectRef<CtrlStyle> style = CtrlStyle::Create();
    journal.clear();
    EXPECT_EQ(root->GetContextMenu(true, true, false, style), menu) << "the same menu";
    EXPECT_EQ(journal, (Journal{"menu.close", "menu.hierarchical off", "menu.rounded on"}));
    EXPECT_EQ(menu->GetStyle(), style);
    EXPECT_TRUE(menu->GetListeners().empty());
    EXPECT_FALSE(menu->GetEventHandler(CtrlEvent::eAction));
    g_popupJournal = nullptr;
}

TEST(RootPopups, EditBoxesAreMadeOnceEachAndClearedOnEveryCall)
{
    Journal journal;
    g_popupJournal = &journal;
    FakeEditBox::GetStaticClass();
    {
        VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, 100, 100)));
        // These calls come before any box exists. The journal stays empty, which shows that asking
        // about an edit or ending one does not create a box.
        EXPECT_FALSE(root->IsPopupEditHidden(false)) << "no box yet";
        root->EndPopupEdit(true);
        EXPECT_TRUE(journal.empty());

        VObjectRef<Ctrl> box = root->GetPopupEditBox(false);
        NullListener listener;
        box->AddListener(&listener);
        EXPECT_EQ(root->GetPopupEditBox(false), box);
        EXPECT_TRUE(box->GetListeners().empty());
        VObjectRef<Ctrl> password = root->GetPopupEditBox(true);
        EXPECT_NE(password, box);
        // The flag picks the password box or the plain one, and each keeps its own state.
        root->SetPopupEditRect(true, TRect<int>(1, 2, 3, 4));
        root->EndPopupEdit(false);
        EXPECT_TRUE(root->IsPopupEditHidden(true));
        // There are two create lines for three requests, because the second request for the plain
        // box returned the existing one.
        EXPECT_EQ(journal, (Journal{"box.create 0,0,100,20 text", "box.create 0,0,100,20 password", "box.rect 1,2,3,4",
                                    "box.end"}));
        journal.clear();
        // The test drops its own references first. Otherwise they would keep both boxes alive
        // through ReleaseNativeViews and no "box gone" would be noted.
        box.Reset();
        password.Reset();
        root->ReleaseNativeViews();
        EXPECT_EQ(journal, (Journal{"box gone", "box gone"}));
    }
    g_popupJournal = nullptr;
}
