#pragma once

namespace VCtrl {

// How a table's columns (clicks on cells) and header (clicks on header cells, column widths)
// change its grid.
class ICtrlTableViewInternalDelegate {
public:
    virtual ~ICtrlTableViewInternalDelegate() = default;
    virtual bool IsRowSelected(int row) = 0;
    virtual void ToggleRowSelection(int row) = 0;
    virtual void ExtendRowSelection(int row) = 0;
    virtual void SelectRow(int row) = 0;
    virtual void ClearRowSelection() = 0;
    virtual bool IsColumnSelected(int column) = 0;
    virtual void ToggleColumnSelection(int column) = 0;
    virtual void ExtendColumnSelection(int column) = 0;
    virtual void SelectColumn(int column) = 0;
    virtual void ClearColumnSelection() = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
};

} // namespace VCtrl
