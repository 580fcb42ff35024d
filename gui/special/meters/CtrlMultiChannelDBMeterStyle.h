#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of multi-channel dB meters: level colours, markings and font.
// Stands in for the specialised control until it is built: its class record and construction only.
class CtrlMultiChannelDBMeterStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlMultiChannelDBMeterStyle)

    explicit CtrlMultiChannelDBMeterStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}
};

} // namespace VCtrl
