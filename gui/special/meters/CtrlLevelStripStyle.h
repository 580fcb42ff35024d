#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of level strips: the level colours and marks.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlLevelStripStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlLevelStripStyle)

    explicit CtrlLevelStripStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
