#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of a table's rows: dividers, selections and alternate row colours.
// Stands in for the standard control until it is built: its attribute table, class record and construction.
class CtrlTableViewPanelStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlTableViewPanelStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kOptDrawColDividers = 32,
        kOptDrawRowDividers = 33,
        kColColSelection = 34,
        kColRowSelection = 35,
        kColSecRowSelection = 36,
        kColColDivider = 37,
        kColRowDivider = 38,
        kColSelectedRowDivider = 39,
        kOptColourAlternate = 40,
        kRealRowDividerThickness = 41,
        kRealColDividerThickness = 42,
    };

    explicit CtrlTableViewPanelStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
