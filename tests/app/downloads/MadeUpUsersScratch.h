#pragma once

// What the rows acted by two made-up users of one group share: their scratch folder with its own
// passwd and group files, the probe that acts as either of them (installer_rule_probe), and the
// commands a refusal gives the user to copy into a shell. Header only.

#include "tests/app/downloads/DownloadsTestSupport.h"
#include "tests/app/downloads/RefusalCommands.h"
#include "tests/support/MadeUpUsers.h"
#include "tests/support/StartProgram.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ZpTest {

// The value after "<key> " on its line of the probe's answer; "(none)" without one.
inline std::string ValueOf(const std::string& said, const std::string& key)
{
    const size_t at = said.find(key + " ");
    if (at == std::string::npos || (at > 0 && said[at - 1] != '\n'))
        return "(none)";
    const size_t start = at + key.size() + 1;
    return said.substr(start, said.find('\n', start) - start);
}

// An installer that says, into the probe's descriptor 50, the name it was started by and what the
// file "payload" beside it holds.
inline constexpr const char* kScriptFindingItsPayload =
    "#!/bin/sh\ncd \"$(dirname \"$0\")\" && printf 'genuine %s %s' \"$0\" \"$(cat payload)\" > /dev/fd/50\n";

inline constexpr uid_t kUser = 64410, kOther = 64411;
inline constexpr gid_t kUsersGroup = 64410, kSharedGroup = 64412;

// A scratch folder for a row acted by two made-up users, "zpuser" and "zpother" (in passwd and
// group files of the row's own, which the probe puts in place of the system's for itself alone),
// each with a namesake group (zpuser's listing zpother too, where asked), and "zpshare" listing
// both, of which each acts as a member. It holds the download location, "location", with the
// package folder "pkg" of zpuser's where asked.
struct MadeUpUsersScratch {
    explicit MadeUpUsersScratch(bool namesakeListsOther, bool makePackageFolder = true)
        : dir(MakeScratchDir("installer-made-up-users"))
    {
        WriteFileBytes(dir / "passwd", "root:x:0:0::/root:/bin/sh\n"
                                       "zpuser:x:64410:64410::/nonexistent:/bin/sh\n"
                                       "zpother:x:64411:64411::/nonexistent:/bin/sh\n");
        WriteFileBytes(dir / "group", std::string("root:x:0:\nzpuser:x:64410:") +
                                          (namesakeListsOther ? "zpother" : "") +
                                          "\nzpother:x:64411:\nzpshare:x:64412:zpuser,zpother\n");
        std::filesystem::create_directories(makePackageFolder ? folder : dir / "location");
    }

    // What the probe said doing Run as zpuser on the installer `name` of the package folder
    // `package` ("." for a single file), after following every command of the refusal with
    // `mend`, the expected CRC being that of `content`; its exit status.
    int RunAsTheUser(bool mend, const std::string& content, std::string& said, const std::string& package = "pkg",
                     const std::string& name = "setup.sh") const
    {
        char crcText[16];
        std::snprintf(crcText, sizeof crcText, "%x", ZlibCrc(content));
        return AsTheUser({mend ? "mend" : "run", crcText, package, name}, &said);
    }

    // Whether zpother, of the group zpshare, may still add a file of that name to the location.
    bool TheOtherMayAdd(const std::string& name) const { return AsTheOther({"add", name}, nullptr) == 0; }

    int AsTheUser(const std::vector<std::string>& what, std::string* said) const
    {
        return InTheLocation(kUser, std::to_string(kUsersGroup) + "," + std::to_string(kSharedGroup), what, said);
    }
    int AsTheOther(const std::vector<std::string>& what, std::string* said) const
    {
        return InTheLocation(kOther, std::to_string(kSharedGroup), what, said);
    }

    // The probe's exit status doing `what` as that user in the location, with the groups listed
    // (the first its own), what it said into `said` when given.
    int InTheLocation(uid_t user, const std::string& groups, const std::vector<std::string>& what,
                      std::string* said) const
    {
        std::vector<std::string> arguments = {"as",
                                              std::to_string(user),
                                              groups,
                                              (dir / "location").string(),
                                              (dir / "passwd").string(),
                                              (dir / "group").string()};
        arguments.insert(arguments.end(), what.begin(), what.end());
        return Probe(arguments, said);
    }

    // The probe's exit status given those arguments, what it said into `said` when given.
    static int Probe(const std::vector<std::string>& arguments, std::string* said)
    {
        int answer[2];
        if (pipe2(answer, O_CLOEXEC) != 0)
            return -1;
        const pid_t probe = StartProgram(ZP_INSTALLER_RULE_PROBE, arguments, answer[1], {});
        close(answer[1]);
        const std::string told = ReadToEnd(answer[0]);
        close(answer[0]);
        if (said)
            *said = told;
        int status = 0;
        if (probe <= 0 || waitpid(probe, &status, 0) != probe || !WIFEXITED(status))
            return -1;
        return WEXITSTATUS(status);
    }

    std::filesystem::path dir;
    std::filesystem::path folder = dir / "location" / "pkg";
};

} // namespace ZpTest
