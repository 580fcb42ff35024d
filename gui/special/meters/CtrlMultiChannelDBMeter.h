#pragma once

#include <utility>

#include "gui/core/Ctrl.h"

namespace VCtrl {

// A dB meter with one strip per channel.
// Stands in for the specialised control until it is built: its class record, construction and default style.
class CtrlMultiChannelDBMeter : public Ctrl {
    V_DECLARE_CLASS(CtrlMultiChannelDBMeter)

    explicit CtrlMultiChannelDBMeter(VObjectRef<CtrlStyle> style = nullptr, VClass* cls = nullptr)
        : Ctrl(std::move(style), ThisClassOr(cls))
    {}

    // The class's default style: the scale band, the level colours and a small font.
    static VObjectRef<CtrlStyle> MakeDefaultStyle();
};

} // namespace VCtrl
