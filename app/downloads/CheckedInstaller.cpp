/*
 * Owns two descriptors and closes them on replacement, reset or destruction.
 */
#include "app/downloads/CheckedInstaller.h"

#include <utility>

#include <unistd.h>

namespace InstallerRule {

CheckedInstaller::~CheckedInstaller() { Reset(); }

// The old descriptors are closed before the new ones are stored, so the caller must not pass in
// those already held; ownership of the new ones moves here.
void CheckedInstaller::Hold(int folderFd, int fd, const VFoundation::SString& name, FolderOrigin origin,
                            std::shared_ptr<VFoundation::PathWriters> writers, VFoundation::Standing standing)
{
    if (m_fd >= 0)
        close(m_fd);
    if (m_folderFd >= 0)
        close(m_folderFd);
    m_folderFd = folderFd;
    m_fd = fd;
    m_name = name;
    m_origin = origin;
    m_writers = std::move(writers);
    m_standing = std::move(standing);
}

} // namespace InstallerRule
