// The focus panel over a root (presses outside its popup, on it, right presses, an option menu
// as popup) and the window sizer (the size it asks for at scales 1 and 2, the minimum, the
// cursor while dragging, its grip).

#include <gtest/gtest.h>

#include <string>

#include "gui/core/CtrlRoot.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/core/panels/CtrlWindowSizer.h"
#include "gui/core/popups/RootPopups.h"
#include "gui/graphics/GeometryObjects.h"
#include "tests/gui/core/RoutingProbes.h"
#include "tests/support/gui/RecordingContext.h"

using namespace VCtrl;
using namespace RoutingTest;

namespace {

// Close has no path to the test's local journal, so it writes through this pointer. It must be set
// before a menu is closed, because Close does not check it for null.
Journal* g_menuJournal = nullptr;

// Stands in for the standard controls' option menu, under its class name.
class FakeOptionMenu : public Ctrl, public IOptionMenu {
    V_DECLARE_CLASS(FakeOptionMenu)
    FakeOptionMenu() : Ctrl(nullptr, GetStaticClass()) { SetName("menu"); }
    // Records the call, then takes the menu out of its parent if it has one. The removal comes
    // last because the parent may give up its reference there, so nothing touches the object
    // afterwards.
    void Close() override
    {
        g_menuJournal->push_back("menu.close");
        if (GetParent())
            GetParent()->RemoveChild(this);
    }
    void RemoveAllItems() override {}
    void SetHierarchical(bool) override {}
    void SetRoundedFrame(bool) override {}
};
V_IMPLEMENT_CREATABLE_CLASS_NAMED(FakeOptionMenu, "CtrlOptionMenu", Ctrl)

struct Popup {
    // Declared first so that it is destroyed last: the root and both handlers write into it.
    Journal journal;
    VObjectRef<CtrlRoot> root{new CtrlRoot(nullptr, TRect<int>(0, 0, 200, 200))};
    VObjectRef<CtrlFocusPanel> panel = CtrlFocusPanel::Create();
    VObjectRef<Ctrl> popup;

    // Builds a 200 by 200 root wholly covered by the panel, with a 50 by 50 popup at (50, 50). A
    // press at (10, 10) thus hits the panel alone, and one at (60, 60) hits the popup. The
    // handlers capture this, so a Popup must stay where it was built.
    explicit Popup(VObjectRef<Ctrl> shown) : popup(std::move(shown))
    {
        RecordRootEvents(*root, &journal);
        panel->Setup(0, root->GetLocalRect(), root, nullptr);
        popup->SetBounds(TRect<int>(50, 50, 50, 50));
        popup->SetParent(panel);
        panel->SetPopup(popup);
        panel->SetEventHandler(CtrlEvent::eFocusLost, [this](const CtrlEvent& event) {
            // The source is written out because it is the popup, even though the event is raised
            // on the panel.
            journal.push_back("panel.focusLost from " + NameOf(event.GetSource()) + " " + PointText(event.GetPoint()));
        });
        popup->SetEventHandler(CtrlEvent::eFocusLost, [this](const CtrlEvent& event) {
            journal.push_back("popup.focusLost " + PointText(event.GetPoint()));
        });
    }
    // True only when all three links are undone: the panel has left the root, the popup has left
    // the panel, and the panel no longer refers to the popup.
    bool Dismissed() const { return !panel->GetParent() && !popup->GetParent() && !panel->GetPopup(); }
};

VObjectRef<Ctrl> NamedControl(const char* name)
{
    VObjectRef<Ctrl> control = Ctrl::New();
    control->SetName(name);
    return control;
}

} // namespace

TEST(FocusPanel, APressOutsideThePopupTellsThePanelThenThePopupAndClosesBoth)
{
    Popup left(NamedControl("popup"));
    left.root->OnMouseLButtonDown({10, 10}, 4);
    // The root's own entry comes last: the press that dismisses the popup is still reported by the
    // root after both focus events.
    EXPECT_EQ(left.journal, (Journal{"panel.focusLost from popup 10,10", "popup.focusLost 10,10", "root.LDown 10,10"}));
    EXPECT_TRUE(left.Dismissed());

    Popup right(NamedControl("popup"));
    // A right press closes the popup just as a left one does, but the popup itself gets no
    // focus-lost event.
    right.root->OnMouseRButtonDown({10, 10}, 0);
    EXPECT_EQ(right.journal, (Journal{"panel.focusLost from popup 10,10", "root.RDown 10,10"})) << "the panel only";
    EXPECT_TRUE(right.Dismissed());
}

TEST(FocusPanel, APressOnThePopupGoesToItAndDismissesNothing)
{
    Popup shown(NamedControl("popup"));
    shown.root->OnMouseLButtonDown({60, 60}, 0);
    shown.root->OnMouseRButtonDown({60, 60}, 0);
    EXPECT_EQ(shown.journal, (Journal{"root.LDown 60,60", "root.RDown 60,60"}));
    EXPECT_FALSE(shown.Dismissed());
    EXPECT_EQ(shown.panel->GetParent(), shown.root.Get());
}

TEST(FocusPanel, AnOptionMenuIsClosedAsAMenu)
{
    Journal menuJournal;
    g_menuJournal = &menuJournal;
    FakeOptionMenu::GetStaticClass();
    VObjectRef<Ctrl> menu = VObjectRef<Ctrl>(new FakeOptionMenu());
    Popup shown(menu);
    // Dismissing directly, without a press, isolates the closing path. The single "menu.close"
    // shows that the panel went through the menu's own Close, which also detaches it from the
    // panel.
    shown.panel->Dismiss();
    EXPECT_EQ(menuJournal, (Journal{"menu.close"}));
    EXPECT_TRUE(shown.Dismissed());
    // The journal is a local of this test, so the global must not go on pointing at it.
    g_menuJournal = nullptr;
}

TEST(FocusPanel, PaintsNothing)
{
    VObjectRef<CtrlFocusPanel> panel = CtrlFocusPanel::Create();
    const CtrlStyle* style = panel->GetEffectiveStyle().Get();
    ASSERT_NE(style, nullptr);
    EXPECT_FALSE(style->GetBool(CtrlStyle::kOptDrawBorder));
    EXPECT_FALSE(style->GetBool(CtrlStyle::kOptDrawShadow));
    // An alpha of 0 makes the fill and the border fully transparent, on top of the border and
    // shadow options being off.
    EXPECT_EQ(style->GetColour(CtrlStyle::kColFill).GetAlpha(), 0);
    EXPECT_EQ(style->GetColour(CtrlStyle::kColBorder).GetAlpha(), 0);
}

// --- Window sizer ---

namespace {

// Plays the delegate that tells the root its scale, and keeps the fake back end whose pointer
// position the sizer follows. The journal comes before the members that write to it, so it
// outlives them.
struct SizerWindow : CtrlRoot::IScalingFactorDelegate {
    Journal journal;
    FakeBackEnd backEnd{&journal};
    VObjectRef<CtrlRoot> root;
    VObjectRef<CtrlWindowSizer> sizer{new CtrlWindowSizer()};

    // A root of width × height framework units at the scale, the sizer in its corner.
    SizerWindow(int width, int height, float scale)
    {
        // Set before the root is built, since the root receives this object as its delegate. At
        // scale 2 a 400 by 300 window gets a root of 800 by 600, while the sizer's rectangle stays
        // in framework units at (380, 280).
        SetScalingFactor(scale);
        root = VObjectRef<CtrlRoot>(
            new CtrlRoot(this, TRect<int>(0, 0, static_cast<int>(width * scale), static_cast<int>(height * scale))));
        sizer->Setup(0, TRect<int>(width - 20, height - 20, 20, 20), root, nullptr);
        sizer->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent& event) {
            // The requested size travels as an object in the event's value. Any other value gives
            // a null cast and is logged as "no size", which Sizes() leaves out because it does not
            // begin with "size".
            const auto* size = dynamic_cast<const VSize*>(event.GetValue().GetObject());
            journal.push_back(size ? "size " + std::to_string(size->w) + "x" + std::to_string(size->h) : "no size");
        });
        backEnd.pointer = {1000, 500};
    }
    // Ten points in from the corner lies within the sizer at both scales: at scale 2 the press at
    // (790, 590) is (395, 295) in framework units.
    void Press() { root->OnMouseLButtonDown(TPoint<int>(root->GetWidth() - 10, root->GetHeight() - 10), 0); }
    // The pointer moves by (dx, dy) points on the screen.
    void MoveBy(int dx, int dy)
    {
        // The sizer works from the screen pointer, so that is what moves. The point given to the
        // root stays at (5, 5), far from the sizer, and the move reaches it only through the mouse
        // capture taken by the press.
        backEnd.pointer = {backEnd.pointer.x + dx, backEnd.pointer.y + dy};
        root->OnMouseMove(TPoint<int>(5, 5), 0x10);
    }
    std::vector<std::string> Sizes() const
    {
        std::vector<std::string> sizes;
        for (const std::string& line : journal) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. It drops the cursor entries that share the journal.
            if (line.rfind("size", 0) == 0)
                sizes.push_back(line);
        }
        return sizes;
    }
};

} // namespace

TEST(WindowSizer, AsksForTheWindowSizeInViewPoints)
{
    for (float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        SizerWindow window(400, 300, scale);
        window.Press();
        ASSERT_TRUE(window.sizer->HasMouseCapture());
        window.MoveBy(10, 5);
        // Pointer movement is added unscaled to the root's size in view points: at scale 2, 800 +
        // 10 by 600 + 5.
        const std::string expected = scale == 1.0f ? "size 410x305" : "size 810x605";
        EXPECT_EQ(window.Sizes(), std::vector<std::string>{expected});
        window.root->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
        EXPECT_FALSE(window.sizer->HasMouseCapture());
    }
}

TEST(WindowSizer, AnAxisBelowTheMinimumKeepsItsSizeUntilThePointerComesBack)
{
    SizerWindow window(210, 150, 1.0f);
    window.sizer->SetMinimumSize(TSize<int>(200, 100));
    window.Press();
    // The size is worked out from the press and not from the previous move. Going 20 left gives
    // 210 - 20 = 190, under the minimum of 200, so the width stays at 210 but the action is still
    // raised. Measured step by step, the last move would end at 230 instead of 215.
    window.MoveBy(-20, 0); // 190 wide: refused
    window.MoveBy(5, 0);   // still 15 left of the press: 195, refused
    window.MoveBy(20, 0);  // 5 right of the press: 215
    EXPECT_EQ(window.Sizes(), (std::vector<std::string>{"size 210x150", "size 210x150", "size 215x150"}));
}

TEST(WindowSizer, TheResizeCursorStaysWhileDragging)
{
    SizerWindow window(400, 300, 1.0f);
    window.sizer->OnMouseEnter();
    EXPECT_EQ(window.journal.back(), "cursor 9");
    window.Press();
    // Drops whatever the entry and the press recorded, so that an empty journal after the leave
    // means no cursor change at all.
    window.journal.clear();
    window.sizer->OnMouseLeave();
    EXPECT_EQ(window.journal, Journal{}) << "no arrow while the sizer holds the capture";
    // Releasing the button ends the capture, and only then does leaving put the other cursor back.
    window.root->OnMouseLButtonUp(TPoint<int>(5, 5), 0);
    window.sizer->OnMouseLeave();
    EXPECT_EQ(window.journal, Journal{"cursor 0"});
}

TEST(WindowSizer, DrawsThreeLinesInsideItsCorner)
{
    VObjectRef<CtrlWindowSizer> sizer(new CtrlWindowSizer());
    sizer->SetBounds(TRect<int>(0, 0, 20, 20));
    ZpTest::RecordingContext gc;
    sizer->Draw(gc);
    std::vector<std::vector<float>> lines;
    for (const ZpTest::RecordedCall& call : gc.Calls()) {
        if (call.name == "ClipRect") {
            // The clip is one unit smaller each way than the 20 by 20 bounds.
            EXPECT_EQ(call.values, (std::vector<float>{0, 0, 19, 19}));
        }
        if (call.name == "DrawLine")
            lines.push_back(std::vector<float>(call.values.begin(), call.values.begin() + 4));
    }
    // Integer points move to pixel centres.
    EXPECT_EQ(lines, (std::vector<std::vector<float>>{
                         {20.5f, 0.5f, 0.5f, 20.5f}, {20.5f, 7.5f, 7.5f, 20.5f}, {20.5f, 11.5f, 11.5f, 20.5f}}));
}
