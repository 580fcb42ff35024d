#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// The developer panel that edits the attributes of a style.
// Stands in for the developer panel until it is built: its class record and construction only.
class CtrlAttributeInspector : public CtrlPanel {
    V_DECLARE_CLASS(CtrlAttributeInspector)

    explicit CtrlAttributeInspector(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
