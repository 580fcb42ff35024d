#pragma once

#include "foundation/text/SString.h"

#include <mutex>

// Whether the drive of a package's download location takes its files, once a write there failed
// for the drive: a drive pulled out without being ejected stays mounted a while and fails every
// write (EIO; ENXIO or ENODEV once its device has gone), and one with errors may be made
// read-only (EROFS). Until a file can be made in the location again, every start of a file there
// is refused here, before any request goes to the server: another attempt could only fail the
// same way. Shared by a package and its files; any thread.
//
//   SString why;
//   if (!writes.TakesWrites(why)) ... the file fails for the drive, saying why
class LocationWrites {
public:
    LocationWrites(VFoundation::SString location, VFoundation::SString packageFolder);
    LocationWrites(const LocationWrites&) = delete;
    LocationWrites& operator=(const LocationWrites&) = delete;

    // A run of a file failed with the disk error `error` (0: none was noted). True, with why in a
    // sentence for the user, when the drive is the cause: its errno says so, or the location
    // refuses a file now; from then on every start is refused until it takes one again.
    bool BlameFailedRun(int error, VFoundation::SString& why);
    // True while no refusal stands, or once the location takes a file again (looked at afresh on
    // each call while one stands); else false with why.
    bool TakesWrites(VFoundation::SString& why);

    // Why a write into `folder` failed with `error`, named for the user without a final stop
    // ("The drive cannot be written: it has gone or failed (it holds <folder>)", "The disk holding
    // <folder> is full", "<folder> cannot be written: read-only", ...); empty for an error that
    // neither the drive nor the user's setting caused.
    static VFoundation::SString Describe(int error, const VFoundation::SString& folder);

private:
    VFoundation::SString Refused(int error);

    const VFoundation::SString m_location;
    const VFoundation::SString m_packageFolder;
    std::mutex m_lock;
    int m_refusal = 0; // under m_lock: the errno of the refusal that stands, 0 while none does
};
