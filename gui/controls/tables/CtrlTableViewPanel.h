#pragma once

#include <utility>

#include "gui/core/containers/CtrlAutoStackBox.h"

namespace VCtrl {

// The rows of a table view with their selection.
// Stands in for the standard control until it is built: its class record, construction and default style.
class CtrlTableViewPanel : public CtrlAutoStackBox {
    V_DECLARE_CLASS(CtrlTableViewPanel)

    explicit CtrlTableViewPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlAutoStackBox(std::move(style), cls ? cls : GetStaticClass())
    {}

    // The class's default style: column dividers, highlighted selections, faint alternate rows.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
