#pragma once

#include "gui/core/styles/CtrlStyle.h"

namespace VCtrl {

// The style of multi-channel meters: the scale band, the channel layout and the level colours.
// Stands in for the specialised control until it is built: its attribute table, class record and construction.
class CtrlMultiChannelDBMeterStyle : public CtrlStyle {
    V_DECLARE_CLASS(CtrlMultiChannelDBMeterStyle)

    // The class's own attributes, after the 32 base attributes.
    enum eOwnAttribute : unsigned {
        kIntMarkingSize = 32,
        kIntClipDimension = 33,
        kIntChannelSpacing = 34,
        kColChannelBack = 35,
        kColPeak = 36,
        kColClip = 37,
        kColClipArea = 38,
        kColMinDB = 39,
        kColMidDB = 40,
        kColMaxDB = 41,
        kColMarkingText = 42,
        kColMarkingLines = 43,
        kOptHideMarkingText = 44,
    };

    explicit CtrlMultiChannelDBMeterStyle(VClass* cls = nullptr) : CtrlStyle(cls ? cls : GetStaticClass()) {}

    // Answers its own attributes and passes every other index to CtrlStyle's table.
    const char* GetAttributeInfo(unsigned index, int* type, CtrlStyleAttribute* defaultValue) const override;
    void GetAttributeRange(int& first, int& end) const override;
};

} // namespace VCtrl
