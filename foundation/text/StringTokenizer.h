#pragma once

#include "foundation/text/SString.h"
#include "foundation/text/VString.h"

namespace VFoundation {

// Splits a text at a set of delimiter bytes. Empty tokens between two delimiters count;
// no token follows a final delimiter.
class StringTokenizer {
public:
    StringTokenizer(const char* text, char delimiter);
    StringTokenizer(const SString& text, char delimiter);
    StringTokenizer(const SString& text, const SString& delimiters);
    ~StringTokenizer();

    StringTokenizer(const StringTokenizer&) = delete;
    StringTokenizer& operator=(const StringTokenizer&) = delete;

    // Counts from the start again (the position does not move).
    int CountTokens();
    bool HasMoreTokens();
    // The next token as a new VString, null when there is none. keepQuotes has no effect.
    void NextToken(VObjectRef<VString>& token, bool keepQuotes = false);
    bool NextToken(SString& token, bool keepQuotes = false);

    // The delimiter that ended the last token, 0 when it ended at the end of the text.
    char GetLastDelimiter() const { return m_lastDelimiter; }
    int GetTokenCount() const { return m_tokenCount; }

private:
    bool ScanToken(int position);

    int m_tokenCount = 0;
    int m_position = 0;
    int m_tokenLength = 0;
    VObjectRef<VString> m_text;
    VObjectRef<VString> m_delimiters;
    char m_lastDelimiter = 0;
};

} // namespace VFoundation
