// CtrlListBox: fitting the label to its lines, selection by clicks through the root, scrolling
// the selected row into view, the text of a selected row of a wrapped line, the style settings
// shared with the label, and the highlight.

#include <gtest/gtest.h>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "gui/controls/tables/CtrlListBox.h"
#include "gui/graphics/VColour.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/core/GeometryBound.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SString;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

// A list box 200 x 100 at (20, 10) in a root, lines 18 high without wrapping.
class ListBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = VObjectRef<CountingRoot>(new CountingRoot());
        list = CtrlListBox::Create();
        list->Setup(4, TRect<int>(20, 10, 200, 100), root, nullptr);
        list->GetLabel()->SetTextMeasurer(&FixedWidth);
        list->SetWrap(false, -1);
        list->SetLineHeight(18);
        log.Attach(*list);
    }

    void ClickAt(int x, int y) { ClickThroughRoot(*root, TPoint<int>(20 + x, 10 + y)); }

    VObjectRef<CountingRoot> root;
    VObjectRef<CtrlListBox> list;
    EventLog log;
};

} // namespace

TEST_F(ListBoxTest, AClickSelectsTheRowUnderItWithOneEvent)
{
    for (const char* text : {"Alpha", "Beta", "Gamma"})
        list->AddLine(text);
    EXPECT_EQ(list->GetLabel()->GetHeight(), 54);
    EXPECT_EQ(list->GetLabel()->GetWidth(), 200);
    EXPECT_EQ(list->GetSelectedText(), SString(""));
    EXPECT_EQ(list->FindLine("Delta"), -1);
    EXPECT_EQ(list->FindLine("Gamma"), 2);

    ClickAt(30, 20);
    EXPECT_EQ(list->GetSelectedLine(), 1);
    EXPECT_EQ(list->GetSelectedText(), SString("Beta"));
    EXPECT_EQ(log.Count("8000000"), 1);
    ClickAt(30, 20);
    EXPECT_EQ(log.Count("8000000"), 2) << "also for the same line again";
    ClickAt(30, 80);
    EXPECT_EQ(list->GetSelectedLine(), 1) << "below the lines is the list box itself, not the label";

    list->SetSupportsSelection(false);
    ClickAt(30, 40);
    EXPECT_EQ(list->GetSelectedLine(), 1);
    EXPECT_EQ(log.Count("8000000"), 2);

    list->Clear();
    EXPECT_EQ(list->GetSelectedLine(), -1);
    EXPECT_EQ(log.Count("8000000"), 2) << "silently";
}

TEST_F(ListBoxTest, AResizeScrollsTheSelectedRowToTheTop)
{
    for (const char* text : {"a", "b", "c", "d", "e", "f", "g", "h"})
        list->AddLine(text); // 144 high
    list->SetSelectedLine(2);
    EXPECT_EQ(list->GetLabel()->GetY(), 0) << "selecting does not scroll";
    list->SetBounds(20, 10, 200, 90);
    EXPECT_EQ(list->GetLabel()->GetY(), -36);
    list->SetSelectedLine(7);
    list->SetBounds(20, 10, 200, 100);
    EXPECT_EQ(list->GetLabel()->GetY(), -44) << "only as far as the content allows";
    list->ScrollToLine(-1);
    EXPECT_EQ(list->GetLabel()->GetY(), -44);
    list->ScrollToLine(0);
    EXPECT_EQ(list->GetLabel()->GetY(), 0);
}

TEST_F(ListBoxTest, TheSelectedRowOfAWrappedLineGivesTheWholeLine)
{
    list->SetWrap(true, -1);
    list->AddLine("one two three four five six"); // 10 pixels a byte, wrapped at 200
    list->AddLine("first\nsecond");
    list->AddLine("last");
    ASSERT_EQ(list->GetLabel()->GetLines().size(), 5u);
    const struct {
        int row;
        const char* text;
    } rows[] = {{0, "one two three four five six"},
                {1, "one two three four five six"},
                {2, "first\nsecond"},
                {3, "first\nsecond"},
                {4, "last"},
                {5, ""}};
    for (const auto& row : rows) {
        list->SetSelectedLine(row.row);
        EXPECT_EQ(list->GetSelectedText(), SString(row.text)) << "row " << row.row;
        EXPECT_EQ(list->GetSelectedLineText(), SString(row.text)) << "row " << row.row;
    }
    EXPECT_EQ(list->GetLabel()->GetHeight(), 5 * 18) << "fitted to the lines broken at its width";
}

TEST_F(ListBoxTest, StyleSettingsReachTheLabelButItStaysTransparent)
{
    list->SetStyleColour(CtrlStyle::kColFill, VColour::White());
    list->SetStyleColour(CtrlStyle::kColText, VColour::Red());
    list->SetStyleBool(CtrlStyle::kOptDrawBorder, true);
    const CtrlStyle& label = *list->GetLabel()->GetEffectiveStyle();
    EXPECT_EQ(ColourText(label.GetColour(CtrlStyle::kColFill)), "0,0,0,0");
    EXPECT_FALSE(label.GetBool(CtrlStyle::kOptDrawBorder));
    EXPECT_EQ(ColourText(label.GetColour(CtrlStyle::kColText)), ColourText(VColour::Red()));
    EXPECT_EQ(ColourText(list->GetEffectiveStyle()->GetColour(CtrlStyle::kColFill)), ColourText(VColour::White()));

    list->SetStyle(CtrlStyle::Create());
    EXPECT_EQ(ColourText(list->GetLabel()->GetEffectiveStyle()->GetColour(CtrlStyle::kColFill)), "0,0,0,0")
        << "a new style keeps the label transparent";
}

TEST_F(ListBoxTest, TheHighlightFollowsTheScrollAndCanBeHidden)
{
    for (const char* text : {"a", "b", "c", "d", "e", "f", "g", "h"})
        list->AddLine(text);
    list->SetSelectedLine(3);
    list->GetScrollView()->ScrollTo(-1, 18);
    MeasuringContext gc;
    list->Draw(gc);
    const auto fills = gc.CallsNamed("FillRect");
    ASSERT_FALSE(fills.empty());
    bool found = false;
    for (const auto& fill : fills)
        found = found || RectOf(fill) == TRect<float>(0.5f, 36.5f, 199.0f, 17.0f);
    EXPECT_TRUE(found) << "row 3 at 54, scrolled up by 18";

    list->SetShowsSelection(false);
    MeasuringContext hidden;
    list->Draw(hidden);
    EXPECT_EQ(hidden.CallsNamed("FillRect").size(), fills.size() - 1);
}

// Rows of the tallest line height a skin can give: 513 of them are taller than int counts. The
// label stops at the geometry bound, and scrolling to a row, drawing its highlight and clicking
// work out the row's place in 64 bits.
TEST_F(ListBoxTest, RowsOfTheTallestLineHeightAreCountedWithoutOverflow)
{
    list->SetLineHeight(kMaxGeometry);
    for (int row = 0; row < 513; ++row)
        list->AddLine("row");
    EXPECT_EQ(list->GetLabel()->GetHeight(), kMaxGeometry);
    EXPECT_EQ(CtrlTest::RectsOutsideGeometryBound(*root), "");

    const int farthest = -(kMaxGeometry - 100); // the label's end at the view's bottom
    for (const int row : {512, 1}) {
        list->ScrollToLine(row);
        EXPECT_EQ(list->GetLabel()->GetY(), farthest) << "row " << row << ": only as far as the content allows";
    }

    list->SetSelectedLine(1);
    MeasuringContext gc;
    list->Draw(gc);
    bool found = false;
    for (const auto& fill : gc.CallsNamed("FillRect"))
        found = found || RectOf(fill) == TRect<float>(0.5f, 100.5f, 199.0f, kMaxGeometry - 1.0f);
    EXPECT_TRUE(found) << "row 1 starts at the view's bottom";
    list->SetSelectedLine(512);
    MeasuringContext far;
    list->Draw(far);

    // The label stops at the bound with its 513 rows centred in it, so the view at its farthest
    // shows the end of the label: 80 above the label's end lies in row 256 (256 rows above the
    // label's top, 256 below its bottom).
    ClickAt(30, 20);
    EXPECT_EQ(list->GetSelectedLine(), 256);
}

TEST(ListBoxSkin, ALoadedListBoxHasItsOwnDefaults)
{
    VObjectRef<CtrlListBox> list = CtrlListBox::Create();
    EXPECT_TRUE(list->GetSupportsSelection()) << "made in code";
    EXPECT_EQ(list->GetLabel()->GetLineHeight(), 20);
    VFoundation::SerializationNode node("CtrlListBox", "", 1);
    list->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_FALSE(list->GetSupportsSelection());
    EXPECT_TRUE(list->GetShowsSelection());
    EXPECT_EQ(list->GetLabel()->GetLineHeight(), 15);
    EXPECT_TRUE(list->GetLabel()->GetWrapAtBorder());
    EXPECT_EQ(list->GetScrollBarDim(), 15);
    EXPECT_EQ(list->GetScrollView()->GetContent().Get(), list->GetLabel());

    VFoundation::SerializationNode saved("CtrlListBox", "", 1);
    list->SetLineHeight(22);
    list->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("intLineHeight"), SString("22"));
}
