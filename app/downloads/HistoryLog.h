#pragma once

#include "app/downloads/DiskWriteCalls.h"
#include "foundation/text/SString.h"

#include <string>
#include <sys/types.h>
#include <vector>

// The download history: a text file with one line per completed package, across all runs,
// "description,package folder,installer path", then what it records: a comma alone for a single
// file (whose package folder is the location of its day), a tab and a comma for a package. Every
// reader drops a final comma and trims the blanks at a field's ends, so older versions read the
// line as they wrote it; their own lines say neither. The program only appends to it. Lines of older
// versions escape nothing; a backslash, CR and LF in a field are written "\\", "\r" and "\n",
// the blanks at either end of a field (space, tab, vertical tab, form feed) "\s", "\t", "\v"
// and "\f", and a comma inside a field stays as it is unless the line would then not read back
// whole, when every comma inside a field is written "\,". A line that would read back otherwise
// as an older version's line (a line break in a folder) starts with the mark "\:".
class HistoryLog {
public:
    // What a line says it records. Lines of older versions say nothing: Run tells a single
    // file's by what else it holds (InstallerRule::WhatItRecords).
    enum class Kind { kUnsaid, kPackage, kSingleFile };

    // One line as the history dialog shows it.
    struct Entry {
        VFoundation::SString name;
        VFoundation::SString folder;
        VFoundation::SString installerPath;
        Kind kind = Kind::kUnsaid;
    };

    // Appends one whole line (MakeLine; after a last line left without its newline, the new one
    // starts on a line of its own) with a single write to a file opened for appending, under a
    // process-wide lock, so lines of packages that complete at the same moment never mix. The
    // file and its folder are created when missing, private to the user (0600 and 0700), and a
    // file others may read is made private; only the user's own plain file with a single name is
    // written (not a link, a pipe, a second name of another file or another user's file in its
    // place). False when the line could not be written (part of a line a full disk took is taken
    // back); the application log then says why.
    static bool Append(const VFoundation::SString& path, const VFoundation::SString& description,
                       const VFoundation::SString& folder, const VFoundation::SString& installerPath,
                       Kind kind = Kind::kUnsaid);

    // Appends the line of a completed package together with the removal of its saved copy
    // `keptPath` (a file among the unfinished downloads), so that no crash point and no failing
    // disk brings the package back after its line or loses the line: a note beside the copy
    // (".finished-<name>") records the history's size and the line before the copy goes, and goes
    // itself only once the line is on disk. FinishInterrupted ends at the next start what a crash
    // or a failed write left. True when the completion is recorded: the line is written, or a note
    // stands for it. False when neither could be written: the copy then stays, so the package
    // comes back at the next start and completes again.
    static bool AppendReplacingKeptCopy(const VFoundation::SString& path, const VFoundation::SString& description,
                                        const VFoundation::SString& folder, const VFoundation::SString& installerPath,
                                        Kind kind, const VFoundation::SString& keptPath);
    // For every note left in `keptFolder`: the saved copy goes, and the line is appended unless
    // the history already holds it where the note says. The history is read as Read reads it. A
    // note whose line cannot be written yet, or whose history cannot be read, stays for the start
    // after.
    static void FinishInterrupted(const VFoundation::SString& path, const VFoundation::SString& keptFolder);

    // The system calls a line is written with. A test puts a failing disk in their place; null
    // gives back the system's own. `write` may write less than asked, as the system's may.
    using WriteCalls = DiskWriteCalls;
    static void SetWriteCalls(const WriteCalls* calls);

    // The line of one package, with its line feed, which reads back the same fields (ParseLine).
    // Its commas are written as they are when the line reads back that way, else escaped; when
    // neither reads back, the line is marked. A description that would make the line longer than
    // kMaxLineBytes is shortened (on a character, ending in "…") so that the line is read back;
    // the paths stay whole. Its kind ends it (kUnsaid: nothing, as older versions wrote).
    static std::string MakeLine(const VFoundation::SString& description, const VFoundation::SString& folder,
                                const VFoundation::SString& installerPath, Kind kind = Kind::kUnsaid);

    // Splits one line at the commas that are not escaped: one piece is the name, two add the
    // folder, three the installer path. With more (up to kMaxSplitPieces), the folder is the
    // run of pieces that the installer path, the pieces after it, is or lies inside (searched
    // from the end); with none such, or more pieces, the last is the installer path, the one
    // before it the folder and the rest, joined again with ",", the name (a description may hold
    // commas). Fields are trimmed of white space, then their escapes undone. False for a line
    // without pieces (an empty line), which shows no row.
    // A line that is not marked may be an older version's, whose backslashes stand for
    // themselves: it is read so, split at every comma, when it holds a backslash that begins no
    // escape, or when it reads whole so (its installer path is or lies inside its folder) and its
    // escapes would put the installer outside the folder or a line break in a path. The kind that
    // ends a line is read first, and the rest as a line without it.
    static bool ParseLine(const VFoundation::SString& line, Entry& entry);
    static constexpr size_t kMaxSplitPieces = 8;

    // What a read takes at most: the newest kMaxReadBytes of the file, and no line longer than
    // kMaxLineBytes (MakeLine writes none), so a damaged or hostile file costs little memory.
    static constexpr size_t kMaxReadBytes = 4 * 1024 * 1024;
    static constexpr size_t kMaxLineBytes = 16 * 1024;

    // Every row of the file in file order, within the caps above; empty when the file is missing,
    // and when anything but the user's own plain file with a single name stands in its place (a
    // link, a pipe, a folder), which is neither followed nor waited on; the log then says why.
    static std::vector<Entry> Read(const VFoundation::SString& path);
};
