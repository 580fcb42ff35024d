#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// A panel that shows one of its pages at a time.
class CtrlTabPanel : public CtrlPanel {
    V_DECLARE_CLASS(CtrlTabPanel)

    explicit CtrlTabPanel(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
