#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of IconButtonRenderer: the icons of the off and on states and how far the icon sits
// from the button's centre.
class IconButtonRendererStyle : public CtrlStyle {
    V_DECLARE_CLASS(IconButtonRendererStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kImgIconUp = 32,
        kImgIconDown = 33,
        kIntIconOffsetX = 34,
        kIntIconOffsetY = 35,
    };

    explicit IconButtonRendererStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
