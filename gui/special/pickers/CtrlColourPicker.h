#pragma once

#include <utility>

#include "gui/core/panels/CtrlAnchorPanel.h"

namespace VCtrl {

// A colour picker that can be dragged onto colour targets.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlColourPicker : public CtrlAnchorPanel {
    V_DECLARE_CLASS(CtrlColourPicker)

    explicit CtrlColourPicker(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlAnchorPanel(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
