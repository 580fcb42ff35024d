#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// Shows one image, stretched or centred.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlImageView : public Ctrl {
    V_DECLARE_CLASS(CtrlImageView)

    explicit CtrlImageView(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
