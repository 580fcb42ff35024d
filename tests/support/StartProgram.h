#pragma once

// Starting a second process of a test (a probe) and leaving it running. Header only.

#include <spawn.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace ZpTest {

// Starts the program with the arguments, its standard output into `output` when given, and the
// given descriptors of ours at the given numbers in it: its process id, 0 when it did not start.
inline pid_t StartProgram(const char* program, const std::vector<std::string>& arguments, int output = -1,
                          const std::vector<std::pair<int, int>>& fds = {})
{
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0)
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    for (const auto& [ours, theirs] : fds)
        posix_spawn_file_actions_adddup2(&actions, ours, theirs);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : 0;
}

} // namespace ZpTest
