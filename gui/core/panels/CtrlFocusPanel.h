#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A panel shown as a popup that reports clicks outside its children.
class CtrlFocusPanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlFocusPanel)

    explicit CtrlFocusPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
