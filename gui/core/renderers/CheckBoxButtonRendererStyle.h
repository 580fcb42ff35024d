#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of CheckBoxButtonRenderer: how far the tick keeps from the box's edge, its line
// width and its colour.
class CheckBoxButtonRendererStyle : public CtrlStyle {
    V_DECLARE_CLASS(CheckBoxButtonRendererStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kRealTickInset = 32,
        kRealTickLineWidth = 33,
        kColTick = 34,
    };

    explicit CheckBoxButtonRendererStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
