// The colour picker: its first look (a reference image with probes at the swatch and the text
// boxes), the RGBA and hex boxes, the recent colours with their preferences across a restart,
// the cells of the three grids, and the drop of its own swatch onto a favourite cell.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/text/CtrlTextBox.h"
#include "gui/controls/text/CtrlValueStepper.h"
#include "gui/core/containers/CtrlMatrix.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/text/FormatShortString.h"
#include "gui/special/pickers/CtrlColourPicker.h"
#include "gui/special/sliders/CtrlSlider.h"
#include "tests/gui/special/pickers/PickersTestSupport.h"

using namespace VCtrl;
using namespace PickersTest;
using VFoundation::SString;
using ZpTest::PixelNear;
using ZpTest::Rgba;

namespace {

// Drives the colour picker the way a user does, by raising the action of a box, cell or stepper or
// by sending mouse events through the root, and then compares its colour, text boxes, recent list
// and stored preferences. The preferences are the state shared between tests and between pickers:
// a restart is played by making another picker on the same keys. Text boxes, system cells,
// favourite cells and the release of a slider put a colour at the front of the recent list.
// Steppers, recent cells and the steps of a slider drag change the colour and leave the list
// alone.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// Gives a std::string, so that GoogleTest compares the text itself and prints it when a check
// fails.
std::string Text(const SColour& c) { return c.ToString().c_str(); }

// The picker shown at (20, 20) in a 400 x 340 root, 300 x 300 with its pointer on the right, as
// the style editor shows it.
class ColourPickerTest : public ::testing::Test {
protected:
    // Preferences outlive a single test, so the keys of the recent and favourite colours are
    // emptied first. Otherwise a colour stored by one test would turn up in the picker of the
    // next.
    void SetUp() override
    {
        for (int i = 0; i < 20; ++i) {
            SetPreference(FormatShortString("RecCol%d", i).c_str(), "");
            SetPreference(FormatShortString("FavCol%d", i).c_str(), "");
        }
    }

    // The stored colours are read while the picker is made and shown, so a test that wants some
    // has to set the preferences before calling this.
    VObjectRef<CtrlColourPicker> Show()
    {
        VObjectRef<CtrlColourPicker> picker(new CtrlColourPicker());
        picker->ShowPopup(TRect<int>(20, 20, 300, 300), root.Get(), 150, kEdgeRight, 20);
        return picker;
    }

    // The user commits text in a text box.
    static void Commit(CtrlTextBox& box, const char* text)
    {
        // The text goes in before the action is raised, because the picker reads the box while
        // handling that action.
        box.SetText(text);
        box.RaiseEvent(CtrlEvent::eAction);
    }

    // Index 0 is the newest colour, so front() is the one chosen last.
    static std::vector<std::string> Recents(const CtrlColourPicker& picker)
    {
        std::vector<std::string> colours;
        for (int i = 0; i < picker.GetRecentCount(); ++i)
            colours.push_back(Text(picker.GetRecentColour(i)));
        return colours;
    }

    VObjectRef<CtrlRoot> root = MakeRoot(400, 340);
};

} // namespace

TEST_F(ColourPickerTest, NewPickerShowsZarnworksBlueWithNoRecentOrFavouriteColours)
{
    VObjectRef<CtrlColourPicker> picker = Show();
    EXPECT_EQ(Text(picker->GetColour()), "37, 112, 226, 255");
    EXPECT_STREQ(picker->GetRgbaBox()->GetText().c_str(), "37, 112, 226, 255");
    // The hex text holds red, green and blue without alpha: 37 is 25, 112 is 70 and 226 is E2.
    EXPECT_STREQ(picker->GetHexBox()->GetText().c_str(), "2570E2");
    const int components[4] = {37, 112, 226, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(picker->GetStepper(i)->GetIntValue(), components[i]) << "stepper " << i;
    EXPECT_EQ(picker->GetRecentCount(), 0);
    // An unused cell has no fill of its own at all, which is different from being filled with
    // black.
    EXPECT_FALSE(picker->GetRecentCell(0)->GetLocalStyle()->GetOwnAttribute(CtrlStyle::kColFill));
    EXPECT_EQ(picker->GetSystemGrid()->GetChildCount(), VColour::kStandardColourCount);

    ZpTest::TestCanvas canvas(root->GetWidth(), root->GetHeight());
    DrawRoot(*root, canvas);
    // The swatch (15, 15, 185, 85) lies in the content panel, which starts 5 inside the picker.
    const TPoint<int> content(20 + 5, 20 + 5);
    const Rgba blue = ZpTest::ToRgba(SColour(37, 112, 226, 255));
    // The centre, then one probe two pixels inside the top left corner and one three pixels inside
    // the bottom right: 15 + 185 - 3 = 197 and 15 + 85 - 3 = 97. Together they catch a swatch that
    // is drawn too small or shifted.
    EXPECT_TRUE(PixelNear(canvas, content.x + 15 + 185 / 2, content.y + 15 + 85 / 2, blue));
    EXPECT_TRUE(PixelNear(canvas, content.x + 17, content.y + 17, blue));
    EXPECT_TRUE(PixelNear(canvas, content.x + 197, content.y + 97, blue));
    // The first system cell (Aqua) at the grid's (210, 15).
    const Rgba aqua = ZpTest::ToRgba(*VColour::GetStandardColours().front());
    EXPECT_TRUE(PixelNear(canvas, content.x + 210 + 4, content.y + 15 + 4, aqua, 10));
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/special/pickers/golden/colour_picker_new.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}

TEST_F(ColourPickerTest, RgbaTextBecomesTheFirstRecentColourOnce)
{
    VObjectRef<CtrlColourPicker> picker = Show();
    ActionCounter actions(*picker);
    // Three components are enough; alpha then becomes 255.
    Commit(*picker->GetRgbaBox(), "255, 0, 0");
    EXPECT_EQ(Text(picker->GetColour()), "255, 0, 0, 255");
    EXPECT_EQ(actions.count, 1);
    EXPECT_STREQ(picker->GetHexBox()->GetText().c_str(), "FF0000");
    // Committing the same colour again must not add a second entry, so the list still holds one.
    Commit(*picker->GetRgbaBox(), "255, 0, 0");
    EXPECT_EQ(Recents(*picker), std::vector<std::string>{"255, 0, 0, 255"});
    EXPECT_STREQ(Preference("RecCol0").c_str(), "255, 0, 0, 255");
    // Keys beyond the colours in use stay empty, so a restart finds no black colours in them.
    EXPECT_STREQ(Preference("RecCol1").c_str(), "");
    EXPECT_STREQ(Preference("RecCol19").c_str(), "");
    EXPECT_FALSE(picker->GetRecentCell(1)->GetLocalStyle()->GetOwnAttribute(CtrlStyle::kColFill));
}

TEST_F(ColourPickerTest, HexTextIsReadAsTheLastSixDigits)
{
    struct Case {
        const char* text;
        const char* colour;
    };
    // Hex digits are read from the start, past leading spaces and an 0x, up to the first other
    // character, and the low 24 bits are kept. FF00 is therefore 00FF00, and 1FF0000 loses its
    // leading 1. Text without any digits gives 0, which is black, and is not refused.
    const Case cases[] = {
        {"0x00FF00", "0, 255, 0, 255"}, {"FF00", "0, 255, 0, 255"},          {"1FF0000", "255, 0, 0, 255"},
        {"", "0, 0, 0, 255"},           {"  2570e2zz", "37, 112, 226, 255"}, {"xyz", "0, 0, 0, 255"},
    };
    VObjectRef<CtrlColourPicker> picker = Show();
    for (const Case& c : cases) {
        Commit(*picker->GetHexBox(), c.text);
        EXPECT_EQ(Text(picker->GetColour()), c.colour) << "\"" << c.text << "\"";
    }
}

TEST_F(ColourPickerTest, RecentColoursKeepTwentyAndOnlySystemAndFavouriteCellsReorderThem)
{
    VObjectRef<CtrlColourPicker> picker = Show();
    // One more than the list holds. Afterwards index i has red 21 - i: 21 at the front, 2 at index
    // 19, and 1 pushed out.
    for (int i = 1; i <= 21; ++i)
        Commit(*picker->GetRgbaBox(), FormatShortString("%d, 0, 0", i).c_str());
    std::vector<std::string> recents = Recents(*picker);
    ASSERT_EQ(recents.size(), 20u);
    EXPECT_EQ(recents.front(), "21, 0, 0, 255");
    EXPECT_EQ(recents.back(), "2, 0, 0, 255") << "the first colour fell off";

    // A recent cell chooses its colour where it stands: no reordering, nothing stored.
    ActionCounter actions(*picker);
    // Index 5 is 21 - 5 = 16. The action is still announced, but neither the list nor its stored
    // keys move.
    picker->GetRecentCell(5)->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(Text(picker->GetColour()), "16, 0, 0, 255");
    EXPECT_EQ(Recents(*picker), recents);
    EXPECT_STREQ(Preference("RecCol5").c_str(), "16, 0, 0, 255");
    EXPECT_EQ(actions.count, 1);

    // A system cell moves its colour to the front.
    auto* aqua = picker->GetSystemGrid()->GetChildAt(0);
    aqua->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(Recents(*picker).front(), Text(*VColour::GetStandardColours().front()));
    EXPECT_EQ(actions.count, 2);

    // A favourite cell with a colour moves it to the front too, even when it is a recent one.
    picker->SetColour(SColour(10, 0, 0, 255), false);
    const TPoint<int> cell = picker->GetFavouriteCell(0)->GetAbsolutePosition();
    const TPoint<int> base = picker->GetAbsolutePosition();
    // The drop point is given relative to the picker, hence the subtraction of its absolute
    // position.
    picker->OnDragDrop(TPoint<int>(cell.x - base.x, cell.y - base.y), 0, picker.Get(), picker.Get());
    // Moves the current colour away from 10, so the press on the favourite has to bring it back.
    picker->SetColour(SColour(99, 0, 0, 255), false);
    picker->GetFavouriteCell(0)->RaiseEvent(CtrlEvent::eAction);
    recents = Recents(*picker);
    EXPECT_EQ(recents.front(), "10, 0, 0, 255");
    EXPECT_EQ(recents.size(), 20u);
    // The old entry is removed when the colour moves to the front, so the list stays at 20 without
    // a duplicate.
    EXPECT_EQ(std::count(recents.begin(), recents.end(), "10, 0, 0, 255"), 1);
}

TEST_F(ColourPickerTest, StoredRecentColoursComeBackInOrderAfterARestart)
{
    // As an earlier run left them: a colour stored twice, an empty key, a missing one.
    SetPreference("RecCol0", "1, 2, 3, 255");
    SetPreference("RecCol1", "4, 5, 6, 128");
    SetPreference("RecCol2", "1, 2, 3, 255");
    SetPreference("RecCol3", "");
    SetPreference("RecCol4", "7, 8, 9, 255");
    SetPreference("FavCol3", "0, 255, 0, 255");
    VObjectRef<CtrlColourPicker> picker = Show();
    // The repeated colour is dropped in favour of its first place, and the empty key is skipped
    // without ending the read, so RecCol4 still arrives as the third colour. The alpha of 128 is
    // kept.
    EXPECT_EQ(Recents(*picker), (std::vector<std::string>{"1, 2, 3, 255", "4, 5, 6, 128", "7, 8, 9, 255"}));
    EXPECT_EQ(Text(picker->GetRecentCell(1)->GetLocalStyle()->GetColour(CtrlStyle::kColFill)), "4, 5, 6, 128");
    // Favourites are tied to their index: FavCol3 fills cell 3 even though the keys before it are
    // empty.
    EXPECT_EQ(Text(picker->GetFavouriteCell(3)->GetLocalStyle()->GetColour(CtrlStyle::kColFill)), "0, 255, 0, 255");

    Commit(*picker->GetRgbaBox(), "9, 9, 9");
    EXPECT_EQ(Recents(*picker),
              (std::vector<std::string>{"9, 9, 9, 255", "1, 2, 3, 255", "4, 5, 6, 128", "7, 8, 9, 255"}));
    // The list is written back without gaps, so the colour from RecCol4 now sits in RecCol3.
    // RecCol4 has to be emptied, or the same colour would be stored twice.
    EXPECT_STREQ(Preference("RecCol3").c_str(), "7, 8, 9, 255");
    EXPECT_STREQ(Preference("RecCol4").c_str(), "");

    // A second restart reads back exactly what the first one stored: no black entries.
    picker = Show();
    EXPECT_EQ(picker->GetRecentCount(), 4);
}

TEST_F(ColourPickerTest, SteppersChooseWithoutAddingToTheRecentColours)
{
    VObjectRef<CtrlColourPicker> picker = Show();
    ActionCounter actions(*picker);
    // Setting the value and raising the action are separate steps; the picker takes over the new
    // green with the action and keeps the other three components.
    picker->GetStepper(1)->SetValue(7);
    picker->GetStepper(1)->RaiseEvent(CtrlEvent::eAction);
    EXPECT_EQ(Text(picker->GetColour()), "37, 7, 226, 255");
    EXPECT_STREQ(picker->GetHexBox()->GetText().c_str(), "2507E2");
    EXPECT_EQ(actions.count, 1);
    EXPECT_EQ(picker->GetRecentCount(), 0);
}

TEST_F(ColourPickerTest, OnlyTheOwnSwatchDropsOnAFavouriteCell)
{
    VObjectRef<CtrlColourPicker> picker = Show();
    picker->SetColour(SColour(200, 100, 50, 255), false);
    Ctrl* cell = picker->GetFavouriteCell(7);
    const TPoint<int> abs = cell->GetAbsolutePosition();
    const TPoint<int> base = picker->GetAbsolutePosition();
    // One pixel inside the cell, in the picker's own coordinates, which FindFavouriteAt and the
    // drag calls expect.
    const TPoint<int> inside(abs.x - base.x + 1, abs.y - base.y + 1);
    EXPECT_EQ(picker->FindFavouriteAt(inside), 7);

    // Another drag source is refused and changes nothing.
    VObjectRef<CtrlColourPicker> other(new CtrlColourPicker());
    EXPECT_FALSE(picker->CanAcceptDrag(other.Get(), other.Get()));
    EXPECT_FALSE(picker->OnDragOver(other.Get(), other.Get(), inside, 0));
    EXPECT_FALSE(picker->OnDragDrop(inside, 0, other.Get(), other.Get()));
    EXPECT_STREQ(Preference("FavCol7").c_str(), "");

    EXPECT_TRUE(picker->CanAcceptDrag(picker.Get(), picker.Get()));
    EXPECT_TRUE(picker->OnDragOver(picker.Get(), picker.Get(), inside, 0));
    // Dragging over a cell marks it as hovered, and the drop has to reset the mark to -1;
    // otherwise the cell would stay highlighted after the drag.
    EXPECT_EQ(picker->GetHoveredFavourite(), 7);
    EXPECT_TRUE(picker->OnDragDrop(inside, 0, picker.Get(), picker.Get()));
    EXPECT_EQ(picker->GetHoveredFavourite(), -1);
    EXPECT_STREQ(Preference("FavCol7").c_str(), "200, 100, 50, 255");
    EXPECT_EQ(Text(cell->GetLocalStyle()->GetColour(CtrlStyle::kColFill)), "200, 100, 50, 255");
    // The neighbouring key stays empty, so the drop wrote to the cell under the pointer and to no
    // key beside it.
    EXPECT_STREQ(Preference("FavCol6").c_str(), "");
}

TEST_F(ColourPickerTest, ASliderDragChangesTheColourOnEveryStepAndItsReleaseAddsItAndAnnouncesItOnce)
{
    VObjectRef<CtrlColourPicker> picker = Show();
    ActionCounter actions(*picker);
    Ctrl& red = *picker->GetSlider(0);
    // This rectangle is relative to the slider's parent. The mouse events go to the root, so the
    // absolute rectangle is taken for them.
    EXPECT_EQ(red.GetRect(), TRect<int>(15, 105, 15, 155));
    EXPECT_FLOAT_EQ(red.GetFloatValue(), 37.0f / 255.0f);
    const TRect<int> at = red.GetAbsoluteRect();
    const TPoint<int> start(at.x + at.w / 2, at.y + at.h / 2);
    root->OnMouseMove(start, 0);
    root->OnMouseLButtonDown(start, 0);
    // Taken after the press, so an action raised by the press itself does not count as a step.
    int steps = actions.count;
    // The last position is 30 pixels above the slider's top edge, so the drag ends clamped at the
    // full value and red becomes 255.
    for (int y : {start.y - 20, start.y - 40, at.y - 30}) {
        root->OnMouseMove(TPoint<int>(start.x, y), 0);
        EXPECT_GT(actions.count, steps) << "every step is announced";
        steps = actions.count;
        // The component is the slider's value times 255 with the fraction cut off, not rounded, so
        // the check uses the same cast.
        EXPECT_EQ(picker->GetColour().GetRed(), static_cast<int>(red.GetFloatValue() * 255.0f));
    }
    EXPECT_EQ(picker->GetRecentCount(), 0) << "the steps are not remembered";
    root->OnMouseLButtonUp(TPoint<int>(start.x, at.y - 30), 0);
    // The pointer is released where the last step left it, so the colour does not change again,
    // yet the release raises one action and adds the colour to the list.
    EXPECT_EQ(actions.count, steps + 1) << "the release is announced once more";
    EXPECT_EQ(picker->GetColour().GetRed(), 255);
    ASSERT_EQ(picker->GetRecentCount(), 1);
    // Only red was dragged; 112, 226 and 255 are still the components of the picker's first
    // colour.
    EXPECT_EQ(Text(picker->GetRecentColour(0)), "255, 112, 226, 255");
}
