#pragma once

#include <utility>

#include "gui/controls/buttons/CtrlButton.h"

namespace VCtrl {

// A small triangle button that shows or hides a section.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlDisclosureButton : public CtrlButton {
    V_DECLARE_CLASS(CtrlDisclosureButton)

    explicit CtrlDisclosureButton(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlButton(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
