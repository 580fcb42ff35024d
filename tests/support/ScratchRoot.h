#pragma once

// Where a test program's scratch folders (MakeScratchDir) go. Rows acted by other users (made-up
// users, the user of the _as_user entries) and rows about what others may do there need others to
// reach them from the root, as they reach most homes. A temporary folder inside a folder only its
// owner may enter (pam_tmpdir makes one for each user, and so do many CI runners) bars them: the
// scratch folders then go to a folder of the program's own where everyone may search, and nothing
// on the way to the temporary folder is opened to anyone.

#include <filesystem>

namespace ZpTest {

// Whether someone who owns no folder on the way, is in none of their groups and is named in none
// of their access lists may search every folder from the root down to `folder`, itself included.
bool EveryoneMaySearchDownTo(const std::filesystem::path& folder);

// The folder to make the scratch folders of a program in, whose test home is `home`: "scratch" in
// the home where everyone may reach the home. Else a folder made for it, of a name nobody can
// tell beforehand, in the first shared temporary folder everyone reaches where nobody else may
// move it away (the superuser's, and sticky where others may write there), which others may
// search but not list, as the home; the caller removes it. The home's "scratch" again, with a
// warning, where there is no such folder.
std::filesystem::path MakeScratchRoot(const std::filesystem::path& home);

} // namespace ZpTest
