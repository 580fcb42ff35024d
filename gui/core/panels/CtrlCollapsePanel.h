#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A panel that folds its content away under its title bar.
class CtrlCollapsePanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlCollapsePanel)

    explicit CtrlCollapsePanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
