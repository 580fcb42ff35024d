#pragma once

// The session store's folder on a small drive of its own, which a test fills up and frees again as
// a disk does: the store's saves then fail as they do on a full disk (ENOSPC), and succeed again
// once there is room. A program that uses it enters a mount namespace of its own before its first
// test (ZpTest::OwnMountNamespace, as a global environment), so that no mount is left on the
// machine whatever becomes of it.

#include "lib/vesmar/internal/Utils.h"
#include "tests/app/downloads/DriveFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace ZpTest {

// A tmpfs of a few pages on the storage folder for the scope; none, with the reason, where this
// machine cannot mount one.
class StoreDrive {
public:
    StoreDrive()
    {
        m_whyNot = EnterPrivateMountNamespace();
        if (!m_whyNot.empty())
            return;
        const std::string folder = vantrix::vesmar::internal::storageFolder();
        std::filesystem::create_directories(folder);
        if (::mount("zp-store", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") != 0)
            m_whyNot = std::string("mounting a tmpfs is not permitted here (") + std::strerror(errno) + ")";
    }
    ~StoreDrive()
    {
        if (m_whyNot.empty()) {
            EXPECT_EQ(::umount2(vantrix::vesmar::internal::storageFolder().c_str(), MNT_DETACH), 0)
                << std::strerror(errno);
        }
    }
    StoreDrive(const StoreDrive&) = delete;
    StoreDrive& operator=(const StoreDrive&) = delete;

    // Empty where the drive is there.
    const std::string& WhyNot() const { return m_whyNot; }
    // Takes every byte left, until the drive says it is full.
    void Fill()
    {
        const int file = ::open(Filler().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0) << std::strerror(errno);
        const std::string block(4096, 'x');
        while (::write(file, block.data(), block.size()) > 0) {
        }
        const int full = errno;
        ::close(file);
        ASSERT_EQ(full, ENOSPC) << std::strerror(full);
    }
    // Room again.
    void Free() { std::filesystem::remove(Filler()); }

private:
    static std::string Filler() { return vantrix::vesmar::internal::storageFolder() + "filler"; }

    std::string m_whyNot;
};

} // namespace ZpTest
