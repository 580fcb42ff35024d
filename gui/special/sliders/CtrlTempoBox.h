#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A box that shows and edits a tempo.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlTempoBox : public Ctrl {
    V_DECLARE_CLASS(CtrlTempoBox)

    explicit CtrlTempoBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: a plain style with nothing set.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
