#pragma once

#include <utility>

#include "gui/controls/scrolling/CtrlScrollContainer.h"

namespace VCtrl {

// A sortable table of rows and columns.
// Stands in for the standard control until it is built: its class record and construction only.
class CtrlTableView : public CtrlScrollContainer {
    V_DECLARE_CLASS(CtrlTableView)

    explicit CtrlTableView(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : CtrlScrollContainer(std::move(style), cls ? cls : GetStaticClass())
    {}
};

} // namespace VCtrl
