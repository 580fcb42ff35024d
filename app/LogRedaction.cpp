#include "app/LogRedaction.h"

#include <cctype>
#include <string>
#include <utility>

namespace {

constexpr std::string_view kRedacted = "[redacted]";
constexpr size_t kNone = std::string_view::npos;

// No real log line is longer; beyond it the text is left out, so a huge answer costs no more
// than a long one.
constexpr size_t kMaxRedactedBytes = 64 * 1024;

// A name longer than this is no secret member's name; it is not read further.
constexpr size_t kMaxNameLength = 64;

thread_local size_t t_steps = 0;

// Each position a pass looks at counts once: the sum shows whether the work of a call grows
// with the line or faster.
void Step() { ++t_steps; }

bool IsBase64UrlChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '-' || c == '_';
}

// Characters that may continue an identifier: a member name must not be the tail of a longer
// name ("error_code", "statecode").
bool IsNameChar(char c) { return IsBase64UrlChar(c) || c == '.'; }

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The characters of a token in an Authorization header: base64, base64url and "~".
bool IsTokenChar(char c) { return IsBase64UrlChar(c) || c == '.' || c == '~' || c == '+' || c == '/' || c == '='; }

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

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

// White space from `at` on; in URL-encoded text also "+" and "%20".
size_t SkipSpaces(std::string_view text, size_t at, bool encoded = false)
{
    while (at < text.size()) {
        Step();
        if (IsSpace(text[at]) || (encoded && text[at] == '+'))
            ++at;
        else if (encoded && text.compare(at, 3, "%20") == 0)
            at += 3;
        else
            break;
    }
    return at;
}

size_t SkipBlanks(std::string_view text, size_t at)
{
    while (at < text.size() && IsBlank(text[at])) {
        Step();
        ++at;
    }
    return at;
}

size_t LineEnd(std::string_view text, size_t at)
{
    while (at < text.size() && !IsLineBreak(text[at])) {
        Step();
        ++at;
    }
    return at;
}

// What a name that may hold a secret is, by the value it takes.
enum class NameKind {
    kOrdinary,
    kSecret,
    kPassword,      // a secret that may hold spaces: its "name: value" value runs to the end of the line
    kWorkingFolder, // "pwd": a password as often as the shell's working folder, whose path stays
    kCommonWord,    // a secret too, but also an ordinary word: not in "name: value" or "name = value" text,
                    // and in "name=value" only as a parameter of a query or form, or holding more than a word
    kHeader,        // a cookie header: its "name: value" value runs to the end of the line
    kAuthorization, // the same after the scheme, which stays
};

// "Error code: 28", "state: downloading", "Enter key: ...": these words name secrets only in
// JSON, forms, queries and HTML inputs.
constexpr std::string_view kCommonWords[] = {"code",      "state", "nonce",   "key", "pass",
                                             "signature", "sig",   "session", "auth"};
constexpr std::string_view kSecretNames[] = {"codeverifier", "pw",         "sessionid", "jsessionid", "phpsessid",
                                             "bearer",       "devicecode", "otp",       "credentials"};
constexpr std::string_view kSecretEndings[] = {"token",      "apikey",        "signature",
                                               "privatekey", "encryptionkey", "licensekey"};
constexpr std::string_view kSecretParts[] = {"secret"};
constexpr std::string_view kPasswordParts[] = {"password", "passwd", "passphrase"};
constexpr std::string_view kCookieHeaders[] = {"cookie", "setcookie"};
constexpr std::string_view kAuthorizationHeaders[] = {"authorization", "proxyauthorization"};

template <size_t N>
bool IsOneOf(std::string_view name, const std::string_view (&names)[N])
{
    for (std::string_view candidate : names)
        if (name == candidate)
            return true;
    return false;
}

bool IsSecretEnding(std::string_view name)
{
    for (std::string_view ending : kSecretEndings)
        if (EqualsNoCase(name, ending))
            return true;
    return false;
}

// `folded` is the name in lower case without "_" and "-": "access_token", "accessToken" and
// "Access-Token" read alike.
NameKind ClassifyName(std::string_view folded)
{
    if (IsOneOf(folded, kCommonWords))
        return NameKind::kCommonWord;
    if (IsOneOf(folded, kCookieHeaders))
        return NameKind::kHeader;
    if (IsOneOf(folded, kAuthorizationHeaders))
        return NameKind::kAuthorization;
    if (folded == "pwd")
        return NameKind::kWorkingFolder;
    for (std::string_view part : kPasswordParts)
        if (folded.find(part) != kNone)
            return NameKind::kPassword;
    if (IsOneOf(folded, kSecretNames))
        return NameKind::kSecret;
    for (std::string_view ending : kSecretEndings)
        if (folded.size() >= ending.size() && folded.substr(folded.size() - ending.size()) == ending)
            return NameKind::kSecret;
    for (std::string_view part : kSecretParts)
        if (folded.find(part) != kNone)
            return NameKind::kSecret;
    return NameKind::kOrdinary;
}

struct Name {
    size_t length = 0;
    NameKind kind = NameKind::kOrdinary;
};

// The identifier that starts at `at`, and what kind of name it is.
Name NameAt(std::string_view text, size_t at)
{
    char folded[kMaxNameLength];
    size_t foldedLength = 0;
    size_t end = at;
    for (; end < text.size() && IsNameChar(text[end]); ++end) {
        Step();
        if (end - at == kMaxNameLength)
            return {};
        if (text[end] != '_' && text[end] != '-')
            folded[foldedLength++] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[end])));
    }
    return {end - at, ClassifyName(std::string_view(folded, foldedLength))};
}

// True when a URL escape ("%26", "%3F") ends just before `at`: the name after it starts a new
// parameter of an encoded query.
bool FollowsUrlEscape(std::string_view text, size_t at)
{
    return at >= 3 && text[at - 3] == '%' && std::isxdigit(static_cast<unsigned char>(text[at - 2])) &&
           std::isxdigit(static_cast<unsigned char>(text[at - 1]));
}

// End of a quoted string whose opening quote `quote` is at `open` (the index after the closing
// quote), or npos when it does not close. A one-character quote is escaped by a backslash, an
// encoded one ("%22") by an encoded backslash.
size_t QuotedStringEnd(std::string_view text, size_t open, std::string_view quote)
{
    for (size_t i = open + quote.size(); i < text.size(); ++i) {
        Step();
        if (quote.size() == 1 && text[i] == '\\')
            ++i;
        else if (text.compare(i, quote.size(), quote) == 0 &&
                 (quote.size() != 3 || i < 3 || !StartsWithNoCase(text, i - 3, "%5C")))
            return i + quote.size();
    }
    return kNone;
}

// The first `c` from `at` on, or npos. HTML knows no escapes in its quoted values.
size_t FindChar(std::string_view text, char c, size_t at)
{
    for (; at < text.size(); ++at) {
        Step();
        if (text[at] == c)
            return at;
    }
    return kNone;
}

// End of a form or query value (also an unquoted "key: value" value) starting at `at`. Only the
// separators of its own level end it: an encoded '&' ("%26") ends a value of an encoded query
// (name%3Dvalue), but in a plain one it is a '&' the value holds.
size_t FormValueEnd(std::string_view text, size_t at, bool encoded = false)
{
    while (at < text.size()) {
        Step();
        const char c = text[at];
        if (c == '&' || c == '"' || c == '\'' || c == '#' || c == ',' || c == ';' || c == '<' || c == '>' ||
            std::isspace(static_cast<unsigned char>(c)) || (encoded && StartsWithNoCase(text, at, "%26")))
            break;
        ++at;
    }
    return at;
}

// A value that is more than a word: it holds a digit or punctuation, or is longer than words are.
bool LooksLikeAToken(std::string_view value)
{
    constexpr size_t kLongerThanWords = 16;
    if (value.size() >= kLongerThanWords)
        return true;
    for (const char c : value)
        if (!std::isalpha(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// Tokens whose issuers give them a prefix of their own, so that they are known wherever they
// stand: at least `minimum` characters of [A-Za-z0-9_-] follow it.
struct TokenPrefix {
    std::string_view prefix;
    size_t minimum;
};
constexpr TokenPrefix kTokenPrefixes[] = {
    {"ghp_", 20},  {"gho_", 20},  {"ghu_", 20},  {"ghs_", 20},  {"ghr_", 20},  {"github_pat_", 20}, // GitHub
    {"sk-", 20},                                                               // OpenAI, sk-proj- too
    {"xoxa-", 10}, {"xoxb-", 10}, {"xoxp-", 10}, {"xoxr-", 10}, {"xoxs-", 10}, // Slack
};

// Length of a token known by its prefix starting at `at` (0 when there is none). An AWS access
// key is "AKIA" or "ASIA" and 16 capitals or digits.
size_t PrefixedTokenLengthAt(std::string_view text, size_t at)
{
    if (at > 0 && IsBase64UrlChar(text[at - 1]))
        return 0;
    const auto runEnd = [&](size_t from, auto isTokenChar) {
        while (from < text.size() && isTokenChar(text[from])) {
            Step();
            ++from;
        }
        return from;
    };
    if (text.compare(at, 4, "AKIA") == 0 || text.compare(at, 4, "ASIA") == 0) {
        const size_t end = runEnd(at + 4, [](char c) {
            return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
        });
        return end - at == 20 && (end == text.size() || !IsBase64UrlChar(text[end])) ? end - at : 0;
    }
    for (const TokenPrefix& token : kTokenPrefixes) {
        if (text.compare(at, token.prefix.size(), token.prefix) != 0)
            continue;
        const size_t start = at + token.prefix.size();
        const size_t end = runEnd(start, IsBase64UrlChar);
        return end - start >= token.minimum ? end - at : 0;
    }
    return 0;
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
        Step();
        if (text[end] == '.')
            ++dots;
        ++end;
    }
    return dots >= 2 ? end - at : 0;
}

// End of an HTML tag whose attributes start at `at`: after its '>', or the end of the text. A
// '>' inside a quoted attribute value does not end it.
size_t TagEnd(std::string_view text, size_t at)
{
    while (at < text.size()) {
        Step();
        if (text[at] == '>')
            return at + 1;
        if (text[at] != '=') {
            ++at;
            continue;
        }
        at = SkipSpaces(text, at + 1);
        if (at < text.size() && (text[at] == '"' || text[at] == '\'')) {
            const size_t close = FindChar(text, text[at], at + 1);
            at = close == kNone ? text.size() : close + 1;
        }
    }
    return text.size();
}

// The contents of an HTML attribute inside the tag text, as [begin, end) offsets into the tag;
// {npos, npos} when the tag has no such attribute.
std::pair<size_t, size_t> AttributeValue(std::string_view tag, std::string_view attribute)
{
    for (size_t at = 1; at + attribute.size() < tag.size(); ++at) {
        Step();
        if (!IsSpace(tag[at - 1]) || !StartsWithNoCase(tag, at, attribute))
            continue;
        size_t value = SkipSpaces(tag, at + attribute.size());
        if (value >= tag.size() || tag[value] != '=')
            continue;
        value = SkipSpaces(tag, value + 1);
        if (value < tag.size() && (tag[value] == '"' || tag[value] == '\'')) {
            const size_t close = FindChar(tag, tag[value], value + 1);
            return {value + 1, close == kNone ? tag.size() : close};
        }
        size_t end = value;
        while (end < tag.size() && !IsSpace(tag[end]) && tag[end] != '>' && tag[end] != '/') {
            Step();
            ++end;
        }
        return {value, end};
    }
    return {kNone, kNone};
}

// Every pass looks at a position a bounded number of times: a pass that fails at a position
// scans only what no other attempt of it scans again (a run of name characters, of white
// space, an HTML tag), so the work is linear in the text.
class Redactor {
public:
    explicit Redactor(std::string_view text) : m_text(text) { m_out.reserve(text.size()); }

    std::string Run()
    {
        while (m_at < m_text.size()) {
            Step();
            if (!RedactPrivateKey() && !RedactJwt() && !RedactPrefixedToken() && !RedactBearer() &&
                !RedactSecretInput() && !RedactUrlCredentials() && !RedactCommandLineUser() && !RedactMember())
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

    bool RedactPrefixedToken()
    {
        const size_t length = PrefixedTokenLengthAt(m_text, m_at);
        if (length == 0)
            return false;
        m_out += kRedacted;
        m_at += length;
        return true;
    }

    // "-----BEGIN RSA PRIVATE KEY-----" (any kind of private key) up to its "-----END": the
    // markers stay, what is between them goes, to the end of the text when no end follows.
    bool RedactPrivateKey()
    {
        constexpr std::string_view begin = "-----BEGIN ";
        constexpr std::string_view dashes = "-----";
        if (m_text.compare(m_at, begin.size(), begin) != 0)
            return false;
        size_t label = m_at + begin.size();
        const size_t labelStart = label;
        while (label < m_text.size() &&
               (std::isupper(static_cast<unsigned char>(m_text[label])) ||
                std::isdigit(static_cast<unsigned char>(m_text[label])) || m_text[label] == ' ')) {
            Step();
            ++label;
        }
        if (m_text.compare(label, dashes.size(), dashes) != 0 ||
            m_text.substr(labelStart, label - labelStart).find("PRIVATE KEY") == kNone)
            return false;
        const size_t body = label + dashes.size();
        size_t end = body;
        while (end < m_text.size() && m_text.compare(end, 9, "-----END ") != 0) {
            Step();
            ++end;
        }
        if (end == body) {
            m_out.append(m_text.substr(m_at, body - m_at));
            m_at = body;
        } else {
            CopyThenRedact(body, end);
        }
        return true;
    }

    // "Bearer <credentials>" outside a header. The word is ordinary English too ("the bearer of
    // this"): what follows counts as credentials only when it looks like them, a token holding a
    // digit or punctuation, or longer than any word.
    bool RedactBearer()
    {
        constexpr std::string_view bearer = "bearer";
        constexpr size_t kLongerThanWords = 16;
        if (m_at + bearer.size() >= m_text.size() || !StartsWithNoCase(m_text, m_at, bearer) ||
            (m_at > 0 && IsNameChar(m_text[m_at - 1])))
            return false;
        const size_t afterName = m_at + bearer.size();
        const size_t value = SkipBlanks(m_text, afterName);
        if (value == afterName)
            return false;
        bool tokenLike = false;
        size_t end = value;
        while (end < m_text.size() && IsTokenChar(m_text[end])) {
            Step();
            tokenLike = tokenLike || !std::isalpha(static_cast<unsigned char>(m_text[end]));
            ++end;
        }
        if (end == value || (!tokenLike && end - value < kLongerThanWords))
            return false;
        CopyThenRedact(value, end);
        return true;
    }

    // "curl -u user:password", "--user user:password", "--user=user:password", the pair quoted or
    // not: the password goes, the user stays. Without a colon the program asks for the password.
    bool RedactCommandLineUser()
    {
        if (m_text[m_at] != '-' || (m_at > 0 && !IsBlank(m_text[m_at - 1])))
            return false;
        size_t value = kNone;
        if (m_text.compare(m_at, 2, "-u") == 0 && m_at + 2 < m_text.size() && IsBlank(m_text[m_at + 2]))
            value = SkipBlanks(m_text, m_at + 2);
        else if (m_text.compare(m_at, 6, "--user") == 0 && m_at + 6 < m_text.size() &&
                 (IsBlank(m_text[m_at + 6]) || m_text[m_at + 6] == '='))
            value = SkipBlanks(m_text, m_at + 7);
        if (value == kNone || value >= m_text.size())
            return false;
        const char quote = m_text[value] == '\'' || m_text[value] == '"' ? m_text[value] : '\0';
        size_t end = quote ? value + 1 : value;
        size_t colon = kNone;
        for (; end < m_text.size() && !IsLineBreak(m_text[end]); ++end) {
            Step();
            if (quote ? m_text[end] == quote : IsBlank(m_text[end]))
                break;
            if (m_text[end] == ':' && colon == kNone)
                colon = end;
        }
        if (colon == kNone || colon + 1 == end)
            return false;
        CopyThenRedact(colon + 1, end);
        return true;
    }

    // <input ... name="state" value="..."> in a form page, the attributes in any order. An
    // "<input" inside a tag already looked at starts no tag of its own.
    bool RedactSecretInput()
    {
        if (m_at < m_inputTagEnd || m_text[m_at] != '<' || !StartsWithNoCase(m_text, m_at + 1, "input") ||
            (m_at + 6 < m_text.size() && !IsSpace(m_text[m_at + 6])))
            return false;
        const size_t end = TagEnd(m_text, m_at + 6);
        m_inputTagEnd = end;
        const std::string_view tag = m_text.substr(m_at, end - m_at);
        const auto [nameBegin, nameEnd] = AttributeValue(tag, "name");
        if (nameBegin == kNone)
            return false;
        const std::string_view nameText = tag.substr(nameBegin, nameEnd - nameBegin);
        const Name name = NameAt(nameText, 0);
        if (name.length != nameText.size() || name.kind == NameKind::kOrdinary)
            return false;
        const auto [valueBegin, valueEnd] = AttributeValue(tag, "value");
        if (valueBegin == kNone || valueBegin == valueEnd)
            return false;
        CopyThenRedact(m_at + valueBegin, m_at + valueEnd);
        m_out.append(m_text.substr(m_at, end - m_at));
        m_at = end;
        return true;
    }

    // scheme://user:password@host: the password goes, the user stays; it runs from the first
    // colon to the last "@" of the host part, and may hold both. scheme://token@host: the token
    // goes.
    bool RedactUrlCredentials()
    {
        if (m_text.compare(m_at, 3, "://") != 0)
            return false;
        const size_t user = m_at + 3;
        size_t colon = kNone;
        size_t at = kNone;
        for (size_t i = user; i < m_text.size(); ++i) {
            Step();
            const char c = m_text[i];
            if (c == '/' || c == '?' || c == '#' || c == '"' || c == '\'' || c == '<' || c == '>' || IsSpace(c))
                break;
            if (c == '@')
                at = i;
            else if (c == ':' && colon == kNone && at == kNone)
                colon = i;
        }
        if (at == kNone)
            return false;
        const size_t secret = colon != kNone && colon < at ? colon + 1 : user;
        if (secret == at)
            return false;
        CopyThenRedact(secret, at);
        return true;
    }

    // "name": "value" (double or single quotes, also with escaped quotes, JSON inside a JSON
    // string, URL-encoded JSON), name=value, name%3Dvalue, name: value or name = value, where
    // name is a secret member.
    bool RedactMember()
    {
        const std::string_view quote = QuoteAt(m_at);
        const size_t nameStart = m_at + quote.size();
        if (quote.empty() && m_at > 0 && IsNameChar(m_text[m_at - 1]) && !FollowsUrlEscape(m_text, m_at))
            return false;
        const Name name = NameAt(m_text, nameStart);
        if (name.kind == NameKind::kOrdinary)
            return false;
        const size_t afterName = nameStart + name.length;
        return quote.empty() ? RedactUnquotedValue(name.kind, nameStart, afterName)
                             : RedactQuotedValue(quote, afterName);
    }

    bool RedactQuotedValue(std::string_view quote, size_t afterName)
    {
        if (m_text.compare(afterName, quote.size(), quote) != 0)
            return false;
        const bool encoded = quote.size() == 3;
        size_t value = SkipSpaces(m_text, afterName + quote.size(), encoded);
        if (value < m_text.size() && m_text[value] == ':')
            value += 1;
        else if (encoded && StartsWithNoCase(m_text, value, "%3A"))
            value += 3;
        else
            return false;
        value = SkipSpaces(m_text, value, encoded);
        const std::string_view valueQuote = QuoteAt(value);
        if (valueQuote.empty())
            return false; // numbers, null and objects carry no token
        RedactString(valueQuote, value);
        return true;
    }

    bool RedactUnquotedValue(NameKind kind, size_t nameStart, size_t afterName)
    {
        size_t value = kNone;
        const bool encoded = StartsWithNoCase(m_text, afterName, "%3D");
        if (afterName < m_text.size() && m_text[afterName] == '=')
            value = afterName + 1;
        else if (encoded)
            value = afterName + 3;
        const bool header = kind == NameKind::kHeader || kind == NameKind::kAuthorization;
        if (value != kNone) {
            if (header)
                return RedactHeaderValue(kind, value);
            return RedactFormValue(kind, nameStart, value, encoded);
        }
        const size_t sign = SkipSpaces(m_text, afterName);
        if (sign >= m_text.size() || (m_text[sign] != ':' && m_text[sign] != '='))
            return false;
        if (header)
            return RedactHeaderValue(kind, SkipBlanks(m_text, sign + 1));
        if (kind == NameKind::kCommonWord) {
            // "License key: …", "API key: …": the word before makes a secret's name of it.
            kind = ClassifyTwoWordName(nameStart, afterName);
            if (kind == NameKind::kOrdinary || kind == NameKind::kCommonWord)
                return false;
        }
        if (kind == NameKind::kPassword || kind == NameKind::kWorkingFolder)
            return RedactToLineEnd(kind, SkipBlanks(m_text, sign + 1));
        return RedactTextValue(SkipSpaces(m_text, sign + 1));
    }

    // name=value, also encoded (name%3Dvalue). A common word names a secret there as a parameter
    // of a query or form ("?state=…", "&code=…", "code=…&…") or when its value is more than a
    // word: "state=paused" in a line of text stays.
    bool RedactFormValue(NameKind kind, size_t nameStart, size_t value, bool encoded)
    {
        // Looked at before the value is scanned: a path that stays is not scanned again and again.
        if (kind == NameKind::kWorkingFolder && IsPathAt(value))
            return false;
        // A quoted value (name="two words", as a shell or a form writes one) goes whole. A common
        // word names a secret there only as a parameter, told by what comes before it: the value
        // is not scanned to decide, so text full of quotes that never close costs no second pass.
        if (const std::string_view valueQuote = QuoteAt(value); !valueQuote.empty()) {
            if ((kind == NameKind::kCommonWord && !FollowsParameterSeparator(nameStart)) ||
                (kind == NameKind::kWorkingFolder && IsPathAt(value + valueQuote.size())))
                return false;
            RedactString(valueQuote, value);
            return true;
        }
        const size_t end = FormValueEnd(m_text, value, encoded);
        if (kind == NameKind::kCommonWord && !IsParameterAt(nameStart, end) &&
            !LooksLikeAToken(m_text.substr(value, end - value)))
            return false;
        CopyThenRedact(value, end);
        return true;
    }

    // Whether the name at `nameStart`, its value ending at `valueEnd`, is a parameter of a query
    // or form: after "?", "&" or ";" (or an escape of them), or followed by another parameter.
    bool IsParameterAt(size_t nameStart, size_t valueEnd) const
    {
        if (FollowsParameterSeparator(nameStart))
            return true;
        return valueEnd < m_text.size() && (m_text[valueEnd] == '&' || StartsWithNoCase(m_text, valueEnd, "%26"));
    }

    // Whether the name at `nameStart` comes after "?", "&" or ";" (or an escape of them).
    bool FollowsParameterSeparator(size_t nameStart) const
    {
        return nameStart > 0 && (m_text[nameStart - 1] == '?' || m_text[nameStart - 1] == '&' ||
                                 m_text[nameStart - 1] == ';' || FollowsUrlEscape(m_text, nameStart));
    }

    // An absolute path or one in the home: a working folder, not a password.
    bool IsPathAt(size_t at) const
    {
        return at < m_text.size() && (m_text[at] == '/' || m_text.compare(at, 2, "~/") == 0);
    }

    // The kind of the two words "<word> <name>" read as one name ("License key" as "licensekey"):
    // the word before is read back at most as far as a name may be long.
    NameKind ClassifyTwoWordName(size_t nameStart, size_t afterName) const
    {
        // A word that itself ends secrets' names ("signature") makes no secret of the word
        // before it: "Code signature: valid".
        if (nameStart < 2 || m_text[nameStart - 1] != ' ' ||
            IsSecretEnding(m_text.substr(nameStart, afterName - nameStart)))
            return NameKind::kOrdinary;
        size_t wordStart = nameStart - 1;
        while (wordStart > 0 && std::isalnum(static_cast<unsigned char>(m_text[wordStart - 1])) &&
               nameStart - wordStart <= kMaxNameLength) {
            Step();
            --wordStart;
        }
        const size_t wordLength = nameStart - 1 - wordStart;
        if (wordLength == 0 || wordLength + (afterName - nameStart) > kMaxNameLength ||
            (wordStart > 0 && IsNameChar(m_text[wordStart - 1])))
            return NameKind::kOrdinary;
        char folded[kMaxNameLength];
        size_t length = 0;
        for (size_t i = wordStart; i < afterName; ++i)
            if (i != nameStart - 1 && m_text[i] != '_' && m_text[i] != '-')
                folded[length++] = static_cast<char>(std::tolower(static_cast<unsigned char>(m_text[i])));
        return ClassifyName(std::string_view(folded, length));
    }

    // The value of a password written as text, which may hold spaces: to the end of its line.
    // A working folder's path stays.
    bool RedactToLineEnd(NameKind kind, size_t value)
    {
        if (const std::string_view valueQuote = QuoteAt(value); !valueQuote.empty()) {
            RedactString(valueQuote, value);
            return true;
        }
        if (kind == NameKind::kWorkingFolder && IsPathAt(value))
            return false;
        const size_t end = LineEnd(m_text, value);
        if (end == value)
            return false;
        CopyThenRedact(value, end);
        return true;
    }

    // The value of "name: value" or "name = value" text.
    bool RedactTextValue(size_t value)
    {
        if (const std::string_view valueQuote = QuoteAt(value); !valueQuote.empty()) {
            RedactString(valueQuote, value);
            return true;
        }
        const size_t end = FormValueEnd(m_text, value);
        if (end == value)
            return false;
        CopyThenRedact(value, end);
        return true;
    }

    // A header's value, to the end of its line: a cookie header holds several pairs, and the
    // credentials of some schemes hold spaces and commas.
    bool RedactHeaderValue(NameKind kind, size_t value)
    {
        if (const std::string_view valueQuote = QuoteAt(value); !valueQuote.empty()) {
            RedactString(valueQuote, value);
            return true;
        }
        size_t credentials = value;
        if (kind == NameKind::kAuthorization) {
            size_t scheme = value;
            while (scheme < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[scheme])) || m_text[scheme] == '-')) {
                Step();
                ++scheme;
            }
            const size_t afterScheme = SkipBlanks(m_text, scheme);
            if (scheme > value && afterScheme > scheme && afterScheme < m_text.size() &&
                !IsLineBreak(m_text[afterScheme]))
                credentials = afterScheme;
        }
        const size_t end = LineEnd(m_text, credentials);
        if (end == credentials)
            return false;
        CopyThenRedact(credentials, end);
        return true;
    }

    // The string whose opening quote is at `open`: its quotes stay, its contents go.
    void RedactString(std::string_view quote, size_t open)
    {
        const size_t contents = open + quote.size();
        const size_t end = QuotedStringEnd(m_text, open, quote);
        m_out.append(m_text.substr(m_at, contents - m_at));
        m_out += kRedacted;
        m_out += quote;
        m_at = end == kNone ? m_text.size() : end;
    }

    // Copies up to `from`, writes the mark in place of [from, to) and goes on after it.
    void CopyThenRedact(size_t from, size_t to)
    {
        m_out.append(m_text.substr(m_at, from - m_at));
        m_out += kRedacted;
        m_at = to;
    }

    // The quote that opens a string or member name at `at`: backslash and quote inside JSON held
    // in a JSON string, an encoded quote of URL-encoded JSON, a plain double or single quote, or
    // none.
    std::string_view QuoteAt(size_t at) const
    {
        if (at >= m_text.size())
            return {};
        if (m_text.compare(at, 2, "\\\"") == 0 || m_text.compare(at, 3, "%22") == 0)
            return m_text.substr(at, m_text[at] == '%' ? 3 : 2);
        if (m_text[at] == '"' || m_text[at] == '\'')
            return m_text.substr(at, 1);
        return {};
    }

    std::string_view m_text;
    std::string m_out;
    size_t m_at = 0;
    size_t m_inputTagEnd = 0;
};

// The longest start of `text` within the bound that does not end inside a UTF-8 sequence.
std::string_view BoundedStart(std::string_view text)
{
    if (text.size() <= kMaxRedactedBytes)
        return text;
    size_t cut = kMaxRedactedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}

} // namespace

std::string RedactSecrets(std::string_view text)
{
    const std::string_view looked = BoundedStart(text);
    std::string redacted = Redactor(looked).Run();
    if (looked.size() < text.size())
        redacted += " [" + std::to_string(text.size() - looked.size()) + " more bytes left out]";
    return redacted;
}

size_t RedactionStepsOnThisThread() { return t_steps; }

bool OpensPrivateKey(std::string_view line)
{
    const size_t begin = line.rfind("-----BEGIN ");
    if (begin == std::string_view::npos)
        return false;
    const size_t label = begin + std::string_view("-----BEGIN ").size();
    const size_t close = line.find("-----", label);
    return close != std::string_view::npos &&
           line.substr(label, close - label).find("PRIVATE KEY") != std::string_view::npos &&
           line.find("-----END ", close) == std::string_view::npos;
}

bool ClosesPrivateKey(std::string_view line)
{
    constexpr std::string_view kEnd = "-----END ";
    for (size_t end = line.find(kEnd); end != std::string_view::npos; end = line.find(kEnd, end + 1)) {
        const size_t label = end + kEnd.size();
        const size_t close = line.find("-----", label);
        if (close != std::string_view::npos &&
            line.substr(label, close - label).find("PRIVATE KEY") != std::string_view::npos)
            return true;
    }
    return false;
}

std::string RedactSecretLines(std::string_view text)
{
    std::string redacted;
    bool inKey = false;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (inKey) {
            const size_t close = line.find("-----END ");
            if (close != 0)
                redacted += kRedacted;
            inKey = close == std::string_view::npos;
            line = inKey ? std::string_view() : line.substr(close);
        }
        if (!inKey) {
            redacted += RedactSecrets(line);
            inKey = OpensPrivateKey(line);
        }
        if (end < text.size())
            redacted += '\n';
        start = end + 1;
    }
    return redacted;
}
