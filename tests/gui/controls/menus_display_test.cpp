// Scrolling, the shared option menu, the popup button and the list box in a real window on the
// test's own Xvfb, driven by xdotool: the wheel over a container, a popup button's menu chosen
// from and dismissed, a submenu opened by resting on its row, a line of a list box clicked.

#include "gui/controls/StandardControls.h"
#include "gui/controls/buttons/CtrlPopupButton.h"
#include "gui/controls/menus/CtrlOptionMenu.h"
#include "gui/controls/menus/CtrlOptionMenuCheckItem.h"
#include "gui/controls/scrolling/CtrlScrollBar.h"
#include "gui/controls/scrolling/CtrlScrollContainer.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/core/CtrlEvent.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
#include "gui/core/panels/CtrlFocusPanel.h"
#include "gui/core/timer/CStaticTimer.h"
#include "gui/graphics/VColour.h"
#include "gui/gtk/VWindow.h"
#include "gui/gtk/WindowBackEnd.h"
#include "tests/gui/controls/WindowOnDisplay.h"
#include "tests/gui/gtk/GtkPump.h"
#include "tests/support/XvfbDisplay.h"
#include "tests/support/gui/TestFonts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

using namespace VCtrl;
using ZpTest::Pump;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

// What the screen shows at a point, as "r,g,b".
std::string ScreenPixel(int x, int y)
{
    // The capture comes from the root window, so x and y are screen coordinates, and whatever
    // window lies on top at that point is what gets read. The pixbuf belongs to the caller and is
    // null when nothing could be captured.
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, 1, 1);
    if (!shot)
        return "none";
    // The first three bytes of a pixel are red, green and blue, whether or not an alpha byte
    // follows, and a 1 x 1 capture needs no row stride.
    const guchar* data = gdk_pixbuf_get_pixels(shot);
    const std::string text = std::to_string(data[0]) + "," + std::to_string(data[1]) + "," + std::to_string(data[2]);
    // The bytes live inside the pixbuf, so the string has to be built before the reference is
    // dropped.
    g_object_unref(shot);
    return text;
}

// Gives the same "r,g,b" form as ScreenPixel, so a style colour and a screen pixel compare as
// plain strings.
std::string Text(const SColour& colour)
{
    return std::to_string(colour.GetRed()) + "," + std::to_string(colour.GetGreen()) + "," +
           std::to_string(colour.GetBlue());
}

class MenusOnDisplay : public ZpTest::WindowOnDisplay {
protected:
    // Closes the root's menu, if it has one, before the base class tears down. A test that stops
    // at a failed ASSERT may leave its menu open, and Root() is still needed here, so the base
    // call comes last.
    void TearDown() override
    {
        if (Ctrl* menu = Root().GetContextMenu(false, false, false, nullptr).Get())
            dynamic_cast<CtrlOptionMenu*>(menu)->Close();
        WindowOnDisplay::TearDown();
    }

    bool ClickAt(const TPoint<int>& point) const { return At(point.x, point.y, {"click", "1"}); }

    // The menu the root's focus panel hosts, null while none is open.
    CtrlOptionMenu* OpenMenu() const
    {
        // Goes from the last child to the first, and the first focus panel met decides: if its
        // popup is not an option menu the cast gives null and the search ends there.
        for (int i = Root().GetChildCount() - 1; i >= 0; --i) {
            if (auto* focus = dynamic_cast<CtrlFocusPanel*>(Root().GetChildAt(i)))
                return dynamic_cast<CtrlOptionMenu*>(focus->GetPopup());
        }
        return nullptr;
    }

    // The halves are integer divisions: a control at 40, 30 of 150 x 24 gives (115, 42).
    static TPoint<int> CentreOf(Ctrl* control)
    {
        const TRect<int> rect = control->GetAbsoluteRect();
        return TPoint<int>(rect.x + rect.w / 2, rect.y + rect.h / 2);
    }
};

} // namespace

TEST_F(MenusOnDisplay, TheWheelOverAContainerMovesItsContentByOneStep)
{
    VObjectRef<CtrlScrollContainer> container = CtrlScrollContainer::Create();
    container->Setup(1, TRect<int>(20, 20, 200, 150), &Root(), nullptr);
    VObjectRef<Ctrl> content = CtrlPanel::New();
    // 2000 pixels of content in a container 150 high leave the bar plenty of range, so one step is
    // not cut short.
    content->SetBounds(0, 0, 200, 2000);
    container->SetContent(content);
    container->UpdateLayout();
    container->SetVerticalWheelStep(10.0f);
    CtrlScrollBar* bar = container->GetVerticalScrollBar();
    ASSERT_TRUE(ShowFocused());

    ASSERT_TRUE(At(100, 90, {"click", "5"})); // one notch down
    // Waits only for the first movement. The Pump after it lets further events arrive, so a notch
    // counted twice would show as a thumb beyond 10.
    ASSERT_TRUE(PumpUntil([&] { return bar->GetThumb().y > 0; }));
    Pump();
    EXPECT_EQ(bar->GetThumb().y, 10);
    // The bar's rectangle is the source of the content's position. It is negative because
    // scrolling down moves the content up.
    EXPECT_EQ(content->GetY(), bar->GetScrolledContentRect().y);
    EXPECT_LT(content->GetY(), 0);
}

TEST_F(MenusOnDisplay, APopupButtonsMenuChoosesOnceAndAClickOutsideReachesNothing)
{
    VObjectRef<CtrlPopupButton> button = CtrlPopupButton::Create();
    for (const char* text : {"Small", "Medium", "Large"})
        button->AddItem(text, nullptr);
    // The value is the row index, so 1 is "Medium", and the menu is expected to open with row 1
    // checked.
    button->SetValue(1);
    button->Setup(2, TRect<int>(40, 30, 150, 24), &Root(), nullptr);
    int actions = 0;
    button->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent&) { ++actions; });
    // Its press counter shows whether the click that dismisses the menu also gets through to the
    // control below it.
    VObjectRef<Ctrl> underneath(new Ctrl());
    underneath->Setup(9, TRect<int>(250, 200, 100, 60), &Root(), nullptr);
    int pressesUnder = 0;
    underneath->SetEventHandler(CtrlEvent::eMouseLButtonDown, [&](const CtrlEvent&) { ++pressesUnder; });
    ASSERT_TRUE(ShowFocused());

    ASSERT_TRUE(ClickAt(CentreOf(button)));
    ASSERT_TRUE(PumpUntil([&] { return OpenMenu() != nullptr; }));
    CtrlOptionMenu* menu = OpenMenu();
    // 53: the menu overlaps the button's last pixel row.
    EXPECT_EQ(menu->GetAbsoluteRect().y, 30 + 24 - 1) << "below the button";
    auto* checked = dynamic_cast<CtrlOptionMenuCheckItem*>(menu->GetRow(1));
    ASSERT_NE(checked, nullptr);
    EXPECT_TRUE(checked->IsChecked());

    ASSERT_TRUE(ClickAt(CentreOf(menu->GetRow(2))));
    ASSERT_TRUE(PumpUntil([&] { return actions > 0; }));
    // A second action event would arrive during this pump. Without it the count of 1 could be read
    // too early.
    Pump();
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(button->GetIntValue(), 2);
    EXPECT_EQ(OpenMenu(), nullptr);

    // Opens the menu again to dismiss it this time. The counter and the value must stay as the
    // choice of "Large" left them.
    ASSERT_TRUE(ClickAt(CentreOf(button)));
    ASSERT_TRUE(PumpUntil([&] { return OpenMenu() != nullptr; }));
    ASSERT_TRUE(ClickAt(CentreOf(underneath)));
    ASSERT_TRUE(PumpUntil([&] { return OpenMenu() == nullptr; }));
    Pump();
    EXPECT_EQ(pressesUnder, 0);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(button->GetIntValue(), 2);
}

TEST_F(MenusOnDisplay, RestingOnASubmenuRowOpensTheSubmenu)
{
    VObjectRef<Ctrl> anchor(new Ctrl());
    anchor->Setup(3, TRect<int>(30, 30, 100, 20), &Root(), nullptr);
    auto* menu = dynamic_cast<CtrlOptionMenu*>(Root().GetContextMenu(true, true, true, nullptr).Get());
    ASSERT_NE(menu, nullptr);
    VObjectRef<CtrlOptionMenu> sub = CtrlOptionMenu::Create();
    sub->AddItem("Inner", nullptr, true, nullptr);
    menu->AddItem("Plain", nullptr, true, nullptr);
    menu->AddSubMenuItem("More", sub, true, nullptr);
    // A dark window, so that the light menus stand out on the screen.
    Root().SetStyleColour(CtrlStyle::kColFill, VColour::DarkGrey());
    ASSERT_TRUE(ShowFocused());
    // The point is relative to the anchor, so the menu opens at y 30 + 19 = 49, on the anchor's
    // last pixel row. 120 is the minimum width.
    menu->PopupMenu(TPoint<int>(0, 19), anchor, 120);
    Pump();

    const TPoint<int> row = CentreOf(menu->GetRow(1));
    // No click is passed, so the submenu can open only from the pointer resting on the row.
    ASSERT_TRUE(At(row.x, row.y));
    // The hover delay of 50 ms on the timer, stepped here between pumps.
    ASSERT_TRUE(PumpUntil([&] {
        CStaticTimer::GetInstance()->Tick();
        return sub->IsOpen();
    }));
    EXPECT_TRUE(menu->GetRow(1)->IsHighlighted());
    const TRect<int> frame = sub->GetAbsoluteRect();
    EXPECT_GE(frame.x, menu->GetAbsoluteRect().Right() - 10) << "beside its row";

    // On the screen: the submenu's fill inside its frame, over the dark window.
    const std::string fill = Text(sub->GetStyleColour(CtrlStyle::kColFill, VColour::StandardControlMenuFill()));
    // If both colours were equal, the pixel check below would pass without any submenu on the
    // screen.
    ASSERT_NE(fill, Text(VColour::DarkGrey()));
    // The frame is in window coordinates while ScreenPixel reads the screen, so the window's own
    // position is added. The point lies 2 pixels in from the left edge, at half the height.
    const int x = window->GetRect().x + frame.x + 2;
    const int y = window->GetRect().y + frame.y + frame.h / 2;
    // IsOpen turns true before the drawing has necessarily reached the screen, so the pixel is
    // read again until it matches.
    EXPECT_TRUE(PumpUntil([&] {
        CStaticTimer::GetInstance()->Tick();
        return ScreenPixel(x, y) == fill;
    })) << ScreenPixel(x, y);
}

TEST_F(MenusOnDisplay, AClickOnAListBoxsSecondLineSelectsIt)
{
    VObjectRef<CtrlListBox> list = CtrlListBox::Create();
    list->Setup(4, TRect<int>(40, 40, 200, 120), &Root(), nullptr);
    list->SetWrap(false, -1);
    list->SetLineHeight(18);
    for (const char* text : {"Alpha", "Beta", "Gamma"})
        list->AddLine(text);
    int actions = 0;
    list->SetEventHandler(CtrlEvent::eAction, [&](const CtrlEvent&) { ++actions; });
    ASSERT_TRUE(ShowFocused());

    // Lines are 18 high from y 40, so the second covers 58 to 75 and y 67 is its middle.
    ASSERT_TRUE(At(80, 40 + 18 + 9, {"click", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return actions > 0; }));
    Pump();
    EXPECT_EQ(actions, 1);
    // Line indices start at 0, so 1 is "Beta".
    EXPECT_EQ(list->GetSelectedLine(), 1);
    EXPECT_EQ(list->GetSelectedText(), VFoundation::SString("Beta"));
}
