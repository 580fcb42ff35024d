#include "app/downloads/LocationWrites.h"

#include "foundation/files/WriteFailure.h"

#include <cerrno>
#include <utility>

using VFoundation::SString;

LocationWrites::LocationWrites(SString location, SString packageFolder)
    : m_location(std::move(location)),
      m_packageFolder(std::move(packageFolder))
{}

bool LocationWrites::BlameFailedRun(int error, SString& why)
{
    // A run that failed at a step the downloader does not name (a set-aside, a CRC read, a folder
    // it took for a link) is the drive's too when the drive takes nothing now.
    if (!VFoundation::IsDriveFailure(error))
        error = VFoundation::WhyFolderRefusesWrites(m_location);
    if (!VFoundation::IsDriveFailure(error))
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    why = Refused(error);
    return true;
}

bool LocationWrites::TakesWrites(SString& why)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_refusal == 0)
        return true;
    const int error = VFoundation::WhyFolderRefusesWrites(m_location);
    if (!VFoundation::IsDriveFailure(error)) {
        m_refusal = 0;
        return true;
    }
    why = Refused(error);
    return false;
}

SString LocationWrites::Refused(int error)
{
    m_refusal = error;
    return Describe(error, m_packageFolder) + ".";
}

SString LocationWrites::Describe(int error, const SString& folder)
{
    // The reason before the folder: a row cuts a long line at its edge.
    if (error == EIO || error == ENXIO || error == ENODEV)
        return "The drive cannot be written: it has gone or failed (it holds " + folder + ")";
    return VFoundation::DescribeWriteError(error, folder);
}
