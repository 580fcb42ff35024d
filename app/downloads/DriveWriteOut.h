#pragma once

#include "foundation/text/SString.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VFoundation {
class ConfinedFolder;
}

// Writes a download's files out to the device of the drive they lie on: their bytes, and the
// names the folders holding them give them (the folders the download made included, up to the
// download location), so that a power cut or a stick pulled out right after finds them whole.
// Nothing may say a file is there before this returns 0.
//
// One sync of the whole drive (syncfs) costs one call however many files there are, but it reaches
// the device only where the file system's own sync flushes it (ext4, xfs, btrfs). So how a drive is
// written out depends on what its syncs reach:
// - ext4, xfs, btrfs: one sync of the drive, where the files are too many for writing each out by
//   itself to pay (each sync of a file may wait for the drive once).
// - FAT, exFAT and NTFS, by the kernel or by a FUSE program on a block device (a stick as a desktop
//   mounts it): a sync of any one file writes that file out and then flushes the whole device, so
//   each file's sync would cost the stick a flush. The drive's sync hands every file and name to
//   the driver or program, and a single sync after it carries them all to the device.
// - Any other (a FUSE drive not on a block device, a network drive): nothing is known of what its
//   syncs reach, so each file is written out by itself (its data, then each folder's names).
// The drive's sync also waits for what other programs write to the drive.
//
//   DriveWriteOut writeOut(location);
//   writeOut.AddFolder("Pack");
//   writeOut.AddFile("Pack/sub/a.bin");
//   if (const int error = writeOut.Run(); error != 0) ... nothing is said to be there
class DriveWriteOut {
public:
    // Whether to stop: from flags other threads set, read without a lock.
    using Stop = std::function<bool()>;

    // Files and folders are named below `location`, which is trusted as it stands; below it
    // nothing is reached through a link.
    explicit DriveWriteOut(VFoundation::SString location);

    // A file by its path below the location ("Pack/sub/a.bin"): its data, and its name with those
    // of the folders above it.
    void AddFile(const std::string& pathBelowLocation);
    // A folder by its path below the location ("" for the location itself): its name, and those of
    // the folders above it (its own entries only as far as they are files added).
    void AddFolder(const std::string& pathBelowLocation);

    // Writes out every file and folder added; 0, or the errno of the first step the drive failed
    // (a file that cannot be opened fails it too). It waits for the drive. Written out file by file,
    // it may take a slow drive's wait per file (seconds for thousands of files), so a quit must not
    // wait for it: `stop` is asked before each step (one file's sync, one folder's, the drive's),
    // and ECANCELED says it stopped. A step under way is not cut short: the kernel finishes a sync.
    int Run(const Stop& stop = {}) const;

    // The calls that ask the drive to write out: a file's data, a folder's names, the whole drive.
    // A test puts a drive of its own in their place (null: the system's again), to fail one step
    // alone, to see which files each write-out asks for, or to slow each step to a stick's pace.
    struct SyncCalls {
        int (*syncFileData)(int fd);
        int (*syncFolder)(int fd);
        int (*syncDrive)(int fd);
    };
    static void SetSyncCalls(const SyncCalls* calls);

    // Up to this many files, each written out by itself costs a drive whose sync reaches its device
    // about what one sync of the drive does, and never waits for what other programs write there;
    // more are written out by one sync there. Each file's sync commits the journal once (a few
    // milliseconds on an SSD): four files of 256 MiB took as long either way on ext4, while 16 of
    // 64 MiB took up to a third longer, and 8 of 1 MiB three times as long (30 against 10 ms).
    static constexpr size_t kMostFilesOneByOne = 4;

private:
    int RunFileByFile(const Stop& stop) const;
    int RunByOneDeviceFlush(const VFoundation::ConfinedFolder& location, const Stop& stop) const;

    VFoundation::SString m_location;
    // Each folder below the location ("" for the location) with the names of the files in it to
    // write out; every folder above one is listed too, as it holds that one's name.
    std::map<std::string, std::vector<std::string>> m_folders;
    size_t m_fileCount = 0;
};
