#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// The grip in a window corner that resizes the window.
class CtrlWindowSizer : public Ctrl {
    V_DECLARE_CLASS(CtrlWindowSizer)

    explicit CtrlWindowSizer(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
