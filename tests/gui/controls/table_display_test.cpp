// A table view in a real window on the test's own Xvfb, driven by xdotool: clicks select rows
// (Ctrl toggles, Shift extends from the anchor), a header edge dragged to the right widens its
// column and moves the later header cells and columns, the wheel scrolls the rows under a
// header that stays, and sideways scrolling (Shift and the wheel) moves header and columns
// together.

#include "gui/controls/StandardControls.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeader.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableView.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/core/CtrlEvent.h"
#include "gui/core/CtrlRoot.h"
#include "gui/core/VCtrlLibrary.h"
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
using VFoundation::SString;
using ZpTest::Pump;
using ZpTest::PumpUntil;
using ZpTest::XvfbDisplay;

namespace {

constexpr int kHeader = 20;
constexpr int kRow = 20;
constexpr int kColumnWidth = 150;

class TableOnDisplay : public ZpTest::WindowOnDisplay {
protected:
    void SetUp() override
    {
        WindowOnDisplay::SetUp();
        table = CtrlTableView::Create();
        table->Setup(1, TRect<int>(0, 0, 400, 300), &Root(), nullptr);
        for (int c = 0; c < 3; ++c) {
            VObjectRef<CtrlTableColumn> column =
                table->AddColumn(SString(("Title " + std::to_string(c)).c_str()), kColumnWidth, 40, -1);
            for (int r = 0; r < 50; ++r)
                column->AddTextCell(SString(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str()));
        }
        table->SetWheelStepToRowHeight();
        table->GetPanel()->SetEventHandler(CtrlEvent::eAction, [this](const CtrlEvent&) { ++actions; });
    }
    void TearDown() override
    {
        table.Reset();
        WindowOnDisplay::TearDown();
    }

    std::vector<int> Rows() const
    {
        std::vector<int> rows;
        table->GetPanel()->GetRowSelection().GetRows(rows);
        return rows;
    }

    static int RowY(int row) { return kHeader + row * kRow + kRow / 2; }

    VObjectRef<CtrlTableView> table;
    int actions = 0;
};

} // namespace

TEST_F(TableOnDisplay, ClicksSelectRowsWithCtrlTogglingAndShiftExtending)
{
    ASSERT_TRUE(ShowFocused());
    ASSERT_TRUE(At(20, RowY(3), {"click", "1"}));
    ASSERT_TRUE(PumpUntil([&] { return actions >= 2; }));
    Pump();
    EXPECT_EQ(Rows(), std::vector<int>({3}));
    EXPECT_EQ(actions, 2) << "the press selects the row, the release selects it again";

    ASSERT_TRUE(At(20, RowY(5), {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}));
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 2; }));
    EXPECT_EQ(Rows(), std::vector<int>({3, 5}));

    ASSERT_TRUE(At(20, RowY(7), {"keydown", "shift", "click", "1", "keyup", "shift"}));
    ASSERT_TRUE(PumpUntil([&] { return Rows().size() == 5; }));
    EXPECT_EQ(Rows(), std::vector<int>({3, 4, 5, 6, 7}));
}

TEST_F(TableOnDisplay, DraggingAHeaderEdgeWidensItsColumnAndMovesTheLaterOnes)
{
    ASSERT_TRUE(ShowFocused());
    const int edge = kColumnWidth - 3;
    ASSERT_TRUE(At(edge, 10, {"mousedown", "1"}));
    ASSERT_TRUE(At(edge + 20, 10));
    ASSERT_TRUE(At(edge + 40, 10, {"mouseup", "1"}));
    ASSERT_TRUE(PumpUntil(
        [&] { return Root().GetMouseCapture() == nullptr && table->GetColumn(0)->GetWidth() != kColumnWidth; }));
    Pump();
    EXPECT_EQ(table->GetColumn(0)->GetWidth(), kColumnWidth + 40);
    EXPECT_EQ(table->GetHeader()->GetHeaderCellAt(1)->GetX(), kColumnWidth + 40);
    EXPECT_EQ(table->GetColumn(1)->GetX(), kColumnWidth + 40);
    EXPECT_EQ(table->GetColumn(2)->GetX(), 2 * kColumnWidth + 40);
}

TEST_F(TableOnDisplay, TheWheelScrollsTheRowsAndShiftScrollsHeaderAndColumnsSideways)
{
    ASSERT_TRUE(ShowFocused());
    Ctrl* grid = table->GetPanel();
    Ctrl* header = table->GetHeader();
    ASSERT_TRUE(At(100, 150, {"click", "5"}));
    ASSERT_TRUE(PumpUntil([&] { return grid->GetY() < 0; }));
    EXPECT_EQ(header->GetY(), 0) << "the header stays";
    EXPECT_EQ(grid->GetX(), 0);

    // Elsewhere over the rows: a synchronous move to where the pointer already is waits for a
    // motion that never comes.
    ASSERT_TRUE(At(120, 160, {"keydown", "shift", "click", "5", "keyup", "shift"}));
    ASSERT_TRUE(PumpUntil([&] { return grid->GetX() < 0; }));
    Pump();
    EXPECT_EQ(header->GetX(), grid->GetX()) << "header cells and columns moved together";
}
