#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A text cell of a table row; the base of every cell.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlCell : public CtrlPanel {
    V_DECLARE_CLASS(CtrlCell)

    explicit CtrlCell(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
