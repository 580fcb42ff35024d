#pragma once

#include "foundation/text/VString.h"

namespace VCtrl {

class CtrlValueBox;

// How a value box turns its number into text and typed text back into a number.
class ICtrlValueBoxConvertor {
public:
    virtual ~ICtrlValueBoxConvertor() = default;
    virtual VFoundation::VString ValueToText(CtrlValueBox* box, float min, float max, float value) = 0;
    virtual float TextToValue(CtrlValueBox* box, const VFoundation::VString& text, float min, float max) = 0;
};

// General notation with digits + 1 significant digits (2 for the shared one: 12.345 shows as
// "12.3"); typed text is read as ParseClampedValue reads it.
class CtrlValueBoxFloatConvertor : public ICtrlValueBoxConvertor {
public:
    explicit CtrlValueBoxFloatConvertor(int digits) : m_digits(digits) {}
    // The one every value box starts with: two digits.
    static CtrlValueBoxFloatConvertor& Shared();

    VFoundation::VString ValueToText(CtrlValueBox* box, float min, float max, float value) override;
    float TextToValue(CtrlValueBox* box, const VFoundation::VString& text, float min, float max) override;

private:
    int m_digits;
};

// Whole numbers, rounded half away from zero when shown; typed text is read as the float
// convertor reads it.
class CtrlValueBoxIntConvertor : public ICtrlValueBoxConvertor {
public:
    static CtrlValueBoxIntConvertor& Shared();

    VFoundation::VString ValueToText(CtrlValueBox* box, float min, float max, float value) override;
    float TextToValue(CtrlValueBox* box, const VFoundation::VString& text, float min, float max) override;
};

// Typed text read as ReadTypedNumber reads it (a decimal comma as the point, 0 when it does not
// start with a number, an overflow as its infinity), clamped to min..max.
float ParseClampedValue(const VFoundation::SString& text, float min, float max);
// Half away from zero; NaN gives 0 and values beyond int its nearest end.
int RoundHalfAwayFromZero(float value);
// A whole number typed into any field: read as ParseClampedValue reads it, clamped to min..max,
// rounded half away from zero, as an int row shows it.
int ReadTypedInt(const VFoundation::SString& text, int min, int max);

} // namespace VCtrl
