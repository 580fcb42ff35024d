#pragma once

#include <utility>

#include "gui/core/containers/CtrlAutoSizeBox.h"

namespace VCtrl {

// One column of a table view.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlTableColumn : public CtrlAutoSizeBox {
    V_DECLARE_CLASS(CtrlTableColumn)

    explicit CtrlTableColumn(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlAutoSizeBox(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
