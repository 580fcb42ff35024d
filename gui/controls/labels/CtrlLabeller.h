#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A container that captions each of its children with its display name.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlLabeller : public Ctrl {
    V_DECLARE_CLASS(CtrlLabeller)

    explicit CtrlLabeller(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
