#pragma once

#include <utility>

#include "gui/core/containers/CtrlAutoStackBox.h"

namespace VCtrl {

// The header row of a table view.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlTableHeader : public CtrlAutoStackBox {
    V_DECLARE_CLASS(CtrlTableHeader)

    explicit CtrlTableHeader(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlAutoStackBox(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
