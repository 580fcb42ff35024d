#pragma once

#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/DownloadFolders.h"
#include "foundation/internet/ReadBack.h"
#include "foundation/text/SString.h"

#include <cstdint>
#include <sys/stat.h>

namespace VInternet {

// The one rule of what a file found at a download's destination is. It is the download's, kept
// without being fetched, only where the download's own record says so: the CRC it must meet,
// read from the file, or, without one, the length the record gives it as arrived with; and only
// where it is the user's alone as the download counts it (FolderStanding, from the standing of its
// folder: on a drive that keeps no modes, modes and owner say nothing), as whoever else may write
// it may have made its bytes meet any CRC or length. Anything else is fetched, and the file found
// stays as it is until the download's finished file moves in. The downloader asks it before it
// fetches a file; whoever counts what a download already holds (the free-space question, a
// package's bytes in place) asks it too, so that what is counted as held is what the download
// will keep.
//
//   InPlaceRule::Verdict verdict = InPlaceRule::WithoutReading(folder, at, name, info, record);
//   if (verdict == InPlaceRule::Verdict::kOnlyItsCrcTells) // off the window's thread
//       verdict = InPlaceRule::ByCrc(folder, at, name, *record.crc);
namespace InPlaceRule {

// What the download knows of its file: the CRC it must meet (null: none), and the length it last
// arrived with (-1: it never arrived, as far as the download knows).
struct Record {
    const uint32_t* crc = nullptr;
    int64_t lengthArrived = -1;
};

enum class Verdict {
    kTheDownloads,        // kept as it is, not fetched
    kOnlyItsCrcTells,     // a plain file whose CRC decides: it must be read (ByCrc)
    kChangedSinceArrival, // the download's own arrival, at another length now: fetched again in its place
    kNotTheDownloads,     // fetched; the file found stays until the download moves in
    kFolder,              // a folder in the way: nothing can be put there
    kCheckStopped,        // a stop ended the read of its CRC: nothing is judged, and it stays as it is
};

// From the entry's lstat alone: nothing is opened or read.
Verdict ByRecord(const struct stat& info, const Record& record);

// Whether the entry `name` of `folder`, whose standing is `at`, is the user's alone as the
// download counts it, opened without following a link; false where it cannot be opened. A partial
// file that is not is never resumed either.
bool IsUsersAlone(const VFoundation::ConfinedFolder& folder, const FolderStanding& at,
                  const VFoundation::SString& name);

// ByRecord of the entry `name` of `folder` (`info` its lstat), where a file that is not the user's
// alone is not the download's, whatever its record says: its owner and access list are asked,
// none of its bytes read, so it may run on the window's thread.
Verdict WithoutReading(const VFoundation::ConfinedFolder& folder, const FolderStanding& at,
                       const VFoundation::SString& name, const struct stat& info, const Record& record);

// Reads the entry `name` of `folder` for its CRC, where the file it opens is a plain file of its
// own and the user's alone: kTheDownloads when it is `crc`, else kNotTheDownloads (a file that
// cannot be read included); kCheckStopped where `stop` ended the read (ReadBack). `length` gets the
// bytes read.
Verdict ByCrc(const VFoundation::ConfinedFolder& folder, const FolderStanding& at, const VFoundation::SString& name,
              uint32_t crc, uint64_t* length = nullptr, const ReadBack::Stop& stop = nullptr);

} // namespace InPlaceRule

} // namespace VInternet
