// CtrlMultiLineLabel with a fixed-width measurer (10 pixels a byte): breaking at newlines,
// wrapping at spaces, the row hit test and row rectangles, sizing to the text, Clear, FindText
// and the skin attributes.

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/serialization/SerializationNode.h"
#include "gui/controls/labels/CtrlMultiLineLabel.h"
#include "tests/gui/controls/ControlsTestSupport.h"

using namespace VCtrl;
using namespace ControlsTest;
using VFoundation::SerializationNode;
using VFoundation::SString;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

std::vector<std::string> Lines(const CtrlMultiLineLabel& label)
{
    std::vector<std::string> lines;
    for (const SString& line : label.GetLines())
        lines.push_back(line.Str());
    return lines;
}

// A label w x h at (5, 5) measuring with FixedWidth.
VObjectRef<CtrlMultiLineLabel> MakeLabel(int w, int h, bool wrap = true, int boundary = -1)
{
    VObjectRef<CtrlMultiLineLabel> label(new CtrlMultiLineLabel());
    label->SetTextMeasurer(&FixedWidth);
    label->SetBounds(5, 5, w, h);
    label->SetWrap(wrap, boundary);
    return label;
}

struct BreakRow {
    const char* text;
    int wrapWidth; // -1: no wrapping
    std::vector<std::string> lines;
};

} // namespace

TEST(MultiLineLabel, BreaksAtNewlinesAndWrapsAtSpaces)
{
    const BreakRow rows[] = {
        {"a\n\nb", -1, {"a", "", "b"}},
        {"a\n\nb", 100, {"a", "", "b"}},
        {"ab\n", 100, {"ab", ""}},
        {"", 100, {""}},
        // Fits (70 of 100): unchanged, no trailing space.
        {"abc def", 100, {"abc def"}},
        // Pieces of 50 with their spaces: two fit exactly, the third starts a line.
        {"aaaa bbbb cccc", 100, {"aaaa bbbb ", "cccc "}},
        // A first word wider than the width comes after an empty line, after the empty line of
        // the newline too; a wide word is never split.
        {"\nabcdefghijkl", 100, {"", "", "abcdefghijkl "}},
        {"ab abcdefghijkl cd", 100, {"ab ", "abcdefghijkl ", "cd "}},
        // Two spaces in a row keep their empty piece.
        {"aaaa  bbbbbbbb", 100, {"aaaa  ", "bbbbbbbb "}},
    };
    for (const BreakRow& row : rows) {
        auto label = row.wrapWidth < 0 ? MakeLabel(100, 60, false) : MakeLabel(row.wrapWidth, 60);
        label->SetText(row.text);
        EXPECT_EQ(Lines(*label), row.lines) << '"' << row.text << "\" at " << row.wrapWidth;
    }
}

TEST(MultiLineLabel, ParagraphsBreakInOrderAndTheWrapBoundaryOverridesTheWidth)
{
    auto label = MakeLabel(300, 60, true, 60);
    label->SetText("one two");
    label->AddText("three");
    EXPECT_EQ(Lines(*label), (std::vector<std::string>{"one ", "two ", "three"}));
    EXPECT_EQ(label->GetTextSize(), TSize<float>(60, 60));
    EXPECT_EQ(label->GetParagraphCount(), 2);
    EXPECT_EQ(label->FindText("three"), 1);
    EXPECT_EQ(label->FindText("two"), -1) << "paragraphs, not display lines";
    EXPECT_EQ(label->GetTextAt(0), SString("one two"));
    EXPECT_EQ(label->GetTextAt(2), SString());
}

TEST(MultiLineLabel, TheTextSizeWithoutWrapping)
{
    auto label = MakeLabel(300, 60, false);
    label->SetLineHeight(15);
    label->SetText("abc\nabcdef\nxyzxyz");
    // The first of the longest lines: 6 bytes, 60 pixels; three rows of 15.
    EXPECT_EQ(label->GetTextSize(), TSize<float>(60, 45));
    label->SetText("");
    label->Clear();
    label->SetWrap(false, -1);
    EXPECT_EQ(label->GetTextSize(), TSize<float>(300, 0)) << "no lines: the control's width";
}

TEST(MultiLineLabel, HitTestRowsAndRowRectangles)
{
    auto label = MakeLabel(100, 45);
    label->SetLineHeight(15);
    label->SetText("a\nb\nc");
    using Hit = CtrlMultiLineLabel::RowHit;
    EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 0)), (Hit{0, 0}));
    EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 16)), (Hit{1, 1}));
    EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 44)), (Hit{2, 14}));
    EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 45)), (Hit{-1, 45}));
    EXPECT_EQ(label->GetRowRect(2), TRect<float>(0, 30, 100, 15));

    // Centred in 60: the block starts at (60 - 45) / 2 = 7; above it there is no row.
    label->SetStyleEnum(CtrlStyle::kEnumTextVerticalAlign, 1);
    label->SetBounds(5, 5, 100, 60);
    EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 7)), (Hit{0, 0}));
    EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 3)), (Hit{-1, -4}));
    // Bottom-aligned: 15 above.
    label->SetStyleEnum(CtrlStyle::kEnumTextVerticalAlign, 2);
    EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 14)).row, -1);
    EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 59)), (Hit{2, 14}));
}

// Rows of the tallest line height a skin can give: from 512 of them the text block is taller
// than int counts, so its height and every offset within it are worked out in 64 bits; what
// lands in a rectangle or a hit stops at the geometry bound.
TEST(MultiLineLabel, RowsOfTheTallestLineHeightAreCountedWithoutOverflow)
{
    using Hit = CtrlMultiLineLabel::RowHit;
    for (const int rows : {511, 512, 513, 600}) {
        SCOPED_TRACE(rows);
        std::string text = "a";
        for (int row = 1; row < rows; ++row)
            text += "\na";
        const int64_t total = int64_t(rows) * kMaxGeometry;

        // A label without a size takes the text's, its height stopping at the bound.
        VObjectRef<CtrlMultiLineLabel> unsized(new CtrlMultiLineLabel());
        unsized->SetTextMeasurer(&FixedWidth);
        unsized->SetWrap(false, -1);
        unsized->SetLineHeight(kMaxGeometry);
        unsized->SetText(text.c_str());
        EXPECT_EQ(unsized->GetRect(), TRect<int>(0, 0, 10, kMaxGeometry));

        auto label = MakeLabel(100, 45);
        label->SetLineHeight(kMaxGeometry);
        label->SetText(text.c_str());
        label->SetStyleEnum(CtrlStyle::kEnumTextVerticalAlign, 0);
        EXPECT_EQ(label->GetTextSize().h, static_cast<float>(total));
        EXPECT_EQ(label->GetRowRect(rows - 1).y, static_cast<float>(total - kMaxGeometry));
        EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 10)), (Hit{0, 10}));
        // The farthest point int can name lies in row 511, or below the last row when there are fewer.
        EXPECT_EQ(label->HitTestRow(TPoint<int>(3, INT_MAX)),
                  (rows > 511 ? Hit{511, kMaxGeometry - 1} : Hit{-1, kMaxGeometry}));

        // Bottom-aligned, the block starts far above the label and its last row ends at the
        // label's bottom edge.
        label->SetStyleEnum(CtrlStyle::kEnumTextVerticalAlign, 2);
        EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 44)), (Hit{rows - 1, kMaxGeometry - 1}));
        EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 45)), (Hit{-1, kMaxGeometry})) << "the height, bounded";
        MeasuringContext gc;
        label->Draw(gc);
        const auto lines = gc.CallsNamed("DrawLayoutString");
        ASSERT_EQ(lines.size(), static_cast<size_t>(rows));
        EXPECT_EQ(RectOf(lines.back()), TRect<float>(0, 45 - kMaxGeometry, 100, kMaxGeometry));

        // Centred, the block's middle is the label's.
        label->SetStyleEnum(CtrlStyle::kEnumTextVerticalAlign, 1);
        const int64_t top = static_cast<int64_t>(static_cast<double>(45 - total) * 0.5);
        EXPECT_EQ(label->HitTestRow(TPoint<int>(3, 0)).row, static_cast<int>(-top / kMaxGeometry));
    }
}

TEST(MultiLineLabel, ClearKeepsTheTextSizeUntilTheNextBreak)
{
    auto label = MakeLabel(100, 45);
    label->SetText("a\nb");
    const TSize<float> size = label->GetTextSize();
    label->Clear();
    EXPECT_TRUE(label->GetLines().empty());
    EXPECT_EQ(label->GetTextSize(), size);
    label->BreakLines();
    EXPECT_EQ(label->GetTextSize(), TSize<float>(100, 0));
}

TEST(MultiLineLabel, OnlyASizeChangeBreaksAgain)
{
    int measured = 0;
    VObjectRef<CtrlMultiLineLabel> label(new CtrlMultiLineLabel());
    label->SetBounds(0, 0, 100, 40);
    label->SetTextMeasurer([&measured](const SString& text, const VFont* font) {
        ++measured;
        return FixedWidth(text, font);
    });
    label->SetText("abc def");
    measured = 0;
    label->SetBounds(10, 10, 100, 40);
    EXPECT_EQ(measured, 0) << "a move alone";
    label->SetBounds(10, 10, 50, 40);
    EXPECT_GT(measured, 0);
    EXPECT_EQ(label->GetLines().size(), 2u);
}

TEST(MultiLineLabel, ALabelWithoutASizeTakesTheTextsSize)
{
    VObjectRef<CtrlMultiLineLabel> label(new CtrlMultiLineLabel());
    label->SetTextMeasurer(&FixedWidth);
    label->SetBounds(30, 40, 0, 0);
    label->SetWrap(false, -1);
    label->SetText("abc\nde");
    // At the origin, as wide as the longest line and two rows of 20 high.
    EXPECT_EQ(label->GetRect(), TRect<int>(0, 0, 30, 40));
}

TEST(MultiLineLabel, SkinAttributes)
{
    VObjectRef<CtrlMultiLineLabel> made(new CtrlMultiLineLabel());
    EXPECT_EQ(made->GetLineHeight(), 20) << "made in code";

    SerializationNode plain("CtrlMultiLineLabel", "", 1);
    VObjectRef<CtrlMultiLineLabel> loaded = CtrlMultiLineLabel::Create();
    loaded->Serialize(&plain, VFoundation::kSerializeLoad);
    EXPECT_EQ(loaded->GetLineHeight(), 15) << "loaded without the attribute";
    EXPECT_TRUE(loaded->GetWrapAtBorder());
    EXPECT_EQ(loaded->GetWrapBoundary(), -1);

    SerializationNode node("CtrlMultiLineLabel", "", 1);
    node.SetAttribute("optWrapAtBorder", "false");
    node.SetAttribute("intLineHeight", "18");
    node.SetAttribute("intWrapBoundry", "120");
    loaded->Serialize(&node, VFoundation::kSerializeLoad);
    EXPECT_FALSE(loaded->GetWrapAtBorder());
    EXPECT_EQ(loaded->GetLineHeight(), 18);
    EXPECT_EQ(loaded->GetWrapBoundary(), 120);

    SerializationNode saved("CtrlMultiLineLabel", "", 1);
    loaded->Serialize(&saved, VFoundation::kSerializeSave);
    EXPECT_EQ(saved.GetAttribute("optWrapAtBorder"), SString("false"));
    EXPECT_EQ(saved.GetAttribute("intLineHeight"), SString("18"));
    EXPECT_EQ(saved.GetAttribute("intWrapBoundry"), SString("120"));
}

TEST(MultiLineLabelDrawing, EachLineInItsRowWithTheBlockAlignedVertically)
{
    auto label = MakeLabel(100, 60, true, 80);
    label->SetLineHeight(15);
    label->SetText("a\nb\nc");
    label->SetStyleEnum(CtrlStyle::kEnumTextVerticalAlign, 1);
    MeasuringContext gc;
    label->Draw(gc);
    const auto lines = gc.CallsNamed("DrawLayoutString");
    ASSERT_EQ(lines.size(), 3u);
    // Rows as wide as the wrap boundary, the block moved down by (60 - 45) / 2 = 7.
    EXPECT_EQ(RectOf(lines[0]), TRect<float>(0, 7, 80, 15));
    EXPECT_EQ(RectOf(lines[2]), TRect<float>(0, 37, 80, 15));
    EXPECT_EQ(lines[1].text, "b");
    EXPECT_EQ(lines[1].values.at(8), 0.0f) << "the class default aligns left";
    EXPECT_EQ(gc.Names().find("FillRect"), 0u) << "the body first";

    label->SetWrap(false, 80);
    MeasuringContext unwrapped;
    label->Draw(unwrapped);
    EXPECT_EQ(RectOf(unwrapped.CallsNamed("DrawLayoutString").at(0)).w, 100.0f) << "the control's width";

    EXPECT_TRUE(label->GetCacheEntries().empty());
    label->SetDrawingCacheUID("ml");
    EXPECT_EQ(label->GetCacheEntries(), (Ctrl::CacheEntries{{"ml_100x60", TRect<int>(0, 0, 100, 60)}}));
}
