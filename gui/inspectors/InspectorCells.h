#pragma once

#include "gui/controls/tables/CtrlCellHost.h"
#include "gui/controls/tables/CtrlTableColumn.h"

namespace VCtrl::InspectorCells {

// The cell when it is a cell host, else null.
inline CtrlCellHost* AsCellHost(const VObjectRef<CtrlCell>& cell)
{
    return cell && cell->IsKindOf(CtrlCellHost::GetStaticClass()) ? static_cast<CtrlCellHost*>(cell.Get()) : nullptr;
}

// The control hosted by the cell, null when the cell is no host or hosts nothing.
inline Ctrl* HostedControl(const VObjectRef<CtrlCell>& cell)
{
    CtrlCellHost* host = AsCellHost(cell);
    return host ? host->GetControl().Get() : nullptr;
}

// The control hosted in row of column; null without a column, a row or a hosted control.
inline Ctrl* HostedControlAt(const CtrlTableColumn* column, int row)
{
    return column && row >= 0 ? HostedControl(column->GetCell(static_cast<unsigned>(row))) : nullptr;
}

} // namespace VCtrl::InspectorCells
