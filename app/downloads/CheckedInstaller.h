#pragma once

#include "app/downloads/FolderOrigin.h"
#include "foundation/system/PathWriters.h"
#include "foundation/text/SString.h"

#include <memory>

namespace InstallerRule {

// The installer's file as it was judged, held open with the folder the judgement walked to: what
// is made executable and started is this file, whatever its path stands for by then. It keeps
// what the judgement found of that folder's place in the tree, and the rule the judgement asked,
// so that whatever asks again for the same Run (its start, which looks again at who may put
// another file under a script's name) asks the same rule without asking the user database again.
class CheckedInstaller {
public:
    CheckedInstaller() = default;
    ~CheckedInstaller();
    CheckedInstaller(const CheckedInstaller&) = delete;
    CheckedInstaller& operator=(const CheckedInstaller&) = delete;

    // The file, open for reading and close-on-exec; -1 when none is held.
    int Descriptor() const { return m_fd; }
    // The folder holding it, open and close-on-exec, and its name there.
    int FolderDescriptor() const { return m_folderFd; }
    const VFoundation::SString& Name() const { return m_name; }
    FolderOrigin OriginOfFolder() const { return m_origin; }
    // The standing inside the folder holding it, as the judgement walked to it from the root.
    const VFoundation::Standing& FolderStanding() const { return m_standing; }
    // The rule the judgement asked; null when nothing was judged.
    VFoundation::PathWriters* Writers() const { return m_writers.get(); }

    // Takes the descriptors (either may be -1), the name, who made the folder, and what the
    // judgement found of the folder; what was held is closed.
    void Hold(int folderFd, int fd, const VFoundation::SString& name, FolderOrigin origin,
              std::shared_ptr<VFoundation::PathWriters> writers, VFoundation::Standing standing);
    void Reset() { Hold(-1, -1, VFoundation::SString(), FolderOrigin::kNotOurs, nullptr, {}); }

private:
    int m_folderFd = -1;
    int m_fd = -1;
    VFoundation::SString m_name;
    FolderOrigin m_origin = FolderOrigin::kNotOurs;
    std::shared_ptr<VFoundation::PathWriters> m_writers;
    VFoundation::Standing m_standing;
};

} // namespace InstallerRule
