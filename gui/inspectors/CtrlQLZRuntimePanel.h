#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// The developer panel with the runtime classes and their instance counts.
// Stands in for the developer panel until it is built: its class record and construction only.
class CtrlQLZRuntimePanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlQLZRuntimePanel)

    explicit CtrlQLZRuntimePanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
