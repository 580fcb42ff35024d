/*
 * Cuts a private copy of the text into tokens, measuring one at a time. ScanToken finds the length
 * of the token at a given offset and leaves it in m_tokenLength, which counting, peeking and
 * fetching share; only a successful NextToken moves m_position.
 */
#include "foundation/text/StringTokenizer.h"

#include <cstring>

namespace VFoundation {

StringTokenizer::StringTokenizer(const char* text, char delimiter)
    : m_text(VString::Create(text)),
      m_delimiters(VString::Create(nullptr))
{
    *m_delimiters = delimiter;
    CountTokens();
}

StringTokenizer::StringTokenizer(const SString& text, char delimiter) : StringTokenizer(text.c_str(), delimiter) {}

StringTokenizer::StringTokenizer(const SString& text, const SString& delimiters)
    : m_text(VString::Create(text.c_str())),
      m_delimiters(VString::Create(delimiters.c_str()))
{
    CountTokens();
}

StringTokenizer::~StringTokenizer() = default;

// Fails at or past the end, so "a," yields one token and an empty text none. A delimiter at the
// position itself gives length 0, a valid empty token.
bool StringTokenizer::ScanToken(int position)
{
    if (!m_text)
        return false;
    const char* text = m_text->c_str();
    int n = static_cast<int>(std::strlen(text));
    if (position < 0 || position >= n)
        return false;
    const char* delimiters = m_delimiters ? m_delimiters->c_str() : "";
    int end = position;
    // A NUL delimiter never matches: the text ends at its first NUL.
    while (end < n && !std::strchr(delimiters, text[end]))
        ++end;
    m_tokenLength = end - position;
    return true;
}

int StringTokenizer::CountTokens()
{
    int count = 0;
    int q = 0;
    while (ScanToken(q)) {
        ++count;
        // Steps over the token and its delimiter: "a,,b" visits offsets 0, 2 and 3, then stops at
        // 5, giving 3.
        q += m_tokenLength + 1;
    }
    m_tokenCount = count;
    return count;
}

bool StringTokenizer::HasMoreTokens() { return ScanToken(m_position); }

bool StringTokenizer::NextToken(SString& token, bool)
{
    if (!m_text)
        return false;
    if (!ScanToken(m_position)) {
        // The caller's token keeps its old text here.
        m_lastDelimiter = 0;
        return false;
    }
    const char* text = m_text->c_str();
    token.Assign(text + m_position, static_cast<unsigned>(m_tokenLength));
    int end = m_position + m_tokenLength;
    m_lastDelimiter = end < static_cast<int>(m_text->Length()) ? text[end] : 0;
    m_position = end + 1;
    return true;
}

void StringTokenizer::NextToken(VObjectRef<VString>& token, bool keepQuotes)
{
    SString text;
    if (!NextToken(text, keepQuotes)) {
        token.Reset();
        return;
    }
    token = VString::Create(text.c_str());
}

} // namespace VFoundation
