#pragma once

#include "app/downloads/DiskWriteCalls.h"
#include "foundation/files/MountedDrive.h"
#include "foundation/text/SString.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace VFoundation {
class VData;
}

// The folder of unfinished downloads ("RunningDownloads" in the application data folder): one
// file per unfinished package, added again at the next start. A descriptor package is kept as
// its descriptor bytes under "<package name>.zarndownload"; a single-file package as three
// fields (URL, download location, file name) under "<package name>.partdl", on one line as the
// records' fields are kept (JoinRecordFields), so that any name reads back as written (one kept
// by an earlier version holds them as three plain lines, read as they always were). Beside each,
// under its name followed by ".location", a record of where the package was set up: its download
// location and the drive that lay on (a package goes on where it began, not where the location
// points at the next start), then what the package held on that drive as far as it last knew,
// and the files without a CRC that had arrived with the length each arrived with (a file that
// lost bytes since, as on a drive pulled before they were written out, is fetched again).
// File names are made safe and unique; every file is written aside and renamed into place, so a
// file is either whole or absent. The folder itself is plain file handling: which packages go
// in is the download manager's business.
//
// The record's first line is the folder and its drive (DriveRecord); each further line a tag, a
// tab and its fields: "added\t<n>" (where the package came in the order packages were added,
// counted from 1), "held\t<bytes>", "arrived\t<length>\t<path in the package folder>" and
// "refused\t<words>" (what the user was told of a folder its last run was refused, which the next
// start does not meet again on its own). A record of an earlier version holds the first line alone,
// or no "added" line (its package came before any that has one); tags it does not know are skipped,
// so an earlier version reads a later one's record as it always did.
class UnfinishedDownloads {
public:
    static constexpr const char* kDescriptorExtension = "zarndownload";
    static constexpr const char* kSingleFileExtension = "partdl";
    // The longest package name kept in a file name, in bytes.
    static constexpr unsigned kMaxNameBytes = 200;
    // A single-file record larger than this is not read.
    static constexpr size_t kMaxRecordBytes = 64 * 1024;

    // Added to a kept file's name for the record of its place.
    static constexpr const char* kPlaceSuffix = ".location";

    // A record larger than this is not read: room for an arrival for every file a ticket may list
    // (and one of more arrivals than that is refused as it is read).
    static constexpr size_t kMaxPlaceBytes = 32 * 1024 * 1024;

    // A file of a package, without a CRC to check it by, that had arrived: its path in the package
    // folder and the length it arrived with.
    struct ArrivedFile {
        std::string path;
        int64_t length = 0;
    };

    // Where a package was set up: its download location and the drive it lay on (unknown: an
    // empty mount point); where it came in the order packages were added (0: not known); what it
    // held there as far as it last knew; the files that had arrived; why its last run was refused
    // a folder (empty: it was not).
    struct Place {
        VFoundation::SString location;
        VFoundation::SMountedDrive drive;
        uint64_t order = 0;
        uint64_t bytesHeld = 0;
        std::vector<ArrivedFile> arrived;
        VFoundation::SString refusal;
    };

    // The three fields of a single-file package.
    struct SingleFileRecord {
        VFoundation::SString url;
        VFoundation::SString location;
        VFoundation::SString name;
    };

    explicit UnfinishedDownloads(VFoundation::SString folder);

    const VFoundation::SString& Folder() const { return m_folder; }

    // "<name>.<extension>" for a package name, unique against `taken`: the name with "/", "\" and
    // control characters replaced by "_", a leading "." (a hidden file, which the restore skips)
    // replaced by "_", "Download" for an empty name, cut to kMaxNameBytes at a character
    // boundary, and " 2", " 3", ... added when the name is taken.
    static VFoundation::SString MakeFileName(const VFoundation::SString& packageName, const char* extension,
                                             const std::set<std::string>& taken);

    // Writes the bytes as the file `fileName` of the folder (made when missing), replacing a
    // file of that name only once they are on the disk, so a power cut never leaves an empty
    // ticket where a whole one was; true once the file is on the disk under its name (the folder
    // synced), so that what is done after it is never found without it after a power cut. False
    // when it could not: with nothing changed and no temporary file left, or, where the folder
    // could not be synced at the end, with the file in place though nothing says it is on the disk.
    bool Write(const VFoundation::SString& fileName, const VFoundation::VData& bytes) const;
    // The system calls a file is written with; a test puts a failing disk in their place, and
    // null gives back the system's own.
    static void SetWriteCalls(const DiskWriteCalls* calls);
    bool Exists(const VFoundation::SString& fileName) const;
    // Unlinks the file `fileName` of the folder.
    void Delete(const VFoundation::SString& fileName) const;
    // Moves the file `fileName` of the folder to the Trash, or unlinks it where no Trash takes it.
    void Discard(const VFoundation::SString& fileName) const;
    // The same for any file, by its full path.
    static void DiscardPath(const VFoundation::SString& path);

    // Full paths of the folder's files with the extension (any case), hidden ones skipped, in
    // name order; empty when the folder cannot be listed.
    std::vector<VFoundation::SString> List(const char* extension) const;
    // The text kept for a single-file package.
    static VFoundation::SString SingleFileText(const SingleFileRecord& record);
    // Reads a single-file record: false when the file cannot be read, is too large, or is damaged
    // (a line of fields that are not three). In one written by an earlier version (three plain
    // lines, the first without a tab, as no address taken holds one), missing lines read as empty.
    static bool ReadSingleFile(const VFoundation::SString& path, SingleFileRecord& record);
    // Removes the temporary files of a write that was cut short. None is taken for a kept file: its
    // bytes may be partly written or not on the disk, and its name does not say which kept file it
    // was to become. Nothing is lost by that: a write counts only once its file is on the disk under
    // its own name, and nothing acts on it before (no package added is handed a file before its
    // kept file and its record are written), so a leftover is a package whose addition never ended
    // or a record whose earlier state still stands.
    void RemoveLeftovers() const;

    // The record of the place of the kept file `fileName`: written before the kept file, so that
    // no kept file of this program is ever without it; false when it could not be.
    bool WritePlace(const VFoundation::SString& fileName, const Place& place) const;
    // The record's text, the arrivals in the order of their paths: the same place gives the same text.
    static VFoundation::SString PlaceRecord(const Place& place);
    // False when the kept file has no record (one kept before records were: HasPlace tells), or
    // its record cannot be read (damaged, too large, or naming no folder).
    bool ReadPlace(const VFoundation::SString& fileName, Place& place) const;
    bool HasPlace(const VFoundation::SString& fileName) const;
    void DeletePlace(const VFoundation::SString& fileName) const;
    // Deletes the records whose kept file has gone (a package completed, or a file discarded).
    void RemoveUnclaimedPlaces() const;

private:
    VFoundation::SString PathOf(const VFoundation::SString& fileName) const;
    // Write, with the folder open as `folderFd`.
    bool WriteAside(const DiskWriteCalls& calls, int folderFd, const VFoundation::SString& fileName,
                    const VFoundation::VData& bytes) const;

    VFoundation::SString m_folder;
};
