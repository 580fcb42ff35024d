#pragma once

// Lenient number readers for attribute texts from skins and styles: they never throw, never
// overflow and read what they can from the start of the text.

#include <cstdint>

namespace VCtrl {

// The leading decimal integer (optional blanks, optional sign, digits); 0 when there is none.
// Values beyond the int range saturate.
int ReadLeadingInt(const char* text);

// The leading hexadecimal number, an optional "0x" or "0X" first; 0 when there is none.
// Values beyond 32 bits saturate to 0xFFFFFFFF.
uint32_t ReadLeadingHex32(const char* text);

// The leading decimal number as a float in the classic locale; 0 when there is none, and
// 0 for a text that reads as "not a number".
float ReadLeadingFloat(const char* text);

// The leading decimal number of what the user typed into a number field, in the classic locale:
// these fields take no thousands separators, so a decimal comma reads as the point ("1,5" is
// one and a half under every locale). A number beyond every double ("1e400") reads as the
// infinity it overflows toward, as "inf" does; 0 when there is none and for "not a number".
double ReadTypedNumber(const char* text);

} // namespace VCtrl
