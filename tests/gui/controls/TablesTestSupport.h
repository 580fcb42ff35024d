#pragma once

// Pieces of the table tests: a grid with columns of text cells and its header in a window root,
// wired as a table view wires them, and a cursor source that remembers the cursor shown.

#include <array>
#include <string>
#include <vector>

#include "gui/controls/tables/CtrlCell.h"
#include "gui/controls/tables/CtrlTableColumn.h"
#include "gui/controls/tables/CtrlTableHeader.h"
#include "gui/controls/tables/CtrlTableHeaderCell.h"
#include "gui/controls/tables/CtrlTableViewPanel.h"
#include "gui/core/StandardCursors.h"
#include "tests/gui/controls/ControlsTestSupport.h"

namespace TablesTest {

// Hands out one distinct placeholder per standard cursor id and remembers the id last shown.
class CursorRecorder : public VCtrl::IStandardCursorSource {
public:
    CursorRecorder() { VCtrl::SetStandardCursorSource(this); }
    ~CursorRecorder() override { VCtrl::SetStandardCursorSource(nullptr); }
    VCtrl::VMouseCursor* GetStandardCursor(unsigned id) override
    {
        return id < m_slots.size() ? reinterpret_cast<VCtrl::VMouseCursor*>(&m_slots[id]) : nullptr;
    }
    bool SetCurrent(VCtrl::VMouseCursor* cursor) override
    {
        shown = static_cast<int>(reinterpret_cast<char*>(cursor) - m_slots.data());
        return true;
    }
    int shown = -1;

private:
    std::array<char, 16> m_slots{};
};

// A header at (0, 0) and a grid below it at (0, 20) in a root, laid out side by side as a table
// view lays them out, with columns of the given widths and rows of text cells "r<row>c<column>".
struct Table {
    Table(std::vector<int> widths, int rows, VCtrl::TSize<int> rootSize = VCtrl::TSize<int>(400, 300))
    {
        using namespace VCtrl;
        root = VObjectRef<ControlsTest::CountingRoot>(new ControlsTest::CountingRoot());
        root->SetBounds(0, 0, rootSize.w, rootSize.h);
        header = CtrlTableHeader::Create();
        header->Setup(2, TRect<int>(0, 0, 0, CtrlTableHeader::kHeaderHeight), root, nullptr);
        header->SetLayout(0, 0, 0, 0, 0, CtrlContainer::kHorizontal);
        grid = CtrlTableViewPanel::Create();
        grid->Setup(3, TRect<int>(0, CtrlTableHeader::kHeaderHeight, 0, 0), root, nullptr);
        grid->SetLayout(0, 0, 0, 0, 0, CtrlContainer::kHorizontal);
        header->SetTableDelegate(grid);
        for (size_t c = 0; c < widths.size(); ++c) {
            VObjectRef<CtrlTableColumn> column = CtrlTableColumn::Create();
            column->SetBounds(0, 0, widths[c], 0);
            column->SetParent(grid);
            column->SetTitle(("Title " + std::to_string(c)).c_str());
            for (int r = 0; r < rows; ++r)
                column->AddTextCell(("r" + std::to_string(r) + "c" + std::to_string(c)).c_str());
            header->AddHeaderCell(column);
        }
    }

    // The centre of a row's cell in the first column, in root coordinates.
    VCtrl::TPoint<int> RowPoint(int row) const
    {
        return VCtrl::TPoint<int>(10, CtrlTableHeaderHeight() + row * 20 + 10);
    }
    static int CtrlTableHeaderHeight() { return VCtrl::CtrlTableHeader::kHeaderHeight; }

    std::vector<int> Rows() const
    {
        std::vector<int> rows;
        grid->GetRowSelection().GetRows(rows);
        return rows;
    }

    VCtrl::VObjectRef<ControlsTest::CountingRoot> root;
    VCtrl::VObjectRef<VCtrl::CtrlTableHeader> header;
    VCtrl::VObjectRef<VCtrl::CtrlTableViewPanel> grid;
};

} // namespace TablesTest
