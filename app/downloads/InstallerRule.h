#pragma once

#include "app/downloads/CheckedInstaller.h"
#include "app/downloads/FolderOrigin.h"
#include "app/downloads/HistoryLog.h"
#include "foundation/text/SString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

// What "Run" does with a finished package's installer, the same from the downloads row and from the
// history. Only an installer inside its package folder, reached from the folder it is judged from
// one folder at a time without following a link (the package folder included), a regular file with
// no other name (not a link, not a hard link, never a FIFO or device) and, when its CRC is known,
// with that CRC, is used at all; the check never blocks. Who else may change what it leads to is
// asked of the one rule (VFoundation::PathWriters, one for the whole judgement), each folder judged
// where it stands from the root: one that anyone but the user may write, by its mode, its owner or
// an access list, where they can reach it, is refused before it is read through, in words that say
// who may write it: whoever may write it may make its CRC the expected one, and may have written it
// already, so no command of the user's makes it theirs: the package is downloaded again
// (InstallerWriters). A package folder the download made below the location is judged whole,
// whatever kind its installer is (PackageWriters): an installer reads the files beside it, by their
// path too, so the folders on the way to it, the package folder and everything in it must be the
// user's alone, and nobody else may put another folder under the name of the package folder or of a
// folder above it. Only the installer's first bytes are looked at, to tell how it would start. It
// is started as a program, without a shell, when it is an ELF executable or a script beginning with
// "#!" that the system can start from its drive (and only then is its execute bit set, for the user
// alone), with a PATH that names folders by their full path alone (VFoundation::ProgramSearchPath);
// an ".AppImage" that is neither is refused; any other file is opened with its default application.
// A script starts, and another file is opened, by its own name, so either in a folder where others
// may put another file in its place is refused, naming the folder and its remedy, in the one
// refusal with the file's own; a program starts through the file itself, and its refusal names the
// file alone. A script starts in the folder that was checked, but a document is handed to its
// application by its whole path, as the press spelled it, which the application follows again,
// links and all: it is opened only where nobody else may put another entry under any name on that
// way (VFoundation::WayAsSpelled), the refusal naming the first that others may replace. What a
// remedy asks of a folder the download did not make keeps what others may do there (FolderOrigin).
// Without an installer, or with the package folder named as one, the folder is shown.
//
// Where it is judged from: a package folder inside the download location (however either is
// spelled: one folder through a link is the same folder) is judged from the location. The
// downloads page's packages are the location's own, so one outside it is refused. A history
// line may be older than the location: its package folder, outside today's location, is judged
// where it lies, from the folder holding it, as a package of the location is (the names from the
// root down to it, the package folder, which must not be a link, and everything in it), whatever
// today's location is. A single file's line names the location of its day as its package folder,
// and says it records a single file (HistoryLog::Kind): the file is judged as a single file where
// it lies, with that folder, opened as it stands, as a single file of today's location is, however
// many entries and whoever's the folder holds beside it. A line an older version wrote says
// neither: a single file's is told by what else the line holds (WhatItRecords), and any other is
// judged whole, as a package's. A folder judged whole that way may hold the user's other files,
// or be the user's link to a folder of theirs, wherever it lies (today's location may be the
// folder above it): the history's words never ask to remove it, nor a link in its place, but send
// the user to a folder of their own alone. Outside today's location it is no location of today's
// either: nor do they ask to set its sticky bit.

namespace InstallerRule {

enum class Action { kStart, kOpen, kShowFolder, kRefuse };

// The downloads page's judgement: the package folder must lie inside `downloadLocation`. Decides,
// and for kStart sets the user's execute bit and keeps the installer's file in `checked`.
// `downloadLocation` is trusted as it stands; every folder below it, the package folder included,
// is not. `expectedCrc` may be null. For kRefuse, `reason` says why, in words for the user.
Action Prepare(const VFoundation::SString& installer, const VFoundation::SString& packageFolder,
               const VFoundation::SString& downloadLocation, const uint32_t* expectedCrc, VFoundation::SString& reason,
               CheckedInstaller& checked);

// The history's judgement of a line that records `line` (WhatItRecords): as Prepare for a package
// folder inside `downloadLocation`; one outside it is judged whole where it lies, from the folder
// holding it, which is trusted as it stands. A single file is judged from its folder, trusted as it
// stands.
Action PrepareRecorded(const VFoundation::SString& installer, const VFoundation::SString& packageFolder,
                       const VFoundation::SString& downloadLocation, const uint32_t* expectedCrc, HistoryLog::Kind line,
                       VFoundation::SString& reason, CheckedInstaller& checked);

// What a history line records, as PrepareRecorded judges it: what it says; for a line of an older
// version, which says nothing, a single file where the single-file download wrote it so: its
// description "Downloading <its file's name>" (older versions shipped English alone) and that file
// directly in its folder, the location of its day. kUnsaid for any other line of theirs: a
// package's, whose description is its descriptor's, judged whole.
HistoryLog::Kind WhatItRecords(const HistoryLog::Entry& line);

// Prepare (or PrepareRecorded, `recorded`, of a line that says it records `line`) in its halves, for a caller that judges beside the main
// loop. Screen, on any thread, decides what Prepare decides before the CRC is read: the whole
// judgement of who else may change what the installer reads, its package walked once; `stop`
// ends it at its next entry (it then refuses). When it decides nothing, the file it holds in
// `checked` is read by CrcMatches, on any thread, and Conclude then decides on the main thread as
// Prepare would with what the read found (true without a CRC to compare).
std::optional<Action> Screen(const VFoundation::SString& installer, const VFoundation::SString& packageFolder,
                             const VFoundation::SString& downloadLocation, bool recorded, HistoryLog::Kind line,
                             VFoundation::SString& reason, CheckedInstaller& checked,
                             const std::atomic<bool>* stop = nullptr);
bool CrcMatches(const CheckedInstaller& checked, uint32_t expected, const std::atomic<bool>* stop = nullptr);
Action Conclude(const VFoundation::SString& installer, bool crcMatches, VFoundation::SString& reason,
                CheckedInstaller& checked);
// Whether the installer's path, walked as Screen walks it, still leads to the file `checked` holds,
// for a caller that acts on a judgement made a while ago; false, with `reason` for the user, when
// it is missing now or names another file. Nothing is judged again: what was the user's alone
// stays so, as nobody else may change it.
bool StillLeadsTo(const VFoundation::SString& installer, const VFoundation::SString& packageFolder,
                  const VFoundation::SString& downloadLocation, bool recorded, HistoryLog::Kind line,
                  const CheckedInstaller& checked, VFoundation::SString& reason);

// Whether `folder` may be handed by its path to the file manager once Run did not start its
// installer: the file manager looks each name up again after Run has let the package go, so where
// others may put another entry under one of them, it could show their folder, their files under
// the installer's names, to a user just told the package may hold someone else's code. Asked of
// the one rule with `checked`'s judgement where it has one. Not where the path leads nowhere.
bool MayShowByPath(const VFoundation::SString& folder, const CheckedInstaller& checked);

// Called once the installer has been judged, before it is made executable or started: the moment a
// test plants a link or swaps a file in. Null for none.
void SetJudgedHook(std::function<void()> hook);
// Called on the thread that judges, as the walk of a package's contents begins: the moment a test
// holds the judgement. Null for none.
void SetContentsHook(std::function<void()> hook);

} // namespace InstallerRule
