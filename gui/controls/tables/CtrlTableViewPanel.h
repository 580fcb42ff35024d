#pragma once

#include <utility>

#include "gui/core/containers/CtrlAutoStackBox.h"

namespace VCtrl {

// The rows of a table view with their selection.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlTableViewPanel : public CtrlAutoStackBox {
    V_DECLARE_CLASS(CtrlTableViewPanel)

    explicit CtrlTableViewPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlAutoStackBox(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
