#pragma once

#include <utility>

#include "gui/controls/tables/CtrlCell.h"

namespace VCtrl {

// A cell that hosts one control filling it.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlCellHost : public CtrlCell {
    V_DECLARE_CLASS(CtrlCellHost)

    explicit CtrlCellHost(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlCell(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
