#pragma once

#include "foundation/text/SString.h"

#include <cstdint>
#include <functional>

// What "Run" does with a finished package's installer, the same from the downloads row and from
// the history. Only an installer inside its package folder, itself inside the download location,
// reached from that location one folder at a time without following a link, a regular file with
// no other name (not a link, not a hard link, never a FIFO or device) and, when its CRC is known,
// with that CRC, is used at all; the check never blocks. It is started as a program, without a
// shell, when it is an ELF executable, an ".AppImage" or a script beginning with "#!" (and only
// then is its execute bit set, for the user alone); any other file is opened with its default
// application. Without an installer, or with the package folder named as one, the folder is
// shown.
namespace InstallerRule {

enum class Action { kStart, kOpen, kShowFolder, kRefuse };

// The installer's file as it was judged, held open: what is made executable and started is this
// file, whatever its path stands for by then.
class CheckedInstaller {
public:
    CheckedInstaller() = default;
    ~CheckedInstaller();
    CheckedInstaller(const CheckedInstaller&) = delete;
    CheckedInstaller& operator=(const CheckedInstaller&) = delete;

    // The descriptor, open for reading and close-on-exec; -1 when none is held.
    int Descriptor() const { return m_fd; }
    void Reset(int fd = -1);

private:
    int m_fd = -1;
};

// Decides, and for kStart sets the user's execute bit and keeps the installer's file in `checked`.
// `downloadLocation` is trusted as it stands; every folder below it, the package folder included,
// is not. `expectedCrc` may be null. For kRefuse, `reason` says why, for the log.
Action Prepare(const VFoundation::SString& installer, const VFoundation::SString& packageFolder,
               const VFoundation::SString& downloadLocation, const uint32_t* expectedCrc, VFoundation::SString& reason,
               CheckedInstaller& checked);

// Called once the installer has been judged, before it is made executable or started: the moment a
// test plants a link or swaps a file in. Null for none.
void SetJudgedHook(std::function<void()> hook);

} // namespace InstallerRule
