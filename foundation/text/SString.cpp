/*
 * Implements a byte string on top of std::string, together with formatting helpers, C-string
 * helpers and one process-wide identifier. Methods that change the text return the object itself,
 * and most of their const counterparts copy the string and call them. Numbers are read and printed
 * in the C locale: parsing passes that locale to the strto functions, while formatting switches
 * the thread to it inside FormatIntoBuffer. Case folding by the class itself touches ASCII letters
 * only, so lengths and positions survive it.
 */
#include "foundation/text/SString.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <stdexcept>
#include <strings.h>

namespace VFoundation {

namespace {

// Both sizes include the terminator, so results are cut at 4096 and 24 characters.
// FormatWithBuffer always declares the larger array, which means no size passed to it may exceed
// kFormatBuffer.
constexpr size_t kFormatBuffer = 4097;
constexpr size_t kShortBuffer = 25;

// The set is fixed instead of asking isspace, whose answer depends on the locale.
bool IsSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Bytes outside a-z pass through unchanged, which keeps multi-byte UTF-8 sequences whole.
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// GTK programs run under the user's locale; numbers in files and logs must not change with it.
locale_t ClassicLocale()
{
    // Created once, on first use, and never freed, because threads may be using it at any time
    // until the process ends.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Switches the calling thread to the C locale for the length of a scope.
class ScopedClassicLocale {
public:
    // uselocale affects the calling thread alone, unlike setlocale, and returns the locale to
    // restore.
    ScopedClassicLocale() : m_previous(uselocale(ClassicLocale())) {}
    ~ScopedClassicLocale() { uselocale(m_previous); }

private:
    locale_t m_previous;
};

// Compares bytes as unsigned values; on a common prefix the shorter is smaller.
int CompareBytes(const char* a, size_t lenA, const char* b, size_t lenB)
{
    // "ab" against "abc" agrees on the 2 common bytes, so the lengths decide and the result is -1.
    // Zero bytes inside a text are compared like others.
    size_t common = lenA < lenB ? lenA : lenB;
    int r = common ? std::memcmp(a, b, common) : 0;
    if (r != 0)
        return r;
    return lenA < lenB ? -1 : (lenA > lenB ? 1 : 0);
}

// `bufferSize` limits the result to one character less than its value; a null format gives empty
// text.
SString FormatWithBuffer(size_t bufferSize, const char* fmt, va_list args)
{
    if (!fmt)
        return SString();
    char buffer[kFormatBuffer];
    FormatIntoBuffer(buffer, bufferSize, fmt, args);
    return SString(buffer);
}

// The leading floating-point number of text, as strtod reads it in the C locale.
bool ParseDouble(const char* text, double& out, bool& outOfRange)
{
    outOfRange = false;
    char* end = nullptr;
    errno = 0;
    double value = strtod_l(text, &end, ClassicLocale());
    // Nothing was read. Trailing text is no error: "12.5 MHz" gives 12.5.
    if (end == text)
        return false;
    // strtod may also report ERANGE for tiny numbers that it can still represent. Only overflow to
    // infinity and underflow to zero are refused. `out` stays untouched on failure, and
    // `outOfRange` tells this case from text without a number.
    if (errno == ERANGE && (value == HUGE_VAL || value == -HUGE_VAL || value == 0.0)) {
        outOfRange = true;
        return false;
    }
    out = value;
    return true;
}

bool ParseInt(const char* text, bool rounded, int& out, bool& outOfRange)
{
    outOfRange = false;
    // With rounding, "2.5" gives 3 and "-2.5" gives -3. Without it, strtoll stops at the point and
    // "2.9" gives 2.
    if (rounded) {
        double value = 0.0;
        if (!ParseDouble(text, value, outOfRange))
            return false;
        double r = std::round(value); // halves away from zero
        // Written as a negated range test so that NaN, for which every comparison is false, is
        // refused too. Casting it or an out-of-range value to int would be undefined.
        if (!(r >= static_cast<double>(INT_MIN) && r <= static_cast<double>(INT_MAX))) {
            outOfRange = true;
            return false;
        }
        out = static_cast<int>(r);
        return true;
    }
    char* end = nullptr;
    errno = 0;
    long long value = strtoll_l(text, &end, 10, ClassicLocale());
    if (end == text)
        return false;
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        outOfRange = true;
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Owns the string it points to. It changes only by atomic exchange, so each string is deleted by
// exactly one caller.
std::atomic<SString*> g_applicationIdentifier{nullptr};

} // namespace

// ---------------------------------------------------------------------------------------------
// Construction and assignment

SString::SString(unsigned capacity)
{
    // Only reserves room; the text stays empty.
    if (capacity)
        m_text.reserve(capacity);
}

SString::SString(const char* text) : m_text(text ? text : "") {}

SString::SString(const char* text, unsigned maxLength) { Assign(text, maxLength); }

SString& SString::operator=(SString&& other) noexcept
{
    if (this != &other) {
        m_text = std::move(other.m_text);
        // A moved-from std::string holds unspecified text, so it is cleared to make the source
        // reliably empty. The test for self-assignment keeps this from wiping the object's own
        // text.
        other.m_text.clear();
    }
    return *this;
}

SString& SString::operator=(const char* text)
{
    if (text)
        m_text = text;
    else
        m_text.clear();
    return *this;
}

SString& SString::operator=(char c)
{
    m_text.assign(1, c);
    return *this;
}

SString& SString::operator=(double value)
{
    char buffer[64];
    // Eight significant digits: 1234567890.0 becomes "1.2345679e+09", and 0.1f, widened to double,
    // still becomes "0.1". StrPrintf keeps the decimal separator a point in every locale.
    StrPrintf(buffer, sizeof(buffer), "%.8g", value);
    m_text = buffer;
    return *this;
}

SString& SString::operator=(float value) { return *this = static_cast<double>(value); }

SString& SString::operator=(int value)
{
    m_text = std::to_string(value);
    return *this;
}

// Copies at most `maxLength` bytes and stops earlier at a terminator, so `text` needs no
// terminator within that length. It must not point into this string, whose text is cleared first.
SString& SString::Assign(const char* text, unsigned maxLength)
{
    m_text.clear();
    if (!text)
        return *this;
    // Room only for what is copied: a generous maximum must not reserve gigabytes.
    m_text.assign(text, strnlen(text, maxLength));
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Comparison

bool SString::operator==(const SString& other) const { return m_text == other.m_text; }

// A null pointer compares as empty text here and in the ordering operators below.
bool SString::operator==(const char* other) const { return m_text.compare(other ? other : "") == 0; }

bool SString::operator!=(const SString& other) const { return !(*this == other); }

bool SString::operator!=(const char* other) const { return !(*this == other); }

bool SString::operator<(const SString& other) const
{
    return CompareBytes(m_text.data(), m_text.size(), other.m_text.data(), other.m_text.size()) < 0;
}

bool SString::operator<(const char* other) const
{
    // Nothing sorts before the empty text, so the answer is false for every string.
    if (!other)
        return false;
    return CompareBytes(m_text.data(), m_text.size(), other, std::strlen(other)) < 0;
}

bool SString::operator>(const SString& other) const { return other < *this; }

bool SString::operator>(const char* other) const
{
    if (!other)
        return !m_text.empty();
    return CompareBytes(m_text.data(), m_text.size(), other, std::strlen(other)) > 0;
}

// The remaining comparisons are negations of < and >, so a change to the byte order in
// CompareBytes reaches all of them.
bool SString::operator<=(const SString& other) const { return !(*this > other); }

bool SString::operator<=(const char* other) const { return !(*this > other); }

bool SString::operator>=(const SString& other) const { return !(*this < other); }

bool SString::operator>=(const char* other) const { return !(*this < other); }

// ---------------------------------------------------------------------------------------------
// Pieces

char SString::CharAt(unsigned index) const { return index < m_text.size() ? m_text[index] : 0; }

// An `n` beyond the end returns the whole text.
SString SString::Left(unsigned n) const { return SString(m_text.substr(0, n)); }

void SString::Left(unsigned n, SString& out) const { out.m_text = m_text.substr(0, n); }

SString SString::Right(unsigned n) const
{
    SString out;
    Right(n, out);
    return out;
}

void SString::Right(unsigned n, SString& out) const
{
    // Clamped so that the subtraction below can't wrap: 10 from "abc" gives 3 and the whole text.
    size_t count = n < m_text.size() ? n : m_text.size();
    out.m_text = m_text.substr(m_text.size() - count);
}

SString SString::Mid(unsigned start, unsigned count) const
{
    // A start equal to the length gives empty text, and a count reaching past the end is
    // shortened.
    return SString(m_text.substr(start, count)); // throws std::out_of_range past the end
}

SString& SString::Truncate(unsigned n)
{
    // resize would pad a shorter text with zero bytes, hence the test.
    if (m_text.size() > n)
        m_text.resize(n);
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Search

int SString::FindChar(char c, unsigned start, bool forward) const
{
    size_t length = m_text.size();
    if (length == 0)
        return -1;
    if (forward) {
        for (size_t i = start; i < length; ++i) {
            if (m_text[i] == c)
                return static_cast<int>(i);
        }
        return -1;
    }
    // Backward search begins at `start`, or at the last byte when `start` lies beyond it. In
    // "a/b/c", a search for '/' from 2 finds 1 backward and 3 forward.
    size_t i = start < length ? start : length - 1;
    for (;; --i) {
        if (m_text[i] == c)
            return static_cast<int>(i);
        // The index is unsigned, so the loop must end at 0 before the decrement would wrap it
        // around.
        if (i == 0)
            return -1;
    }
}

int SString::ReverseFindChar(char c) const
{
    size_t pos = m_text.rfind(c);
    return pos == std::string::npos ? -1 : static_cast<int>(pos);
}

int SString::Find(const SString& needle, unsigned start) const
{
    size_t n = needle.m_text.size();
    size_t length = m_text.size();
    // An empty needle is never found, unlike with std::string::find, which would return the start.
    if (n == 0 || n > length || start > length)
        return -1;
    for (size_t i = start; i + n <= length; ++i) {
        if (std::memcmp(m_text.data() + i, needle.m_text.data(), n) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

int SString::Find(const char* needle, unsigned start) const
{
    if (!needle)
        return -1;
    return Find(SString(needle), start);
}

// Searches folded copies. Folding keeps the length, so the position also holds in the original
// text.
int SString::FindNoCase(const SString& needle, unsigned start) const
{
    SString upperText(*this);
    SString upperNeedle(needle);
    upperText.MakeUpper();
    upperNeedle.MakeUpper();
    return upperText.Find(upperNeedle, start);
}

bool SString::StartsWith(const char* prefix, bool ignoreCase) const
{
    if (!prefix)
        return true; // a null text counts as the empty text
    size_t n = std::strlen(prefix);
    // Must come before memcmp, which would otherwise read past the end of a shorter text.
    if (n > m_text.size())
        return false;
    if (!ignoreCase)
        return std::memcmp(m_text.data(), prefix, n) == 0;
    for (size_t i = 0; i < n; ++i) {
        if (ToUpperAscii(m_text[i]) != ToUpperAscii(prefix[i]))
            return false;
    }
    return true;
}

bool SString::StartsWith(const SString& prefix, bool ignoreCase) const
{
    if (prefix.m_text.size() > m_text.size())
        return false;
    if (!ignoreCase)
        return m_text.compare(0, prefix.m_text.size(), prefix.m_text) == 0;
    for (size_t i = 0; i < prefix.m_text.size(); ++i) {
        if (ToUpperAscii(m_text[i]) != ToUpperAscii(prefix.m_text[i]))
            return false;
    }
    return true;
}

bool SString::EndsWith(const char* suffix) const
{
    // Null is no suffix, although it counts as a prefix in StartsWith. WithoutSuffix depends on
    // this, because it measures the suffix only after a match.
    if (!suffix)
        return false;
    size_t n = std::strlen(suffix);
    return n <= m_text.size() && m_text.compare(m_text.size() - n, n, suffix) == 0;
}

bool SString::EqualsNoCase(const char* other) const
{
    // Null equals only the empty text.
    if (!other)
        return m_text.empty();
    size_t n = std::strlen(other);
    if (n != m_text.size())
        return false;
    for (size_t i = 0; i < n; ++i) {
        if (ToUpperAscii(m_text[i]) != ToUpperAscii(other[i]))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Prefixes and suffixes

SString SString::WithoutPrefix(const char* prefix) const
{
    // The null test is needed here because StartsWith(nullptr) is true and strlen would then
    // receive the null pointer.
    if (prefix && StartsWith(prefix))
        return SString(m_text.substr(std::strlen(prefix)));
    return *this;
}

SString SString::WithoutPrefix(const SString& prefix) const
{
    if (StartsWith(prefix))
        return SString(m_text.substr(prefix.m_text.size()));
    return *this;
}

SString& SString::RemovePrefix(const SString& prefix)
{
    if (StartsWith(prefix))
        m_text.erase(0, prefix.m_text.size());
    return *this;
}

SString SString::WithoutSuffix(const char* suffix) const
{
    // EndsWith has already ensured that the suffix is no longer than the text, so the subtraction
    // can't wrap.
    if (EndsWith(suffix))
        return SString(m_text.substr(0, m_text.size() - std::strlen(suffix)));
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Modification

SString& SString::operator+=(const char* text)
{
    if (text)
        m_text += text;
    return *this;
}

SString& SString::operator+=(const SString& text)
{
    m_text += text.m_text;
    return *this;
}

SString& SString::operator+=(char c)
{
    m_text += c;
    return *this;
}

// Appends the number in decimal: adding 65 to "a" gives "a65", whereas adding the char 'A' gives
// "aA".
SString& SString::operator+=(int value)
{
    m_text += std::to_string(value);
    return *this;
}

SString SString::operator+(const SString& text) const
{
    // Reserves the full length up front, so the two appends need no further growth.
    SString out(static_cast<unsigned>(m_text.size() + text.m_text.size()));
    out.m_text += m_text;
    out.m_text += text.m_text;
    return out;
}

SString SString::operator+(const char* text) const
{
    if (!text)
        return *this;
    return *this + SString(text);
}

SString operator+(const char* text, const SString& string)
{
    if (!text)
        return string;
    return SString(text) + string;
}

SString& SString::ReplaceChar(char from, char to)
{
    for (char& c : m_text) {
        if (c == from)
            c = to;
    }
    return *this;
}

SString SString::WithCharReplaced(char from, char to) const
{
    SString copy(*this);
    return copy.ReplaceChar(from, to);
}

SString& SString::MakeUpper()
{
    for (char& c : m_text)
        c = ToUpperAscii(c);
    return *this;
}

SString& SString::MakeLower()
{
    for (char& c : m_text)
        c = ToLowerAscii(c);
    return *this;
}

// Both bounds are computed for every mode. For " a b ", `first` is 1 and `last` is 4: leading
// gives "a b ", trailing " a b", both ends "a b", and every whitespace "ab".
SString& SString::Trim(int mode)
{
    std::string result;
    size_t length = m_text.size();
    auto space = [this](size_t i) { return IsSpace(static_cast<unsigned char>(m_text[i])); };
    size_t first = 0;
    while (first < length && space(first))
        ++first;
    size_t last = length; // one past the last non-space byte
    while (last > 0 && space(last - 1))
        --last;
    switch (mode) {
    case kTrimLeading: result = m_text.substr(first); break;
    case kTrimTrailing: result = m_text.substr(0, last); break;
    case kTrimBothEnds:
        // For blank text `first` is the length and `last` is 0. Without the test the subtraction
        // would wrap, and the result is rightly left empty.
        if (first < last)
            result = m_text.substr(first, last - first);
        break;
    case kTrimEveryWhitespace:
        for (size_t i = 0; i < length; ++i) {
            if (!space(i))
                result += m_text[i];
        }
        break;
    default: break;
    }
    m_text = std::move(result);
    return *this;
}

SString SString::Trimmed(int mode) const
{
    SString copy(*this);
    return copy.Trim(mode);
}

// The empty text counts as blank.
bool SString::IsBlank() const
{
    for (char c : m_text) {
        if (!IsSpace(static_cast<unsigned char>(c)))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Numbers

double SString::ToDouble() const
{
    double value = 0.0;
    bool outOfRange = false;
    // Text without a leading number throws invalid_argument, and a number that doesn't fit throws
    // out_of_range. The Try variants return false for both and leave `out` as it was.
    if (!ParseDouble(m_text.c_str(), value, outOfRange)) {
        if (outOfRange)
            throw std::out_of_range("SString::ToDouble");
        throw std::invalid_argument("SString::ToDouble");
    }
    return value;
}

int SString::ToInt(bool rounded) const
{
    int value = 0;
    bool outOfRange = false;
    if (!ParseInt(m_text.c_str(), rounded, value, outOfRange)) {
        if (outOfRange)
            throw std::out_of_range("SString::ToInt");
        throw std::invalid_argument("SString::ToInt");
    }
    return value;
}

bool SString::TryToDouble(double& out) const
{
    bool outOfRange = false;
    return ParseDouble(m_text.c_str(), out, outOfRange);
}

bool SString::TryToInt(int& out, bool rounded) const
{
    bool outOfRange = false;
    return ParseInt(m_text.c_str(), rounded, out, outOfRange);
}

bool SString::TryToInt64(int64_t& out) const
{
    const char* text = m_text.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = strtoll_l(text, &end, 10, ClassicLocale());
    // As in the other parsers, text after the digits is ignored: "12abc" gives 12.
    if (end == text || errno == ERANGE)
        return false;
    out = value;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Paths and extensions

SString SString::GetExtension() const
{
    SString out;
    GetExtension(out);
    return out;
}

void SString::GetExtension(SString& out) const
{
    size_t dot = m_text.rfind('.');
    // "a.tar.gz" gives "gz". Text without a dot and text ending in one both give an empty
    // extension.
    out.m_text = dot == std::string::npos ? std::string() : m_text.substr(dot + 1);
}

// `ext` is given without its dot. A final dot alone is no extension, so an empty `ext` never
// matches.
bool SString::HasExtension(const char* ext, bool ignoreCase) const
{
    if (!ext)
        return false;
    size_t dot = m_text.rfind('.');
    if (dot == std::string::npos || dot + 1 == m_text.size())
        return false;
    size_t slash = m_text.rfind('/');
    // The last dot belongs to a folder name: "/a.b/c" has its dot at 2 and its last slash at 4, so
    // the file has no extension.
    if (slash != std::string::npos && slash > dot)
        return false;
    const char* tail = m_text.c_str() + dot + 1;
    return (ignoreCase ? strcasecmp(tail, ext) : std::strcmp(tail, ext)) == 0;
}

SString& SString::RemoveExtension()
{
    size_t dot = m_text.rfind('.');
    // A dot at position 0 marks a hidden file such as ".profile", and removing from there would
    // leave nothing. Otherwise only the last extension goes: "a.tar.gz" becomes "a.tar".
    if (dot == std::string::npos || dot == 0)
        return *this;
    size_t slash = m_text.rfind('/');
    if (slash != std::string::npos && slash > dot)
        return *this;
    m_text.resize(dot);
    return *this;
}

SString SString::WithoutExtension() const
{
    SString copy(*this);
    return copy.RemoveExtension();
}

SString& SString::AppendExtension(const char* ext)
{
    if (!ext)
        return *this;
    // Accepts the extension with or without its dot: "gz" and ".gz" append the same text.
    if (ext[0] != '.')
        m_text += '.';
    m_text += ext;
    return *this;
}

SString& SString::AppendExtension(const SString& ext) { return AppendExtension(ext.c_str()); }

SString SString::WithExtension(const char* ext) const
{
    SString copy(*this);
    return copy.AppendExtension(ext);
}

SString SString::WithExtension(const SString& ext) const { return WithExtension(ext.c_str()); }

SString& SString::RemoveLastPathComponent()
{
    // Cuts at the last slash, which goes too: "/a/b" becomes "/a", and "/a" becomes empty. Text
    // without a slash is left alone.
    const size_t sep = m_text.rfind('/');
    if (sep != std::string::npos)
        m_text.resize(sep);
    return *this;
}

SString& SString::AppendPathComponent(const char* component)
{
    if (!component)
        return *this;
    const bool textEndsWithSeparator = !m_text.empty() && m_text.back() == '/';
    const bool componentStartsWithSeparator = component[0] == '/';
    // Adds a slash only where neither side brings one: "a" with "b", "a/" with "b" and "a" with
    // "/b" all give "a/b". Empty text gets none, which keeps a relative component relative.
    if (!m_text.empty() && !textEndsWithSeparator && !componentStartsWithSeparator)
        m_text += '/';
    m_text += component;
    return *this;
}

SString& SString::AppendPathComponent(const SString& component) { return AppendPathComponent(component.c_str()); }

SString SString::WithPathComponent(const char* component) const
{
    SString copy(*this);
    return copy.AppendPathComponent(component);
}

SString SString::WithPathComponent(const SString& component) const { return WithPathComponent(component.c_str()); }

// Text without a slash is returned whole, and a path ending in a slash gives an empty name.
SString SString::GetFileName() const { return AfterLast('/'); }

SString SString::AfterLast(char c) const
{
    size_t pos = m_text.rfind(c);
    return pos == std::string::npos ? *this : SString(m_text.substr(pos + 1));
}

SString SString::GetDirectory() const
{
    const size_t sep = m_text.rfind('/');
    // A name without a folder and an entry directly under the root both give empty text. Past this
    // test `sep` is at least 1, which the look at the byte before it requires.
    if (sep == std::string::npos || sep == 0)
        return SString();
    // Keeps the slash after a colon: "c:/x" gives "c:/", whereas "/a/b" gives "/a".
    if (m_text[sep - 1] == ':')
        return SString(m_text.substr(0, sep + 1));
    return SString(m_text.substr(0, sep));
}

// ---------------------------------------------------------------------------------------------
// Formatting

SString& SString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
    return *this;
}

// The result is complete before it replaces the text, so an argument may point into this very
// string, as in s.Format("%s!", s.c_str()).
SString& SString::FormatV(const char* fmt, va_list args)
{
    *this = FormatWithBuffer(kFormatBuffer, fmt, args);
    return *this;
}

// Returns the length the whole text would have had, or a negative number on error. With a size of
// 25 and 30 characters to print, 24 are stored and 30 is returned.
int FormatIntoBuffer(char* buffer, size_t size, const char* fmt, va_list args)
{
    if (!buffer || size == 0)
        return 0;
    if (!fmt) {
        buffer[0] = 0;
        return 0;
    }
    // Restores the thread's locale when the function returns.
    ScopedClassicLocale classic;
    int written = std::vsnprintf(buffer, size, fmt, args);
    buffer[size - 1] = 0;
    return written;
}

SString FormatString(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SString result = FormatWithBuffer(kFormatBuffer, fmt, args);
    va_end(args);
    return result;
}

SString FormatStringV(const char* fmt, va_list args) { return FormatWithBuffer(kFormatBuffer, fmt, args); }

SString FormatShortString(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    SString result = FormatWithBuffer(kShortBuffer, fmt, args);
    va_end(args);
    return result;
}

// Shows fewer decimals as the number grows: 1536 gives "1.50KB", 51200 gives "50.0KB" and 512000
// gives "500KB". Each limit belongs to the smaller step, so 1024 still prints as "1024B".
SString FormatByteSize(uint64_t bytes)
{
    constexpr uint64_t KB = 1024, MB = 1048576, GB = 1073741824;
    const double n = static_cast<double>(bytes);
    if (bytes <= KB)
        return FormatShortString("%dB", static_cast<int>(bytes));
    if (bytes <= 10 * KB)
        return FormatShortString("%.2fKB", n / KB);
    if (bytes <= 100 * KB)
        return FormatShortString("%.1fKB", n / KB);
    if (bytes <= MB)
        return FormatShortString("%.0fKB", n / KB);
    if (bytes <= 10 * MB)
        return FormatShortString("%.2fMB", n / MB);
    if (bytes <= 100 * MB)
        return FormatShortString("%.1fMB", n / MB);
    if (bytes <= GB)
        return FormatShortString("%.0fMB", n / MB);
    return FormatShortString("%.2fGB", n / GB);
}

// ---------------------------------------------------------------------------------------------
// C-string utilities

char* StrDup(const char* text)
{
    if (!text)
        return nullptr;
    // Includes the terminator. The copy comes from new[], so the caller must free it with
    // delete[].
    size_t n = std::strlen(text) + 1;
    char* copy = new char[n];
    std::memcpy(copy, text, n);
    return copy;
}

// Neither pointer may be null.
int StrCaseCompare(const char* a, const char* b) { return strcasecmp(a, b); }

// `n` limits the bytes taken from `src`, not the size of `dst`, which needs room for its present
// text, up to `n` more bytes and a terminator.
bool StrAppend(char* dst, const char* src, size_t n)
{
    std::strncat(dst, src, n);
    return true;
}

// Fills the rest of the `n` bytes with zeros when `src` is shorter. With `n` or more bytes in
// `src` no terminator is written, so the caller must see to it.
void StrCopy(char* dst, const char* src, size_t n) { std::strncpy(dst, src, n); }

bool StrPrintf(char* buffer, size_t size, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatIntoBuffer(buffer, size, fmt, args);
    va_end(args);
    return true;
}

// `capacity` is the size of the whole buffer with its terminator. Joining "ab" and "cd" needs 5
// characters, so a capacity of 5 keeps "ab/c".
void AppendPathComponent(char* buffer, unsigned capacity, const char* component)
{
    if (!buffer || !component || capacity == 0)
        return;
    SString joined(buffer);
    joined.AppendPathComponent(component);
    size_t n = joined.Length();
    if (n > capacity - 1)
        n = capacity - 1;
    std::memcpy(buffer, joined.c_str(), n);
    buffer[n] = 0;
}

// ---------------------------------------------------------------------------------------------
// Application identifier

bool SetApplicationIdentifier(const SString& identifier)
{
    // The first caller wins: the exchange succeeds only while the pointer is null, and a later
    // caller deletes its own copy and gets false. The copy is finished before it is published, so
    // readers never see half a string.
    SString* copy = new SString(identifier);
    SString* expected = nullptr;
    if (g_applicationIdentifier.compare_exchange_strong(expected, copy, std::memory_order_acq_rel))
        return true;
    delete copy;
    return false;
}

// Null until an identifier is set. The pointer is only borrowed and dies with
// ClearApplicationIdentifier, so it must not be used beyond that.
SString* ApplicationIdentifier() { return g_applicationIdentifier.load(std::memory_order_acquire); }

// Takes the pointer out before deleting it, so two concurrent calls can't delete the same string.
// Afterwards an identifier can be set again.
void ClearApplicationIdentifier() { delete g_applicationIdentifier.exchange(nullptr, std::memory_order_acq_rel); }

} // namespace VFoundation
