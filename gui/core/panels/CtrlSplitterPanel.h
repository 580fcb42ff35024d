#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// Two panes with a divider the user can drag.
class CtrlSplitterPanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlSplitterPanel)

    explicit CtrlSplitterPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
