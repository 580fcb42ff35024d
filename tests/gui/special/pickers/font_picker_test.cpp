// The font picker: the children's layout and first state (a reference image with probes), the
// type-ahead search, the size stepper's limits, the sample texts, SetSelectedFont and the copies
// GetSelectedFont gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "foundation/values/SValue.h"
#include "gui/controls/buttons/CtrlButton.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/controls/text/CtrlValueStepper.h"
#include "gui/core/containers/CtrlButtonGroup.h"
#include "gui/graphics/text/VFont.h"
#include "gui/special/pickers/CtrlFontPicker.h"
#include "tests/gui/special/pickers/PickersTestSupport.h"

using namespace VCtrl;
using namespace PickersTest;
using VFoundation::SString;

namespace {

// GoogleTest takes ownership of the Framework, sets it up before the first test and tears it down
// after the last. The constant exists so that this registration runs during static initialisation,
// before the tests start.
const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

int Align(CtrlListBox& preview) { return preview.GetEffectiveStyle()->GetEnum(CtrlStyle::kEnumTextHorizontalAlign); }

// The user types text into the search box (the box sends the text on every change).
void Type(CtrlFontPicker& picker, const char* text)
{
    VFoundation::SValue value;
    value.SetString(text);
    // The event is raised on the box itself, so this also works on a picker that was never shown
    // in a root. The value holds the whole search text, so a second call replaces the first text
    // and does not add to it.
    picker.GetSearchBox()->RaiseEventWithValue(CtrlEvent::eCharacter, value, 0);
}

// A click at the middle of control, through its window root.
void Click(Ctrl& control)
{
    // The control must already be in a root: GetRoot is dereferenced without a check. The tests
    // that click therefore take their picker from Show.
    const TRect<int> at = control.GetAbsoluteRect();
    const TPoint<int> middle(at.x + at.w / 2, at.y + at.h / 2);
    CtrlRoot& root = *control.GetRoot();
    // Move, press and release share one point, so press and release meet the same control as long
    // as the layout stays still between them.
    root.OnMouseMove(middle, 0);
    root.OnMouseLButtonDown(middle, 0);
    root.OnMouseLButtonUp(middle, 0);
}

// The picker shown at (20, 10), 550 x 500, in root.
VObjectRef<CtrlFontPicker> Show(CtrlRoot& root)
{
    VObjectRef<CtrlFontPicker> picker(new CtrlFontPicker());
    picker->ShowPopup(TRect<int>(20, 10, 550, 500), &root, 250, kEdgeRight, 20);
    return picker;
}

// The first family, in order, that begins with prefix in any case; -1 when none.
int FirstFamily(const CtrlFontPicker& picker, const char* prefix)
{
    for (size_t i = 0; i < picker.GetFamilies().size(); ++i) {
        if (picker.GetFamilies()[i].StartsWith(prefix, true))
            return static_cast<int>(i);
    }
    // Callers must rule out -1 before using the result as an index, because the cast to size_t
    // would turn it into a huge number.
    return -1;
}

} // namespace

TEST(FontPicker, BuildsItsChildrenAtTheirPlacesWithoutTahoma)
{
    VObjectRef<CtrlRoot> root = MakeRoot(600, 520);
    // This first picker has no root, so the rectangles below are those the constructor gives.
    VObjectRef<CtrlFontPicker> picker(new CtrlFontPicker());
    EXPECT_EQ(picker->GetFamilyList()->GetRect(), TRect<int>(10, 35, 240, 435));
    EXPECT_EQ(picker->GetPreview()->GetRect(), TRect<int>(260, 35, 240, 327));
    EXPECT_EQ(picker->GetSampleGroup()->GetRect(), TRect<int>(260, 367, 240, 30));
    // The bold box sits in a panel of its own, and this is the panel's rectangle, not that of the
    // box.
    EXPECT_EQ(picker->GetBoldBox()->GetParent()->GetRect(), TRect<int>(260, 417, 240, 50));
    EXPECT_FALSE(picker->GetSearchBox()->IsTransient());
    EXPECT_FALSE(picker->GetBoldBox()->GetParent()->IsTransient());
    EXPECT_TRUE(picker->GetFamilyList()->IsTransient());

    // The test fonts are the DejaVu families, sorted; "Tahoma" is only an alias of one.
    ASSERT_FALSE(picker->GetFamilies().empty());
    EXPECT_TRUE(std::is_sorted(picker->GetFamilies().begin(), picker->GetFamilies().end()));
    // Families exist, yet none is selected at first, so the font has an empty name while its size
    // is already 12.
    EXPECT_EQ(picker->GetFamilyList()->GetSelectedLine(), -1);
    VObjectRef<VFont> font = picker->GetSelectedFont();
    EXPECT_STREQ(font->GetFontName().c_str(), "");
    EXPECT_EQ(font->GetSize(), 12);
    EXPECT_FALSE(font->IsBold());
    EXPECT_EQ(picker->GetSampleGroup()->GetIntValue(), 0);
    EXPECT_EQ(Align(*picker->GetPreview()), 1);

    // Shown 550 wide, the content panel is 520 wide: the right-hand column starts at its middle.
    picker = Show(*root);
    // The children's rectangles are relative to the content panel, which starts 5 px inside the
    // picker. A pixel on the canvas is therefore content plus the child's position.
    const TPoint<int> content(20 + 5, 10 + 5);
    EXPECT_EQ(picker->GetPreview()->GetX(), 260);
    EXPECT_EQ(picker->GetFamilyList()->GetRect(), TRect<int>(10, 35, 240, 435));
    // Selecting a family first gives the picture a highlighted row to show.
    Type(*picker, "DejaVu Sans Mono");
    ZpTest::TestCanvas canvas(root->GetWidth(), root->GetHeight());
    DrawRoot(*root, canvas);
    // The selected family's row (line height 18) is highlighted at the top of the list.
    const int selected = picker->GetFamilyList()->GetSelectedLine();
    ASSERT_GE(selected, 0);
    // The probe lies 4 px inside the right edge of the 240 px list and half way down the row. For
    // row 0 that is x = 25 + 10 + 236 = 271 and y = 15 + 35 + 9 = 59. A row without highlight
    // would be white there.
    EXPECT_TRUE(ZpTest::PixelNotNear(canvas, content.x + 10 + 236, content.y + 35 + 18 * selected + 9,
                                     ZpTest::Rgba{255, 255, 255, 255}));
    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/special/pickers/golden/font_picker.png",
                                         ZpTest::ImageTolerance{8, 0.002}));
}

TEST(FontPicker, TypeAheadSelectsTheFirstFamilyInAnyCaseAndRaisesOnlyOnAChange)
{
    VObjectRef<CtrlFontPicker> picker(new CtrlFontPicker());
    ActionCounter actions(*picker);
    // The expected index comes from the same family list with another spelling of the prefix, so
    // the test does not depend on how many families are installed.
    const int first = FirstFamily(*picker, "dej");
    ASSERT_GE(first, 0);
    Type(*picker, "dEj");
    EXPECT_EQ(picker->GetFamilyList()->GetSelectedLine(), first);
    // A line number in the list is also the index into GetFamilies.
    EXPECT_EQ(picker->GetSelectedFont()->GetFontName(), picker->GetFamilies()[static_cast<size_t>(first)]);
    EXPECT_EQ(actions.count, 1);
    Type(*picker, "deja");
    EXPECT_EQ(actions.count, 1) << "the same family: nothing changed";
    // A search that finds nothing keeps the earlier selection and raises no event.
    Type(*picker, "no such family");
    EXPECT_EQ(picker->GetFamilyList()->GetSelectedLine(), first);
    EXPECT_EQ(actions.count, 1);
}

TEST(FontPicker, SizeStepsBetweenFiveAndFiftyWithTheLineHeightFollowing)
{
    VObjectRef<CtrlFontPicker> picker(new CtrlFontPicker());
    ActionCounter actions(*picker);
    CtrlValueStepper& stepper = *picker->GetSizeStepper();
    struct Step {
        int from;
        CtrlButton* button;
        int size;
    };
    // One step inside each limit must reach it, and one step at the limit must stay there: 49 goes
    // up to 50, and 50 stays 50.
    const Step steps[] = {{49, stepper.GetUpButton(), 50},
                          {50, stepper.GetUpButton(), 50},
                          {6, stepper.GetDownButton(), 5},
                          {5, stepper.GetDownButton(), 5}};
    for (const Step& step : steps) {
        stepper.SetValue(step.from);
        // The count is read after SetValue, so an event raised by setting the start value cannot
        // pass for one raised by the button.
        const int before = actions.count;
        step.button->RaiseEvent(CtrlEvent::eAction);
        EXPECT_GT(actions.count, before) << "each step announces the font";
        EXPECT_EQ(picker->GetSelectedFont()->GetSize(), step.size);
        // The preview's line height is the font size plus 5, so 55 at the upper limit and 10 at
        // the lower.
        EXPECT_EQ(picker->GetPreview()->GetLabel()->GetLineHeight(), step.size + 5);
    }
}

TEST(FontPicker, SetSelectedFontLeavesStepperAndBoldToTheNextUserChange)
{
    VObjectRef<CtrlRoot> root = MakeRoot(600, 520);
    VObjectRef<CtrlFontPicker> picker = Show(*root);
    ActionCounter actions(*picker);
    const SString family = picker->GetFamilies().back();
    // Size 20 and bold both differ from the first state of the stepper and the box, so the checks
    // can tell the two sources apart.
    VObjectRef<VFont> chosen(new VFont(family, 20, true));
    picker->SetSelectedFont(chosen);
    // A null font is ignored: the checks below still find the family, size and weight of the
    // chosen one.
    picker->SetSelectedFont(VObjectRef<VFont>());
    EXPECT_EQ(actions.count, 0);
    EXPECT_EQ(picker->GetFamilyList()->GetSelectedLine(), static_cast<int>(picker->GetFamilies().size()) - 1);
    EXPECT_EQ(picker->GetSizeStepper()->GetIntValue(), 12);
    EXPECT_FALSE(picker->GetBoldBox()->GetBoolValue());
    VObjectRef<VFont> first = picker->GetSelectedFont();
    VObjectRef<VFont> second = picker->GetSelectedFont();
    // Each call makes a new object, and the font handed in is not given back either, so callers
    // cannot change the picker's font through a shared reference.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_NE(first.Get(), chosen.Get());
    for (const VObjectRef<VFont>& font : {first, second}) {
        EXPECT_EQ(font->GetFontName(), family);
        EXPECT_EQ(font->GetSize(), 20);
        EXPECT_TRUE(font->IsBold());
    }
    EXPECT_EQ(picker->GetPreview()->GetLabel()->GetLineHeight(), 25);

    // The next change by the user builds the font from the stepper and the box again.
    Click(*picker->GetBoldBox());
    // The click turns the box from off to on, so the weight stays bold while the size falls from
    // 20 back to the stepper's 12.
    EXPECT_EQ(actions.count, 1);
    VObjectRef<VFont> rebuilt = picker->GetSelectedFont();
    EXPECT_EQ(rebuilt->GetSize(), 12);
    EXPECT_TRUE(rebuilt->IsBold());
    EXPECT_EQ(first->GetSize(), 20) << "a copy handed out earlier stays as it was";
}

// A font of any size given to the picker is held within the drawable range, its preview's line
// height following, and the picker draws it.
TEST(FontPicker, AFontOfAnySizeIsHeldWithinTheDrawableRange)
{
    VObjectRef<CtrlRoot> root = MakeRoot(600, 520);
    VObjectRef<CtrlFontPicker> picker = Show(*root);
    // INT_MAX is the hard case: the line height is size plus 5, which would overflow an int if the
    // size were not limited first.
    for (const int size : {2097152, INT_MAX}) {
        SCOPED_TRACE(size);
        picker->SetSelectedFont(VObjectRef<VFont>(new VFont("DejaVu Sans", size, false)));
        EXPECT_EQ(picker->GetSelectedFont()->GetSize(), VFont::kMaxSize);
        EXPECT_EQ(picker->GetPreview()->GetLabel()->GetLineHeight(), VFont::kMaxSize + 5);
        // No pixel is compared here; the point is that drawing with the limited font runs to its
        // end.
        ZpTest::TestCanvas canvas(600, 520);
        root->BeginDraw(canvas.GetCairo(), root->GetSize(), root->GetLocalRect());
        root->Draw(*root->GetGraphicsContext());
        root->EndDraw();
    }
}

TEST(FontPicker, SampleButtonsSetTheTextAndAlignmentWithoutAnEvent)
{
    VObjectRef<CtrlRoot> root = MakeRoot(600, 520);
    VObjectRef<CtrlFontPicker> picker = Show(*root);
    ActionCounter actions(*picker);
    struct Case {
        int button;
        int align;
        const char* begins;
    };
    // Button 0 is the one selected at first, so it comes last, when clicking it is a real change.
    // Only button 1 gives alignment 0.
    const Case cases[] = {{1, 0, "Lorem ipsum"}, {2, 1, "The quick brown fox"}, {0, 1, "ABCDEFGHIJKLM"}};
    for (const Case& c : cases) {
        Click(*picker->GetSampleGroup()->GetButton(c.button));
        EXPECT_EQ(picker->GetSampleGroup()->GetIntValue(), c.button);
        EXPECT_EQ(Align(*picker->GetPreview()), c.align) << c.begins;
        EXPECT_TRUE(SString(picker->GetPreview()->GetLabel()->GetTextAt(0)).StartsWith(c.begins)) << c.begins;
    }
    // The samples change what the preview shows, not the font, so listeners hear nothing.
    EXPECT_EQ(actions.count, 0);
}
