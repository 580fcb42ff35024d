#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// The developer panel that edits a style.
// Stands in for the developer panel until it is built: its class record and construction only.
class CtrlStyleEditor : public CtrlPanel {
    V_DECLARE_CLASS(CtrlStyleEditor)

    explicit CtrlStyleEditor(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), ThisClassOr(cls))
    {}
};

} // namespace VCtrl
