#pragma once

// The shell commands a refusal of Run gives the user to copy, as a user following the box reads
// them out of its words. Header only, for the test programs and the probe they start.

#include <string>
#include <vector>

namespace ZpTest {

// The shell commands a refusal gives the user to copy, in the order given: each begins with a
// command word and ends with its first quoted argument, the path it changes.
inline std::vector<std::string> CommandsIn(const std::string& reason)
{
    std::vector<std::string> commands;
    for (size_t at = 0; at < reason.size(); ++at) {
        // A name in double quotes names a path, never a command.
        if (reason[at] == '"') {
            at = reason.find('"', at + 1);
            if (at == std::string::npos)
                break;
            continue;
        }
        bool starts = false;
        for (const char* word : {"chmod ", "setfacl ", "nfs4_setfacl ", "rm "})
            starts = starts || (reason.compare(at, std::string(word).size(), word) == 0 &&
                                (at == 0 || reason[at - 1] == ' ' || reason[at - 1] == '('));
        if (!starts)
            continue;
        size_t end = at;
        bool quoted = false;
        while (end < reason.size() && !(quoted && reason[end] == ' ')) {
            const char c = reason[end];
            if (c == '"' || c == '\'') {
                end = reason.find(c, end + 1);
                if (end == std::string::npos)
                    return commands;
                quoted = true;
            } else if (c == '\\') {
                ++end;
            } else if (c == ' ' || c == ')' || c == ',') {
                if (quoted)
                    break;
            }
            ++end;
        }
        commands.push_back(reason.substr(at, end - at));
        at = end;
    }
    return commands;
}

} // namespace ZpTest
