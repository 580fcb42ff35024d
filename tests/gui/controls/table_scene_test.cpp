// A table of 3 columns and 50 rows, with its header above the grid, drawn by a window root into
// an ARGB32 image: header cells with their dividers, white and faint grey rows, the anchor row
// and two more selected rows, row and column dividers. Compared with a reference image; probes
// at positions computed from the geometry check the colours that matter.

#include <gtest/gtest.h>

#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/graphics/VColour.h"
#include "gui/graphics/cairo/GraphicsContextCairo.h"
#include "tests/gui/controls/ControlsTestSupport.h"
#include "tests/gui/controls/TablesTestSupport.h"
#include "tests/support/gui/VisualTest.h"

using namespace VCtrl;
using namespace ControlsTest;
using namespace TablesTest;
using ZpTest::PixelNear;
using ZpTest::Rgba;
using ZpTest::TestCanvas;

namespace {

const auto* const kFramework = ::testing::AddGlobalTestEnvironment(new Framework);

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kHeader = 20;
constexpr int kRow = 20;

// colour at alpha a over white.
Rgba OverWhite(const SColour& colour, float a)
{
    auto mix = [a](int c) { return static_cast<int>(255.0f + (static_cast<float>(c) - 255.0f) * a + 0.5f); };
    return Rgba{mix(colour.GetRed()), mix(colour.GetGreen()), mix(colour.GetBlue()), 255};
}

} // namespace

TEST(TableScene, HeaderRowsSelectionsAndDividers)
{
    Table table({100, 120, 80}, 50, TSize<int>(kWidth, kHeight));
    // The table view gives the header the grid's style.
    table.header->SetStyle(CtrlTableViewPanel::MakeDefaultStyle());
    for (int i = 0; i < 3; ++i)
        table.header->GetHeaderCellAt(i)->SetStyle(table.header->GetEffectiveStyle());
    table.grid->SelectRow(2);
    table.grid->ToggleRowSelection(4);
    table.grid->ToggleRowSelection(5);

    TestCanvas canvas(kWidth, kHeight);
    const TRect<int> whole(0, 0, kWidth, kHeight);
    table.root->BeginDraw(canvas.GetCairo(), table.root->GetSize(), whole);
    table.root->Draw(*table.root->GetGraphicsContext());
    table.root->EndDraw();

    const Rgba white{255, 255, 255, 255};
    const Rgba grey = OverWhite(VColour::LightGrey(), 0.25f);
    const Rgba anchor = ZpTest::ToRgba(VColour::StandardControlHighlight());
    const Rgba secondary = ZpTest::ToRgba(SColour(VColour::StandardControlHighlight()).Lighter(0.8f));
    const Rgba border = ZpTest::ToRgba(VColour::StandardControlBorder());
    auto rowY = [](int row) { return kHeader + row * kRow + kRow / 2; };

    // Header: white cells and a divider at each later cell's left edge (the one after the last
    // cell lies on the header's right edge, outside it); the line above the first row below.
    EXPECT_TRUE(PixelNear(canvas, 5, 10, white));
    EXPECT_TRUE(PixelNear(canvas, 100, 10, border));
    EXPECT_TRUE(PixelNear(canvas, 220, 10, border));
    EXPECT_TRUE(PixelNear(canvas, 50, kHeader, border));
    // Rows, away from the centred texts: 0 white, 1 grey, 2 the anchor, 3 grey, 4 and 5 the
    // other selected rows, 6 white, 7 grey.
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(0), white));
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(1), grey));
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(2), anchor));
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(3), grey));
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(4), secondary));
    EXPECT_TRUE(PixelNear(canvas, 230, rowY(5), secondary)) << "across every column";
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(6), white));
    EXPECT_TRUE(PixelNear(canvas, 5, rowY(7), grey));
    // Dividers: below row 0 at the grid's y 20, between the columns at x 100 and 220.
    EXPECT_TRUE(PixelNear(canvas, 50, kHeader + kRow, border));
    EXPECT_TRUE(PixelNear(canvas, 100, rowY(0), border));
    EXPECT_TRUE(PixelNear(canvas, 220, rowY(6), border));
    // Right of the columns the root shows through.
    EXPECT_TRUE(PixelNear(canvas, 310, rowY(1), white));

    EXPECT_TRUE(ZpTest::MatchesReference(canvas.GetSurface(), "tests/gui/controls/golden/table-scene.png",
                                         ZpTest::ImageTolerance{4, 0.002}));
}
