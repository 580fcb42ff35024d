/*
 * Stores a time_t and turns it into text on request. Format breaks the time down in the local zone
 * and lets the standard time_put facet expand the pattern; FormatNow does the same for a VDate
 * built at that moment. Negative times passed in are stored as 0.
 */
#include "foundation/values/VDate.h"

#include <locale>
#include <sstream>

namespace VFoundation {

V_IMPLEMENT_CREATABLE_CLASS(VDate, VObject)

VDate::VDate(VClass* cls) : VObject(ThisClassOr(cls)), m_time(::time(nullptr)) {}

VDate::VDate(time_t t, VClass* cls) : VObject(ThisClassOr(cls)), m_time(t < 0 ? 0 : t) {}

VDate::VDate(const VDate& other) : VObject(other.GetClass()), m_time(other.m_time) {}

VDate& VDate::operator=(const VDate& other)
{
    m_time = other.m_time;
    return *this;
}

SString VDate::Format(const SString& pattern) const
{
    if (pattern.IsEmpty())
        return SString();
    std::tm local{};
    if (!localtime_r(&m_time, &local)) // thread-safe form: the result is ours
        return SString();
    std::ostringstream stream;
    // English names whatever the user's language.
    stream.imbue(std::locale::classic());
    const std::time_put<char>& facet = std::use_facet<std::time_put<char>>(stream.getloc());
    // Both pointers handed to put must come from this one string.
    const std::string& p = pattern.Str();
    facet.put(std::ostreambuf_iterator<char>(stream), stream, ' ', &local, p.data(), p.data() + p.size());
    return SString(stream.str());
}

SString VDate::FormatNow(const SString& pattern) { return VDate().Format(pattern); }

} // namespace VFoundation
