/*
 * Declares the level strip's style from one attribute list, which the class declaration and the
 * source file both expand, so that constants, skin names, types and defaults cannot drift apart.
 * Each row names its constant without the leading k: IntInnerInset becomes kIntInnerInset.
 */
#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The attributes of CtrlLevelStripStyle, numbered on from its parent's (StyleAttributeDeclaration.h).
#define ZP_CTRL_LEVEL_STRIP_STYLE_ATTRIBUTES(X)                                                                        \
    X(IntInnerInset, "intInnerInset", Int, 2)                                                                          \
    X(ColPeak, "colPeak", Colour, StandardColourValue(&VColour::Green))                                                \
    X(ColClip, "colClip", Colour, StandardColourValue(&VColour::Red))                                                  \
    X(ColMinDB, "colMinDB", Colour, StandardColourValue(&VColour::Green))                                              \
    X(ColMidDB, "colMidDB", Colour, StandardColourValue(&VColour::Yellow))                                             \
    X(ColMaxDB, "colMaxDB", Colour, StandardColourValue(&VColour::Red))                                                \
    X(OptDrawInsetMarkings, "optDrawInsetMarkings", Bool, true)

// The style of level strips: the inset, the level colours and the marks.
class CtrlLevelStripStyle : public CtrlStyle {
    // Constants are numbered in list order, so a row inserted in the middle shifts the ones after
    // it. Adding rows at the end leaves the existing numbers alone.
    V_DECLARE_CLASS(CtrlLevelStripStyle)
    V_DECLARE_STYLE_ATTRIBUTES(CtrlStyle, ZP_CTRL_LEVEL_STRIP_STYLE_ATTRIBUTES)

    explicit CtrlLevelStripStyle(VClass* cls = nullptr) : CtrlStyle(ThisClassOr(cls)) {}
};

} // namespace VCtrl
