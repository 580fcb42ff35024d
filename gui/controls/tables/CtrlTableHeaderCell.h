#pragma once

#include <utility>

#include "gui/controls/tables/CtrlCell.h"

namespace VCtrl {

// One cell of a table header.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlTableHeaderCell : public CtrlCell {
    V_DECLARE_CLASS(CtrlTableHeaderCell)

    explicit CtrlTableHeaderCell(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlCell(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
