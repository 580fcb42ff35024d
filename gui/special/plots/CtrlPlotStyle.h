#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of plots: the curve's width and colour, the inset and the cursor line.
// Stands in for the specialised control until it is built: its attribute table, class record and construction.
class CtrlPlotStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlPlotStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kRealLineWidth = 32,
        kColLine = 33,
        kIntInset = 34,
        kOptShowXCursorPos = 35,
    };

    explicit CtrlPlotStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
