#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A panel that scrolls its content with scroll bars.
// Stands in for the standard control until it is built: its class record, construction and default style.
class CtrlScrollContainer : public CtrlPanel {
    V_DECLARE_CLASS(CtrlScrollContainer)

    explicit CtrlScrollContainer(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}

    // The class's default style (also, as a separate object, the table view's): no shadow.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
