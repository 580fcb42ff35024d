#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of IconButtonRendererStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_ICON_BUTTON_RENDERER_STYLE_ATTRIBUTES(X)                                                                    \
    X(ImgIconUp, "imgIconUp", Image, nullptr)                                                                          \
    X(ImgIconDown, "imgIconDown", Image, nullptr)                                                                      \
    X(IntIconOffsetX, "intIconOffsetX", Int, 0)                                                                        \
    X(IntIconOffsetY, "intIconOffsetY", Int, 0)

// The style of IconButtonRenderer: the icons of the off and on states and how far the icon sits
// from the button's centre.
class IconButtonRendererStyle : public CtrlStyle {
    V_DECLARE_CLASS(IconButtonRendererStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_ICON_BUTTON_RENDERER_STYLE_ATTRIBUTES)

    explicit IconButtonRendererStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
