#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// The scrolled area of a scroll container.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlScrollView : public CtrlPanel {
    V_DECLARE_CLASS(CtrlScrollView)

    explicit CtrlScrollView(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
