#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of a panel painted with a linear gradient: start and end in percent of the panel's size.
// Panels use it by name; no control class has it as its default.
class GradientPanelStyle : public CtrlStyle {
    V_DECLARE_CLASS(GradientPanelStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kPntStart = 32,
        kPntEnd = 33,
    };

    explicit GradientPanelStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
