#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>

namespace VFoundation {

// The system's write, or a stand-in of the same shape (a test's failing disk).
using WriteFunction = ssize_t (*)(int fd, const void* bytes, size_t count);

// Writes every byte, through interruptions and short writes: false with errno set (EIO when the
// file takes no more).
bool WriteAll(int fd, const void* bytes, size_t size, WriteFunction write = ::write);

// How many letters or digits follow the prefix of a name made by CreateUniquelyNamed.
inline constexpr size_t kUniqueNameLetters = 6;

// Makes a file named `prefix` and kUniqueNameLetters random letters or digits through `create`,
// which must make it exclusively (O_CREAT | O_EXCL): a name already taken, by another writer or a
// link planted there, is tried again with other letters. The descriptor with its name, or -1
// with errno set.
int CreateUniquelyNamed(const std::string& prefix, std::string& name,
                        const std::function<int(const char* name)>& create);

} // namespace VFoundation
