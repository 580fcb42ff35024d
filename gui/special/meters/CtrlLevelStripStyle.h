#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of level strips: the inset, the level colours and the marks.
// Stands in for the specialised control until it is built: its attribute table, class record and construction.
class CtrlLevelStripStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlLevelStripStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kIntInnerInset = 32,
        kColPeak = 33,
        kColClip = 34,
        kColMinDB = 35,
        kColMidDB = 36,
        kColMaxDB = 37,
        kOptDrawInsetMarkings = 38,
    };

    explicit CtrlLevelStripStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
