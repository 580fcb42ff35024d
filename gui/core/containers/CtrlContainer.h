#pragma once

#include <utility>

#include "gui/core/panels/CtrlPanel.h"

namespace VCtrl {

// The base of every container that places its children itself.
class CtrlContainer : public CtrlPanel {
    V_DECLARE_CLASS(CtrlContainer)

    explicit CtrlContainer(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlPanel(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
