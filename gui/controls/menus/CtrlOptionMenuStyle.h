#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of option menus: submenu-arrow and divider colours.
// Stands in for the standard control until it is built: its attribute table, class record and construction.
class CtrlOptionMenuStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlOptionMenuStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kColSubMenuArrow = 32,
        kColDivider = 33,
    };

    explicit CtrlOptionMenuStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
