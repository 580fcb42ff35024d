#pragma once

// Folders that no entry point of a download location may take, made under the test home, with
// the reason the user is given for each. Shared by the tests of every entry point: the
// preferences dialog, the folder chosen when the disk is short, and the stored preference.

#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace ZpTest {

struct UnusableFolderCase {
    std::string what;
    std::string folder;
    std::string reason;
    // The preference file holds UTF-8 text only: some folders cannot even be written there.
    bool storable = true;
};

inline std::vector<UnusableFolderCase> UnusableFolderCases()
{
    namespace fs = std::filesystem;
    const fs::path scratch = MakeScratchDir("unusable");
    const fs::path file = scratch / "notes.txt";
    WriteFileBytes(file, "notes\n");
    const fs::path autostart = TestHome() / ".config" / "autostart";
    fs::create_directories(autostart);
    const fs::path toAutostart = scratch / "to-autostart";
    fs::create_directory_symlink(autostart, toAutostart);
    const fs::path hidden = scratch / ".hidden";
    fs::create_directory(hidden);
    const fs::path toHidden = scratch / "to-hidden";
    fs::create_directory_symlink(hidden, toHidden);
    const fs::path loop = scratch / "loop";
    fs::create_directory_symlink(loop, loop);
    const fs::path latin1 = scratch / "caf\xE9";
    fs::create_directory(latin1);
    const std::string home = TestHome().string();
    const std::string above = TestHome().parent_path().string();
    const std::string risk = ", where downloads could replace your own settings.";
    // Only the superuser may write into the system's folders; everyone else is refused for that.
    const auto systemFolder = [](const std::string& folder) {
        return geteuid() == 0 ? "\"" + folder +
                                    "\" is a folder of the system, where downloads could replace its "
                                    "programs and settings."
                              : "Zarn Pellucor may not write into the folder \"" + folder + "\".";
    };
    return {
        {"relative", "Music/Downloads", "\"Music/Downloads\" is not the full path of a folder."},
        {"missing", (scratch / "missing").string(),
         "The folder \"" + (scratch / "missing").string() + "\" does not exist."},
        {"link loop", loop.string(), "The folder \"" + loop.string() + "\" does not exist."},
        {"file", file.string(), "\"" + file.string() + "\" is not a folder."},
        {"/proc", "/proc", "\"/proc\" is a folder of the system, not one for files."},
        {"home", home, "\"" + home + "\" is your home folder" + risk},
        {"above the home", above, "\"" + above + "\" holds your home folder" + risk},
        {"the root", "/", "\"/\" holds your home folder" + risk},
        {"settings", (TestHome() / ".config").string(),
         "\"" + (TestHome() / ".config").string() + "\" is one of your settings folders" + risk},
        {"in the settings", autostart.string(),
         "\"" + autostart.string() + "\" lies in one of your settings folders" + risk},
        {"link into the settings", toAutostart.string(),
         "\"" + toAutostart.string() + "\" lies in one of your settings folders" + risk},
        {"system", "/etc", systemFolder("/etc")},
        {"in the system", "/usr/local", systemFolder("/usr/local")},
        {"the system's running state", "/run", systemFolder("/run")},
        {"hidden", hidden.string(), "\"" + hidden.string() + "\" is a hidden folder."},
        {"link to hidden", toHidden.string(), "\"" + toHidden.string() + "\" is a hidden folder."},
        {"not UTF-8", latin1.string(),
         "The name of the folder \"" + (scratch / "caf\xEF\xBF\xBD").string() +
             "\" is not UTF-8 text, so it cannot be stored.",
         false},
    };
}

} // namespace ZpTest
