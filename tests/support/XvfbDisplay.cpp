#include "tests/support/XvfbDisplay.h"

#include "tests/support/TestEnvironment.h"

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace ZpTest {

namespace {

// Xvfb announces its display number on standard output (-displayfd 1); the shell around it
// ends it when the lifeline (its standard input) closes.
constexpr const char* kLauncher = "Xvfb -displayfd 1 -screen 0 1440x900x24 -nolisten tcp -noreset "
                                  "</dev/null 2>\"$1\" & server=$!; "
                                  "read -r _; kill $server 2>/dev/null; wait $server";

} // namespace

XvfbDisplay& XvfbDisplay::Get()
{
    static XvfbDisplay display;
    return display;
}

XvfbDisplay::XvfbDisplay()
{
    const std::string log = (MakeScratchDir("xvfb") / "xvfb.log").string();
    std::string number;
    try {
        number = m_server.Start("Xvfb", {"sh", "-c", kLauncher, "xvfb", log}, std::chrono::seconds(20));
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(std::string(error.what()) + "\nXvfb log:\n" + ReadFileBytes(log));
    }
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("Xvfb: unexpected display number '" + number + "'\nXvfb log:\n" + ReadFileBytes(log));
    m_name = ":" + number;
    setenv("DISPLAY", m_name.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    // No accessibility bus and no settings daemon to look for: the tests run without a session.
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);
}

bool XvfbDisplay::Xdotool(const std::vector<std::string>& arguments) const
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (auto& argument : argv)
        args.push_back(argument.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace ZpTest
