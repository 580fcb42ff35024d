#pragma once

#include <utility>

#include "gui/controls/text/CtrlTextBox.h"

namespace VCtrl {

// A text box for search terms.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlSearchBox : public CtrlTextBox {
    V_DECLARE_CLASS(CtrlSearchBox)

    explicit CtrlSearchBox(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlTextBox(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
