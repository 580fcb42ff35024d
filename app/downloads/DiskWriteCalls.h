#pragma once

#include "foundation/files/FileWriting.h"

#include <sys/types.h>

#include <cstddef>

// The system calls a small record file is written with. A test puts a failing disk in their place
// to see that a write which did not reach the disk is reported as failed and leaves nothing half
// done; each user keeps its own table of the system's calls (`sync` may be fsync or fdatasync).
struct DiskWriteCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* bytes, size_t count);
    int (*sync)(int fd);
    int (*close)(int fd);

    // Writes every byte through `write`, which may stop early as the system's may.
    bool WriteWhole(int fd, const void* bytes, size_t count) const
    {
        return VFoundation::WriteAll(fd, bytes, count, write);
    }
};
