#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// The developer panel that shows the styles of a window.
// Stands in for the developer panel until it is built: its class record and construction only.
class CtrlStyleInspector : public CtrlPanel {
    V_DECLARE_CLASS(CtrlStyleInspector)

    explicit CtrlStyleInspector(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
