#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#define V_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

namespace VFoundation {

// Byte string holding UTF-8 text. Lengths and positions count bytes; case mapping and
// whitespace tests are ASCII-only. Number conversions ignore the user's locale.
class SString {
public:
    SString() = default;
    explicit SString(unsigned capacity);
    SString(const char* text);
    SString(const char* text, unsigned maxLength);
    SString(const SString& other) = default;
    SString(const std::string& text) : m_text(text) {}
    SString(SString&& other) noexcept : m_text(std::move(other.m_text)) { other.m_text.clear(); }
    SString(std::string&& text) noexcept : m_text(std::move(text)) { text.clear(); }
    virtual ~SString() = default;

    SString& operator=(const SString& other) = default;
    SString& operator=(SString&& other) noexcept;
    SString& operator=(const char* text);
    SString& operator=(char c);
    SString& operator=(double value);
    SString& operator=(float value);
    SString& operator=(int value);
    SString& Assign(const char* text, unsigned maxLength);

    // Comparisons: bytes as unsigned values; a null C string counts as the empty text.
    virtual bool operator==(const SString& other) const;
    virtual bool operator==(const char* other) const;
    virtual bool operator!=(const SString& other) const;
    virtual bool operator!=(const char* other) const;
    virtual bool operator<(const SString& other) const;
    virtual bool operator<(const char* other) const;
    virtual bool operator>(const SString& other) const;
    virtual bool operator>(const char* other) const;
    virtual bool operator<=(const SString& other) const;
    virtual bool operator<=(const char* other) const;
    virtual bool operator>=(const SString& other) const;
    virtual bool operator>=(const char* other) const;

    // --- Plain access ---
    unsigned Length() const { return static_cast<unsigned>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    const char* c_str() const { return m_text.c_str(); }
    std::string& Str() { return m_text; }
    const std::string& Str() const { return m_text; }
    void Clear() { m_text.clear(); }
    void Reserve(unsigned capacity) { m_text.reserve(capacity); }

    // --- Pieces ---
    char CharAt(unsigned index) const;
    SString Left(unsigned n) const;
    void Left(unsigned n, SString& out) const;
    SString Right(unsigned n) const;
    void Right(unsigned n, SString& out) const;
    // Throws std::out_of_range when start is beyond the end.
    SString Mid(unsigned start, unsigned count) const;
    SString& Truncate(unsigned n);

    // --- Search (-1 when nothing is found) ---
    int FindChar(char c, unsigned start = 0, bool forward = true) const;
    int ReverseFindChar(char c) const;
    int Find(const SString& needle, unsigned start = 0) const;
    int Find(const char* needle, unsigned start = 0) const;
    int FindNoCase(const SString& needle, unsigned start = 0) const;
    // StartsWith's flag.
    static constexpr bool kIgnoreCase = true;
    static constexpr bool kMatchCase = false;
    bool StartsWith(const char* prefix, bool ignoreCase = false) const;
    bool StartsWith(const SString& prefix, bool ignoreCase = false) const;
    bool EndsWith(const char* suffix) const;
    bool EqualsNoCase(const char* other) const;

    // --- Prefixes and suffixes ---
    SString WithoutPrefix(const char* prefix) const;
    SString WithoutPrefix(const SString& prefix) const;
    SString& RemovePrefix(const SString& prefix);
    SString WithoutSuffix(const char* suffix) const;

    // --- Modification ---
    SString& operator+=(const char* text);
    SString& operator+=(const SString& text);
    SString& operator+=(char c);
    SString& operator+=(int value);
    SString operator+(const SString& text) const;
    SString operator+(const char* text) const;
    SString& ReplaceChar(char from, char to);
    SString WithCharReplaced(char from, char to) const;
    SString& MakeUpper();
    SString& MakeLower();
    // Trim modes; any other mode empties the text.
    static constexpr int kTrimLeading = 0;
    static constexpr int kTrimTrailing = 1;
    static constexpr int kTrimBothEnds = 2;
    static constexpr int kTrimEveryWhitespace = 3;
    SString& Trim(int mode = kTrimBothEnds);
    SString Trimmed(int mode = kTrimBothEnds) const;
    bool IsBlank() const;

    // --- Numbers from text ---
    // The leading number of the text; throw std::invalid_argument / std::out_of_range.
    double ToDouble() const;
    int ToInt(bool rounded = false) const;
    // The same without throwing, for text that comes from outside: false on failure.
    bool TryToDouble(double& out) const;
    bool TryToInt(int& out, bool rounded = false) const;
    bool TryToInt64(int64_t& out) const;

    // --- Paths and extensions ---
    // '/' is the only separator: a backslash is a byte of a name like any other ("AC\DC" is one
    // folder), so a path is never cut, joined or rewritten at one. A name written on another
    // system goes through NormalizePathSeparators first.
    SString GetExtension() const;
    void GetExtension(SString& out) const;
    bool HasExtension(const char* ext, bool ignoreCase = false) const;
    SString& RemoveExtension();
    SString WithoutExtension() const;
    SString& AppendExtension(const char* ext);
    SString& AppendExtension(const SString& ext);
    SString WithExtension(const char* ext) const;
    SString WithExtension(const SString& ext) const;
    SString& RemoveLastPathComponent();
    SString& AppendPathComponent(const char* component);
    SString& AppendPathComponent(const SString& component);
    SString WithPathComponent(const char* component) const;
    SString WithPathComponent(const SString& component) const;
    SString GetFileName() const;
    SString AfterLast(char c) const;
    SString GetDirectory() const;

    // --- Formatting (at most 4096 bytes, printf conventions, C locale numbers) ---
    SString& Format(const char* fmt, ...) V_PRINTF_FORMAT(2, 3);
    SString& FormatV(const char* fmt, va_list args);

private:
    std::string m_text;
};

SString operator+(const char* text, const SString& string);

// --- Formatting into new strings (numbers always in the C locale) ---
SString FormatString(const char* fmt, ...) V_PRINTF_FORMAT(1, 2);
SString FormatStringV(const char* fmt, va_list args);
SString FormatShortString(const char* fmt, ...) V_PRINTF_FORMAT(1, 2);
SString FormatByteSize(uint64_t bytes);
// vsnprintf under the C locale (for callers that format into their own buffers).
int FormatIntoBuffer(char* buffer, size_t size, const char* fmt, va_list args);

// --- C-string utilities ---
char* StrDup(const char* text);
int StrCaseCompare(const char* a, const char* b);
bool StrAppend(char* dst, const char* src, size_t n);
void StrCopy(char* dst, const char* src, size_t n);
bool StrPrintf(char* buffer, size_t size, const char* fmt, ...) V_PRINTF_FORMAT(3, 4);
void AppendPathComponent(char* buffer, unsigned capacity, const char* component);

// --- Application identifier (reverse-domain name, set once at start-up) ---
bool SetApplicationIdentifier(const SString& identifier);
SString* ApplicationIdentifier();
void ClearApplicationIdentifier();

} // namespace VFoundation

template <>
struct std::hash<VFoundation::SString> {
    size_t operator()(const VFoundation::SString& s) const noexcept { return std::hash<std::string>()(s.Str()); }
};
