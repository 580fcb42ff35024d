#pragma once

#include <filesystem>
#include <string>

#include <unistd.h>

// The first statement of a row whose guard is a permission the superuser passes by (a read-only
// file, a folder the user may not write into): as the superuser, who would pass the row with the
// guard removed, it is skipped, and the program's "<name>_as_user" entry runs it as an
// unprivileged user instead (zp_add_test's AS_USER names the row there).
#define ZP_RUN_AS_A_USER()                                                                                             \
    if (::geteuid() == 0)                                                                                              \
    GTEST_SKIP() << "the superuser passes every permission check: this row runs in the _as_user entry"

namespace ZpTest {

// The temporary folder that stands in for HOME during a test run. TestMain creates it,
// points HOME and every XDG_* variable into it and removes it when the run ends.
const std::filesystem::path& TestHome();

// Root of the source tree (tests find their fixtures and the service rig through it).
std::filesystem::path SourceDir();

// A fresh, empty folder, unique per call, that others may reach from the root (ScratchRoot.h says
// where: under the test home, where others reach it); without a test home (a benchmark), under a
// temporary folder of the program's own.
std::filesystem::path MakeScratchDir(const std::string& stem);

// Reads a whole file as bytes ("" when missing).
std::string ReadFileBytes(const std::filesystem::path& path);

// Writes bytes to a file, creating parent folders.
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// What a command run through the shell writes to its standard output.
std::string CommandOutput(const std::string& command);

} // namespace ZpTest
