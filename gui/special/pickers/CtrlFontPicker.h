#pragma once

#include <utility>

#include "gui/core/panels/CtrlAnchorPanel.h"

namespace VCtrl {

// A font picker.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlFontPicker : public CtrlAnchorPanel {
    V_DECLARE_CLASS(CtrlFontPicker)

    explicit CtrlFontPicker(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlAnchorPanel(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
