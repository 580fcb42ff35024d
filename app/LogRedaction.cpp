#include "app/LogRedaction.h"

#include <array>
#include <cctype>

namespace {

constexpr std::string_view kRedacted = "[redacted]";

constexpr std::array<std::string_view, 7> kSecretMembers = {
    "access_token", "refresh_token", "id_token", "code_verifier", "code", "state", "nonce",
};

bool IsBase64UrlChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '_';
}

// Characters that may continue an identifier: a member name must not be the tail of a longer
// name ("error_code", "statecode").
bool IsNameChar(char c) { return IsBase64UrlChar(c) || c == '.'; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

size_t SkipSpaces(std::string_view text, size_t at)
{
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n'))
        ++at;
    return at;
}

// The secret member whose name starts at `at`, or an empty view.
std::string_view SecretMemberAt(std::string_view text, size_t at)
{
    for (std::string_view name : kSecretMembers) {
        if (at + name.size() > text.size() || !EqualsNoCase(text.substr(at, name.size()), name))
            continue;
        const size_t end = at + name.size();
        if (end < text.size() && IsNameChar(text[end]))
            continue;
        return text.substr(at, name.size());
    }
    return {};
}

// End of a JSON string whose opening quote is at `open` (the index after the closing quote),
// or npos when it does not close.
size_t JsonStringEnd(std::string_view text, size_t open)
{
    for (size_t i = open + 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1;
    }
    return std::string_view::npos;
}

// End of a form or query value starting at `at`.
size_t FormValueEnd(std::string_view text, size_t at)
{
    while (at < text.size()) {
        const char c = text[at];
        if (c == '&' || c == '"' || c == '\'' || c == '#' || c == ',' || c == ';' || c == '<' || c == '>' ||
            std::isspace(static_cast<unsigned char>(c)))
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

class Redactor {
public:
    explicit Redactor(std::string_view text) : m_text(text) { m_out.reserve(text.size()); }

    std::string Run()
    {
        while (m_at < m_text.size()) {
            if (!RedactJwt() && !RedactBearer() && !RedactMember())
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
        if (m_at + bearer.size() >= m_text.size() || !EqualsNoCase(m_text.substr(m_at, bearer.size()), bearer) ||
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
        m_out.append(m_text.substr(m_at, value - m_at));
        m_out += kRedacted;
        m_at = end;
        return true;
    }

    // "name": "value" (also with escaped quotes, JSON inside a JSON string) or name=value,
    // where name is a secret member.
    bool RedactMember()
    {
        const std::string_view quote = QuoteAt(m_at);
        const size_t nameStart = m_at + quote.size();
        if (quote.empty() && m_at > 0 && IsNameChar(m_text[m_at - 1]))
            return false;
        const std::string_view name = SecretMemberAt(m_text, nameStart);
        if (name.empty())
            return false;
        const size_t afterName = nameStart + name.size();
        return quote.empty() ? RedactFormValue(afterName) : RedactJsonValue(quote, afterName);
    }

    bool RedactJsonValue(std::string_view quote, size_t afterName)
    {
        if (m_text.compare(afterName, quote.size(), quote) != 0)
            return false;
        const size_t colon = SkipSpaces(m_text, afterName + quote.size());
        if (colon >= m_text.size() || m_text[colon] != ':')
            return false;
        const size_t value = SkipSpaces(m_text, colon + 1);
        if (m_text.compare(value, quote.size(), quote) != 0)
            return false; // numbers, null and objects carry no token
        const size_t contents = value + quote.size();
        const size_t close = quote.size() == 1 ? JsonStringEnd(m_text, value) : m_text.find(quote, contents);
        m_out.append(m_text.substr(m_at, contents - m_at));
        m_out += kRedacted;
        m_out += quote;
        if (close == std::string_view::npos)
            m_at = m_text.size();
        else
            m_at = quote.size() == 1 ? close : close + quote.size();
        return true;
    }

    bool RedactFormValue(size_t afterName)
    {
        if (afterName >= m_text.size() || m_text[afterName] != '=')
            return false;
        const size_t value = afterName + 1;
        m_out.append(m_text.substr(m_at, value - m_at));
        m_out += kRedacted;
        m_at = FormValueEnd(m_text, value);
        return true;
    }

    // The quote that opens a member name at `at`: backslash and quote inside JSON held in a JSON
    // string, a plain quote, or none.
    std::string_view QuoteAt(size_t at) const
    {
        if (m_text.compare(at, 2, "\\\"") == 0)
            return m_text.substr(at, 2);
        if (m_text[at] == '"')
            return m_text.substr(at, 1);
        return {};
    }

    std::string_view m_text;
    std::string m_out;
    size_t m_at = 0;
};

} // namespace

std::string RedactSecrets(std::string_view text) { return Redactor(text).Run(); }
