#pragma once

// A partial file as an earlier run of the download leaves it: its bytes, and the record of them
// beside it (ResumeRecord), made as the transfer that stopped at its end would have made it, so
// that a resume goes on from its end.

#include "foundation/files/ConfinedFolder.h"
#include "foundation/internet/ResumeRecord.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ZpTest {

inline void WritePartialFile(const std::filesystem::path& partial, const std::string& bytes)
{
    WriteFileBytes(partial, bytes);
    const std::string name = partial.filename().string();
    const size_t marker = name.rfind(".partdownload.");
    ASSERT_NE(marker, std::string::npos) << name << " is not named as a partial file is";
    VFoundation::ConfinedFolder folder;
    ASSERT_TRUE(folder.Open(VFoundation::SString(partial.parent_path().string()), VFoundation::SString(), false));
    ASSERT_TRUE(VInternet::ResumeRecord::MakeFor(
        folder, VFoundation::SString(name.substr(0, marker) + VInternet::ResumeRecord::kSuffix),
        VFoundation::SString(name)));
}

} // namespace ZpTest
