#pragma once

// The engine runner acted by the made-up user "zpuser" of MadeUpUsersScratch (through the helper
// as_made_up_user), with a home of its own, for the rows of a download as another user than the
// superuser: started, run to its end, or killed once something has happened. Header only.

#include "tests/app/downloads/MadeUpUsersScratch.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ZpTest {

// A home of zpuser's own (0700) in the scratch folder, holding a copy of the rig's CA as "ca.pem".
inline std::filesystem::path MakeTheUsersHome(const MadeUpUsersScratch& scratch, const std::filesystem::path& ca)
{
    const std::filesystem::path home = scratch.dir / "home";
    std::filesystem::create_directories(home);
    std::filesystem::copy_file(ca, home / "ca.pem", std::filesystem::copy_options::overwrite_existing);
    if (chown(home.c_str(), kUser, kUsersGroup) != 0 || chmod(home.c_str(), 0700) != 0)
        return {};
    return home;
}

// The engine runner started as zpuser, with a home of its own: its process id, or -1.
inline pid_t StartRunnerAsTheUser(const MadeUpUsersScratch& scratch, const std::filesystem::path& home,
                                  const std::vector<std::string>& arguments, const std::filesystem::path& output)
{
    std::vector<std::string> args = {ZP_AS_MADE_UP_USER,
                                     std::to_string(kUser),
                                     std::to_string(kUsersGroup) + "," + std::to_string(kSharedGroup),
                                     (scratch.dir / "passwd").string(),
                                     (scratch.dir / "group").string(),
                                     ZP_ENGINE_RUNNER};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"HOME=" + home.string(),
                                            "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                            "XDG_DATA_HOME=" + (home / ".local/share").string(),
                                            "XDG_STATE_HOME=" + (home / ".local/state").string(),
                                            "XDG_CACHE_HOME=" + (home / ".cache").string(),
                                            "XDG_RUNTIME_DIR=" + (home / "run").string(),
                                            "TMPDIR=" + home.string(),
                                            "PATH=/usr/bin:/bin",
                                            "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/zp-test-system-bus"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LANG"})
        if (const char* value = std::getenv(name))
            environment.push_back(std::string(name) + "=" + value);
    std::vector<char*> envp;
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (output.string() + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return started == 0 ? pid : -1;
}

// The runner's exit status, -1 when it was killed or did not end by itself within the bound (which
// only keeps a broken row from hanging).
inline int WaitForRunner(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the runner as zpuser until `happened` holds (looked at every millisecond), and kills it
// then: false when it ended by itself first. What it wrote on its standard error goes to `said`.
inline bool RunUntil(const MadeUpUsersScratch& scratch, const std::filesystem::path& home,
                     const std::vector<std::string>& arguments, const std::filesystem::path& output, std::string& said,
                     const std::function<bool()>& happened)
{
    const pid_t runner = StartRunnerAsTheUser(scratch, home, arguments, output);
    if (runner <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = false;
    while (!(ended = waitpid(runner, nullptr, WNOHANG) == runner) && !happened() &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ended) {
        kill(runner, SIGKILL);
        waitpid(runner, nullptr, 0);
    }
    said = ReadFileBytes(output.string() + ".err");
    return !ended;
}

} // namespace ZpTest
