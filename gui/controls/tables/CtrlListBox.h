#pragma once

#include <utility>

#include "gui/controls/scrolling/CtrlScrollContainer.h"

namespace VCtrl {

// A scrolling list of text rows.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlListBox : public CtrlScrollContainer {
    V_DECLARE_CLASS(CtrlListBox)

    explicit CtrlListBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlScrollContainer(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
