#pragma once

#include <ctime>

#include "foundation/core/VObject.h"
#include "foundation/text/SString.h"

namespace VFoundation {

// A point in calendar time, formatted in the local time zone with English names.
class VDate : public VObject {
    V_DECLARE_CLASS(VDate)

    // The current time.
    explicit VDate(VClass* cls = nullptr);
    // t, or 0 when t is negative.
    explicit VDate(time_t t, VClass* cls = nullptr);
    VDate(const VDate& other);
    VDate& operator=(const VDate& other);

    time_t GetTime() const { return m_time; }
    // strftime-style pattern; an empty pattern gives the empty text.
    SString Format(const SString& pattern) const;
    static SString FormatNow(const SString& pattern);

private:
    time_t m_time = 0;
};

} // namespace VFoundation
