#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of the modulation-ring knob and slider: handle, track and modulation colours.
// Stands in for the specialised control until it is built: its attribute table, class record and construction.
class CtrlQuellanStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlQuellanStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kColHandleBorder = 32,
        kColHandleFill = 33,
        kColModTrackFill = 34,
        kColDepth = 35,
        kColModulationPos = 36,
        kColModulationIndication = 37,
    };

    explicit CtrlQuellanStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
