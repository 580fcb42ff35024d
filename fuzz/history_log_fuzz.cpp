// Fuzz target: lines of the download history, a file any program of the user may have written.
// Whatever the line, parsing it keeps every field trimmed (only an escape may put white space at
// an end); a line without backslashes loses no character but the commas between the fields and
// the white space around them; and what was read, written again, is one line that reads back the
// same, but for a description shortened to keep the line readable.

#include "app/downloads/HistoryLog.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Require(bool holds, const char* what, const std::string& line)
{
    if (holds)
        return;
    std::fprintf(stderr, "history_log_fuzz: %s in \"%s\"\n", what, line.c_str());
    std::abort();
}

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// White space that no escape gives.
bool IsPlainSpace(char c) { return IsSpace(c) && c != '\n' && c != '\r'; }

bool Trimmed(const std::string& field)
{
    return field.empty() || (!IsPlainSpace(field.front()) && !IsPlainSpace(field.back()));
}

// The line's characters other than commas and white space, in order.
std::string Substance(const std::string& text)
{
    std::string kept;
    for (char c : text)
        if (c != ',' && !IsSpace(c))
            kept += c;
    return kept;
}

// Whether `shortened` is the start of `name`, cut where a line grew too long to read back, and
// marked so.
bool ShortenedFrom(const std::string& shortened, const std::string& name)
{
    const std::string mark = "\xE2\x80\xA6";
    if (shortened.size() < mark.size() || shortened.compare(shortened.size() - mark.size(), mark.size(), mark) != 0)
        return false;
    const size_t kept = shortened.size() - mark.size();
    return kept < name.size() && name.compare(0, kept, shortened, 0, kept) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    // One line of the file: the reader splits at line breaks and never passes a NUL.
    std::string line(reinterpret_cast<const char*>(bytes), size);
    for (char& c : line)
        if (c == '\n' || c == '\0')
            c = ' ';
    HistoryLog::Entry entry;
    const bool parsed = HistoryLog::ParseLine(VFoundation::SString(line), entry);
    if (!parsed)
        return 0;
    const std::string name = entry.name.Str(), folder = entry.folder.Str(), installer = entry.installerPath.Str();
    if (line.find('\\') == std::string::npos) {
        for (const std::string* field : {&name, &folder, &installer})
            Require(Trimmed(*field), "a field keeps white space at an end", line);
        Require(Substance(name + folder + installer) == Substance(line), "characters were lost or added", line);
    }

    const std::string again = HistoryLog::MakeLine(entry.name, entry.folder, entry.installerPath, entry.kind);
    Require(again.find('\n') == again.size() - 1, "a line written again is not one line", line);
    HistoryLog::Entry reread;
    Require(HistoryLog::ParseLine(VFoundation::SString(again.substr(0, again.size() - 1)), reread),
            "a line written again does not read", line);
    Require(reread.folder == entry.folder && reread.installerPath == entry.installerPath,
            "a line written again reads other paths", line);
    // Without an installer path a line ends in an empty field, which reads as a single file's.
    Require(reread.kind == entry.kind || entry.installerPath.IsEmpty(), "a line written again reads another kind",
            line);
    Require(reread.name == entry.name || ShortenedFrom(reread.name.Str(), name),
            "a line written again reads another name", line);
    return 0;
}
