// A scroll container with its overlay bar faded in by the wheel, a list box with a selected line
// and an open option menu (a checked row, a divider, a disabled row and a row with a submenu),
// drawn by their window root into an ARGB32 image. The picture is compared with a reference
// image; probes at positions computed from the geometry check the colours that matter.

#include <gtest/gtest.h>

#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using namespace ControlsTest;
using ZpTest::PixelNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;
using ZpTest::ToRgba;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

constexpr int kWidth = 320;
constexpr int kHeight = 240;

} // namespace

TEST(ScrollingScene, ScrollerListBoxAndOpenMenu)
{
    VObjectRef<CtrlRoot> root(new CtrlRoot(nullptr, TRect<int>(0, 0, kWidth, kHeight)));
    ManualClock* clock = InstallManualClock(*root);

    // A container of 120 x 100 over a blue panel as wide and 300 high, scrolled by one wheel step.
    VObjectRef<CtrlScrollContainer> scroller = CtrlScrollContainer::Create();
    scroller->Setup(1, TRect<int>(10, 10, 120, 100), root, nullptr);
    VObjectRef<Ctrl> content = CtrlPanel::New();
    content->SetStyleColour(CtrlStyle::kColFill, VColour::Blue());
    content->SetBounds(0, 0, 120, 300);
    scroller->SetContent(content);
    scroller->UpdateLayout();
    scroller->SetVerticalWheelStep(10.0f);
    root->OnMouseWheel(TPoint<int>(40, 40), 0, -1.0f);
    Step(*root, clock, 300);
    CtrlScrollBar* bar = scroller->GetVerticalScrollBar();
    ASSERT_FLOAT_EQ(bar->GetAlpha(), 1.0f);
    ASSERT_EQ(bar->GetThumb().y, 10);

    // A list box with the second of three lines selected.
    VObjectRef<CtrlListBox> list = CtrlListBox::Create();
    list->Setup(2, TRect<int>(140, 10, 170, 100), root, nullptr);
    list->SetWrap(false, -1);
    list->SetLineHeight(18);
    for (const char* text : {"Alpha", "Beta", "Gamma"})
        list->AddLine(text);
    list->SetSelectedLine(1);

    // The shared menu under an anchor.
    VObjectRef<Ctrl> anchor = Ctrl::New();
    anchor->Setup(3, TRect<int>(10, 120, 100, 20), root, nullptr);
    auto* menu = dynamic_cast<CtrlOptionMenu*>(root->GetContextMenu(true, true, true, nullptr).Get());
    ASSERT_NE(menu, nullptr);
    VObjectRef<CtrlOptionMenu> more = CtrlOptionMenu::Create();
    more->AddItem("Inner", nullptr, true, nullptr);
    menu->AddCheckItem(true, "Checked", nullptr, true);
    menu->AddDivider();
    menu->AddItem("Disabled", nullptr, false, nullptr);
    menu->AddSubMenuItem("More", more, true, nullptr);
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 150);
    ASSERT_TRUE(menu->IsOpen());

    TestCanvas canvas(kWidth, kHeight);
    root->BeginDraw(canvas.GetCairo(), root->GetSize(), TRect<int>(0, 0, kWidth, kHeight));
    root->Draw(*root->GetGraphicsContext());
    root->EndDraw();

    // The scroller: the content, and the thumb 2 pixels inside the bar along the right edge.
    EXPECT_TRUE(PixelNear(canvas, 10 + 20, 10 + 50, ToRgba(VColour::Blue())));
    const TRect<int> thumb = bar->GetThumb();
    EXPECT_TRUE(PixelNear(canvas, 10 + bar->GetX() + 6, 10 + thumb.y + thumb.h / 2, Rgba{200, 200, 200, 255}));
    EXPECT_TRUE(PixelNear(canvas, 10 + bar->GetX() + 6, 10 + thumb.Bottom() + 10, ToRgba(VColour::Blue())))
        << "the transparent track over the content below the thumb";

    // The list box: the highlight of row 1 right of its short text.
    EXPECT_TRUE(PixelNear(canvas, 140 + 150, 10 + 18 + 9, ToRgba(VColour::StandardControlHighlight())));
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, 140 + 150, 10 + 36 + 9, ToRgba(VColour::StandardControlHighlight())));

    // The menu: the frame's fill, the check mark, the divider, the submenu arrow.
    const TRect<int> frame = menu->GetAbsoluteRect();
    EXPECT_EQ(frame, TRect<int>(10, 139, 150, 88));
    const Rgba menuFill = ToRgba(menu->GetStyleColour(CtrlStyle::kColFill, VColour::StandardControlMenuFill()));
    EXPECT_TRUE(PixelNear(canvas, frame.x + 2, frame.y + frame.h / 2, menuFill));
    const TRect<int> checked = menu->GetRow(0)->GetAbsoluteRect();
    EXPECT_TRUE(PixelNear(canvas, checked.x + 7, checked.y + 11, ToRgba(menu->GetItemTextColour(false, true)), 60));
    const TRect<int> divider = menu->GetRow(1)->GetAbsoluteRect();
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, divider.x + divider.w / 2, divider.y + 10, menuFill, 20));
    const TRect<int> moreRow = menu->GetRow(3)->GetAbsoluteRect();
    const TRect<int> arrow = menu->GetRow(3)->GetArrowColumn();
    EXPECT_TRUE(PixelNear(canvas, moreRow.x + arrow.x + 7, moreRow.y + 10, ToRgba(menu->GetItemBorderColour()), 30));

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/controls/golden/scrolling-scene.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
    menu->Close();
}
