// Fuzz target: the NFSv4 access list of a file, as the NFS client gives it from whatever the
// server sent. A list is read whole or not at all: with a byte less, or a word more after it, it
// cannot be read. A list that can be read, with an entry put first that denies writing to
// everyone, lets nobody write, and with one put first that lets everyone write, lets anyone
// write, whatever follows (a later entry never takes back what an earlier one gave); one that
// cannot stays so. A name is never shown longer than a hundred bytes. None of it reads past the
// bytes (the sanitizers watch that). The groups are read one fixed way, not from the user database,
// which a reading of its own would enumerate for every input.

#include "foundation/system/OtherWriters.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using VFoundation::ListedWriter;
using Kind = ListedWriter::Kind;

// A group of the user's alone; every other group has others in it.
constexpr gid_t kUsersAlone = 64998;

void Require(bool holds, const char* what)
{
    if (holds)
        return;
    std::fprintf(stderr, "nfs4_acl_fuzz: %s\n", what);
    std::abort();
}

std::string Word(uint32_t value)
{
    std::string bytes;
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((value >> shift) & 0xff));
    return bytes;
}

uint32_t CountOf(const std::string& list)
{
    uint32_t count = 0;
    for (size_t i = 0; i < 4; ++i)
        count = (count << 8) | static_cast<unsigned char>(list[i]);
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string list(reinterpret_cast<const char*>(data), size);
    struct stat file {};
    file.st_uid = geteuid();
    file.st_gid = 64999; // no group of the user's
    file.st_mode = S_IFREG | 0755;
    static const VFoundation::ListReading reading{geteuid(), [](gid_t group) { return group != kUsersAlone; },
                                                  VFoundation::Access::kWrite};
    const auto writer = [&file](const std::string& bytes) { return VFoundation::Nfs4ListWriter(bytes, file, reading); };
    const ListedWriter read = writer(list);
    Require(read.name.size() <= 100, "a name shown longer than a hundred bytes");
    const bool readable = read.kind != Kind::kUnreadable;
    if (readable) {
        Require(writer(list.substr(0, list.size() - 1)).kind == Kind::kUnreadable, "a list cut short is read");
        Require(writer(list + Word(0)).kind == Kind::kUnreadable, "a list with a word after it is read");
    }
    if (size >= 4 && CountOf(list) < UINT32_MAX) {
        // An entry for EVERYONE@, no flags, put first: a type (ALLOW 0, DENY 1) and an access mask.
        const auto everyoneFirst = [&list](uint32_t type, uint32_t mask) {
            return Word(CountOf(list) + 1) + Word(type) + Word(0) + Word(mask) + Word(9) +
                   std::string("EVERYONE@\0\0\0", 12) + list.substr(4);
        };
        const Kind denied = writer(everyoneFirst(1, 0xffffffffu)).kind;
        Require(readable ? denied == Kind::kNobody : denied == Kind::kUnreadable,
                "a list whose first entry denies writing to everyone lets someone write, or reads otherwise");
        // Writing data alone; the mode does not show the others writing.
        const Kind allowed = writer(everyoneFirst(0, 0x2)).kind;
        Require(readable ? allowed == Kind::kAnyone : allowed == Kind::kUnreadable,
                "a list whose first entry lets everyone write does not say anyone may, or reads otherwise");
    }
    return 0;
}
