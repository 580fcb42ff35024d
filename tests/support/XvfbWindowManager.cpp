#include "tests/support/XvfbWindowManager.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/XvfbDisplay.h"

#include <chrono>
#include <stdexcept>

namespace ZpTest {

namespace {

// openbox runs its start-up command once it manages the display; the command answers through a
// named pipe, as openbox writes its own messages to its standard output. The shell around it ends
// it when the lifeline (its standard input) closes.
constexpr const char* kLauncher = "mkfifo \"$2\" || exit 1; "
                                  "openbox --sm-disable --startup \"sh -c 'echo managing >$2'\" "
                                  "</dev/null >\"$1\" 2>&1 & manager=$!; "
                                  "read -r ready <\"$2\" && echo \"$ready\"; "
                                  "read -r _; kill $manager 2>/dev/null; wait $manager";

} // namespace

XvfbWindowManager& XvfbWindowManager::Get()
{
    static XvfbWindowManager manager;
    return manager;
}

XvfbWindowManager::XvfbWindowManager()
{
    XvfbDisplay::Get();
    const std::filesystem::path folder = MakeScratchDir("openbox");
    const std::string log = (folder / "openbox.log").string();
    try {
        m_manager.Start("openbox", {"sh", "-c", kLauncher, "openbox", log, (folder / "ready").string()},
                        std::chrono::seconds(20));
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(error.what()) + "\nopenbox log:\n" + ReadFileBytes(log));
    }
}

} // namespace ZpTest
