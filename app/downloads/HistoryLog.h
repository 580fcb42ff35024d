#pragma once

#include "foundation/text/SString.h"

#include <vector>

// The download history: a text file with one line per completed package, across all runs,
// "description,package folder,installer path" with no quoting. The program only appends to it.
class HistoryLog {
public:
    // One line as the history dialog shows it.
    struct Entry {
        VFoundation::SString name;
        VFoundation::SString folder;
        VFoundation::SString installerPath;
    };

    // Appends one whole line (CR and LF inside a field become spaces) with a single write to a
    // file opened for appending, under a process-wide lock, so lines of packages that complete
    // at the same moment never mix. The file and its folder are created when missing. False when
    // the line could not be written; the application log then says why.
    static bool Append(const VFoundation::SString& path, const VFoundation::SString& description,
                       const VFoundation::SString& folder, const VFoundation::SString& installerPath);

    // Splits one line at ",": one piece is the name, two add the folder, three the installer
    // path; with more, the last is the installer path, the one before it the folder and the
    // rest, joined again with ",", the name (a description may hold commas). Fields are trimmed
    // of white space. False for a line without pieces (an empty line), which shows no row.
    static bool ParseLine(const VFoundation::SString& line, Entry& entry);

    // Every row of the file in file order; empty when the file is missing.
    static std::vector<Entry> Read(const VFoundation::SString& path);
};
