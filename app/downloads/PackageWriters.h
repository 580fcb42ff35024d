#pragma once

#include "app/downloads/InstallerWriters.h"
#include "foundation/files/ConfinedFolder.h"
#include "foundation/system/PathWriters.h"
#include "foundation/text/SString.h"

#include <optional>
#include <string>

#include <sys/stat.h>

// Whether all of a package of the download location is the user's alone (VFoundation::IsUsersAlone):
// the folders from the location down to its package folder, the package folder, and everything
// below it, each reached from the folder holding it without following a link. An installer reads
// the files beside it: whoever may write any of them, or put another in its place, may change what
// it does, whatever its own file holds. Main thread (Run's judgement).
//
//   PackageWriters package;
//   if (!package.Open("/data/Downloads", "Pack") || !package.JudgeContents(installer)) ... package.Refusal()
class PackageWriters {
public:
    // Reaches the package folder `below` the download location (trusted as it stands), judging
    // each folder on the way and the package folder; false when one is not the user's alone, or
    // the package folder cannot be reached.
    bool Open(const VFoundation::SString& location, const std::string& below);
    // Judges everything below the package folder, the installer held open (`installer` describes
    // it) among it; false when something is not the user's alone, or the installer was not met
    // there (it was moved meanwhile), or folders nest too deep to be judged.
    bool JudgeContents(const struct stat& installer);

    // Why the installer is refused, in words for the user, once Open or JudgeContents returned false.
    std::string Refusal() const;
    // The same where the installer itself is not the user's alone.
    std::string InstallerRefusal(const VFoundation::OtherWriters& writers) const;

    // Whether the user's "rm -r" would remove all of the folder `below` the download location:
    // every folder in it that holds anything lets the user change it (and, with its sticky bit, is
    // the user's or holds only the user's), however another user made it. A remedy removes a
    // folder only so.
    static bool UserMayRemoveWhole(const VFoundation::SString& location, const std::string& below);

private:
    // What was found not to be the user's alone, the first of it.
    struct Found {
        InstallerRule::PackagePart part = InstallerRule::PackagePart::kPackageFolder;
        VFoundation::SString path;
        VFoundation::OtherWriters writers;
    };

    // Judges the entry `name` of the open folder `parent` (found at `path`); false when it is not
    // the user's alone. A folder that is goes to `folderFd` (else -1).
    bool JudgeEntry(int parent, const char* name, const VFoundation::SString& path, const struct stat& installer,
                    int& folderFd);
    bool Refuse(InstallerRule::PackagePart part, const VFoundation::SString& path,
                const VFoundation::OtherWriters& writers);
    bool UserMayRemoveWhole() const { return UserMayRemoveWhole(m_location, m_below); }

    VFoundation::ConfinedFolder m_folder;
    VFoundation::SString m_location;
    std::string m_below;
    VFoundation::SString m_path;
    int m_openError = 0; // why the package folder could not be reached
    bool m_installerMet = false;
    bool m_tooDeep = false;
    std::optional<Found> m_found;
};
