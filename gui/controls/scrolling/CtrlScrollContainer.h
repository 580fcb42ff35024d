#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A panel that scrolls its content with scroll bars.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlScrollContainer : public CtrlPanel {
    V_DECLARE_CLASS(CtrlScrollContainer)

    explicit CtrlScrollContainer(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
