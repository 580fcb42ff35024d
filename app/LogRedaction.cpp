#include "app/LogRedaction.h"

#include <array>
#include <cctype>
#include <utility>

namespace {

constexpr std::string_view kRedacted = "[redacted]";

// Compared without regard to letter case, so "ACCESS_TOKEN" and "accesstoken" count too.
constexpr std::array<std::string_view, 14> kSecretMembers = {
    "access_token", "accessToken",   "refresh_token", "refreshToken", "id_token", "idToken", "code_verifier",
    "codeVerifier", "client_secret", "clientSecret",  "password",     "code",     "state",   "nonce",
};

constexpr size_t kNone = std::string_view::npos;

bool IsBase64UrlChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '_';
}

// Characters that may continue an identifier: a member name must not be the tail of a longer
// name ("error_code", "statecode").
bool IsNameChar(char c) { return IsBase64UrlChar(c) || c == '.'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix)
{
    return at <= text.size() && EqualsNoCase(text.substr(at, prefix.size()), prefix);
}

size_t SkipSpaces(std::string_view text, size_t at)
{
    while (at < text.size() && IsSpace(text[at]))
        ++at;
    return at;
}

bool IsSecretName(std::string_view name)
{
    for (std::string_view secret : kSecretMembers)
        if (EqualsNoCase(name, secret))
            return true;
    return false;
}

// The secret member whose name starts at `at`, or an empty view.
std::string_view SecretMemberAt(std::string_view text, size_t at)
{
    for (std::string_view name : kSecretMembers) {
        if (!StartsWithNoCase(text, at, name))
            continue;
        const size_t end = at + name.size();
        if (end < text.size() && IsNameChar(text[end]))
            continue;
        return text.substr(at, name.size());
    }
    return {};
}

// True when a URL escape ("%26", "%3F") ends just before `at`: the name after it starts a new
// parameter of an encoded query.
bool FollowsUrlEscape(std::string_view text, size_t at)
{
    return at >= 3 && text[at - 3] == '%' && std::isxdigit(static_cast<unsigned char>(text[at - 2])) &&
           std::isxdigit(static_cast<unsigned char>(text[at - 1]));
}

// End of a quoted string whose opening quote is at `open` (the index after the closing quote),
// or npos when it does not close.
size_t QuotedStringEnd(std::string_view text, size_t open)
{
    const char quote = text[open];
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return kNone;
}

// End of a form or query value (also an unquoted "key: value" value) starting at `at`; an
// encoded '&' ("%26") ends it too.
size_t FormValueEnd(std::string_view text, size_t at)
{
    while (at < text.size()) {
        const char c = text[at];
        if (c == '&' || c == '"' || c == '\'' || c == '#' || c == ',' || c == ';' || c == '<' || c == '>' ||
            std::isspace(static_cast<unsigned char>(c)) || StartsWithNoCase(text, at, "%26"))
            break;
        ++at;
    }
    return at;
}

// Length of a JWT-shaped token starting at `at` (0 when there is none): base64url segments
// joined by two dots or more, the first beginning with "eyJ" (an encoded '{"').
size_t JwtLengthAt(std::string_view text, size_t at)
{
    if (text.compare(at, 3, "eyJ") != 0 || (at > 0 && IsBase64UrlChar(text[at - 1])))
        return 0;
    size_t end = at;
    int dots = 0;
    while (end < text.size() && (IsBase64UrlChar(text[end]) || text[end] == '.')) {
        if (text[end] == '.')
            ++dots;
        ++end;
    }
    return dots >= 2 ? end - at : 0;
}

// The contents of an HTML attribute inside the tag text, as [begin, end) offsets into the tag;
// {npos, npos} when the tag has no such attribute.
std::pair<size_t, size_t> AttributeValue(std::string_view tag, std::string_view attribute)
{
    for (size_t at = 1; at + attribute.size() < tag.size(); ++at) {
        if (!IsSpace(tag[at - 1]) || !StartsWithNoCase(tag, at, attribute))
            continue;
        size_t value = SkipSpaces(tag, at + attribute.size());
        if (value >= tag.size() || tag[value] != '=')
            continue;
        value = SkipSpaces(tag, value + 1);
        if (value < tag.size() && (tag[value] == '"' || tag[value] == '\'')) {
            const size_t close = tag.find(tag[value], value + 1);
            return {value + 1, close == kNone ? tag.size() : close};
        }
        size_t end = value;
        while (end < tag.size() && !IsSpace(tag[end]) && tag[end] != '>' && tag[end] != '/')
            ++end;
        return {value, end};
    }
    return {kNone, kNone};
}

class Redactor {
public:
    explicit Redactor(std::string_view text) : m_text(text) { m_out.reserve(text.size()); }

    std::string Run()
    {
        while (m_at < m_text.size()) {
            if (!RedactJwt() && !RedactBearer() && !RedactSecretInput() && !RedactMember())
                m_out += m_text[m_at++];
        }
        return std::move(m_out);
    }

private:
    bool RedactJwt()
    {
        const size_t length = JwtLengthAt(m_text, m_at);
        if (length == 0)
            return false;
        m_out += kRedacted;
        m_at += length;
        return true;
    }

    bool RedactBearer()
    {
        constexpr std::string_view bearer = "bearer";
        if (m_at + bearer.size() >= m_text.size() || !StartsWithNoCase(m_text, m_at, bearer) ||
            (m_at > 0 && IsNameChar(m_text[m_at - 1])))
            return false;
        size_t value = m_at + bearer.size();
        if (m_text[value] != ' ' && m_text[value] != '\t')
            return false;
        while (value < m_text.size() && (m_text[value] == ' ' || m_text[value] == '\t'))
            ++value;
        const size_t end = FormValueEnd(m_text, value);
        if (end == value)
            return false;
        CopyThenRedact(value, end);
        return true;
    }

    // <input ... name="state" value="..."> in a form page, the attributes in any order.
    bool RedactSecretInput()
    {
        if (m_text[m_at] != '<' || !StartsWithNoCase(m_text, m_at + 1, "input") ||
            (m_at + 6 < m_text.size() && !IsSpace(m_text[m_at + 6])))
            return false;
        const size_t close = m_text.find('>', m_at);
        const size_t end = close == kNone ? m_text.size() : close + 1;
        const std::string_view tag = m_text.substr(m_at, end - m_at);
        const auto [nameBegin, nameEnd] = AttributeValue(tag, "name");
        if (nameBegin == kNone || !IsSecretName(tag.substr(nameBegin, nameEnd - nameBegin)))
            return false;
        const auto [valueBegin, valueEnd] = AttributeValue(tag, "value");
        if (valueBegin == kNone || valueBegin == valueEnd)
            return false;
        CopyThenRedact(m_at + valueBegin, m_at + valueEnd);
        m_out.append(m_text.substr(m_at, end - m_at));
        m_at = end;
        return true;
    }

    // "name": "value" (double or single quotes, also with escaped quotes, JSON inside a JSON
    // string), name=value, name%3Dvalue or name: value, where name is a secret member.
    bool RedactMember()
    {
        const std::string_view quote = QuoteAt(m_at);
        const size_t nameStart = m_at + quote.size();
        if (quote.empty() && m_at > 0 && IsNameChar(m_text[m_at - 1]) && !FollowsUrlEscape(m_text, m_at))
            return false;
        const std::string_view name = SecretMemberAt(m_text, nameStart);
        if (name.empty())
            return false;
        const size_t afterName = nameStart + name.size();
        return quote.empty() ? RedactUnquotedValue(afterName) : RedactQuotedValue(quote, afterName);
    }

    bool RedactQuotedValue(std::string_view quote, size_t afterName)
    {
        if (m_text.compare(afterName, quote.size(), quote) != 0)
            return false;
        const size_t colon = SkipSpaces(m_text, afterName + quote.size());
        if (colon >= m_text.size() || m_text[colon] != ':')
            return false;
        const size_t value = SkipSpaces(m_text, colon + 1);
        const std::string_view valueQuote = QuoteAt(value);
        if (valueQuote.empty())
            return false; // numbers, null and objects carry no token
        RedactString(valueQuote, value);
        return true;
    }

    bool RedactUnquotedValue(size_t afterName)
    {
        size_t value = kNone;
        if (afterName < m_text.size() && m_text[afterName] == '=')
            value = afterName + 1;
        else if (StartsWithNoCase(m_text, afterName, "%3D"))
            value = afterName + 3;
        else if (const size_t colon = SkipSpaces(m_text, afterName); colon < m_text.size() && m_text[colon] == ':') {
            value = SkipSpaces(m_text, colon + 1);
            if (const std::string_view valueQuote = QuoteAt(value); !valueQuote.empty()) {
                RedactString(valueQuote, value);
                return true;
            }
            if (FormValueEnd(m_text, value) == value)
                return false;
        }
        if (value == kNone)
            return false;
        CopyThenRedact(value, FormValueEnd(m_text, value));
        return true;
    }

    // The string whose opening quote is at `open`: its quotes stay, its contents go.
    void RedactString(std::string_view quote, size_t open)
    {
        const size_t contents = open + quote.size();
        const size_t close = quote.size() == 1 ? QuotedStringEnd(m_text, open) : m_text.find(quote, contents);
        m_out.append(m_text.substr(m_at, contents - m_at));
        m_out += kRedacted;
        m_out += quote;
        if (close == kNone)
            m_at = m_text.size();
        else
            m_at = quote.size() == 1 ? close : close + quote.size();
    }

    // Copies up to `from`, writes the mark in place of [from, to) and goes on after it.
    void CopyThenRedact(size_t from, size_t to)
    {
        m_out.append(m_text.substr(m_at, from - m_at));
        m_out += kRedacted;
        m_at = to;
    }

    // The quote that opens a string or member name at `at`: backslash and quote inside JSON held
    // in a JSON string, a plain double or single quote, or none.
    std::string_view QuoteAt(size_t at) const
    {
        if (at >= m_text.size())
            return {};
        if (m_text.compare(at, 2, "\\\"") == 0)
            return m_text.substr(at, 2);
        if (m_text[at] == '"' || m_text[at] == '\'')
            return m_text.substr(at, 1);
        return {};
    }

    std::string_view m_text;
    std::string m_out;
    size_t m_at = 0;
};

} // namespace

std::string RedactSecrets(std::string_view text) { return Redactor(text).Run(); }
