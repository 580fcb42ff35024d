#pragma once

#include "foundation/core/VObject.h"

namespace VCtrl {

class CtrlTableColumn;

// Sorts a table's rows for its header. Orders: 0 none, 1 and 2 the two directions (which is
// which is the delegate's own convention; the header draws 1 pointing up and 2 pointing down,
// and a click flips between them).
class ITableSortDelegate {
public:
    virtual ~ITableSortDelegate() = default;
    // The order the column's indicator should show.
    virtual int GetColumnSortOrder(VFoundation::VObjectRef<CtrlTableColumn> column) = 0;
    virtual void SortByColumn(int order, VFoundation::VObjectRef<CtrlTableColumn> column) = 0;
};

} // namespace VCtrl
