#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A panel that places its children by their anchor rules.
class CtrlAnchorPanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlAnchorPanel)

    explicit CtrlAnchorPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
