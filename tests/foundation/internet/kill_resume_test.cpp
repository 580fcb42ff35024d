// A download process killed outright (SIGKILL, no clean-up at all) and started again on the same
// destination completes the file and fetches only the bytes that were missing.

#include "tests/foundation/internet/InternetTestSupport.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace {

using namespace ZpTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

pid_t StartTool(const std::string& url, const fs::path& dest)
{
    const std::string tool = ZP_DOWNLOAD_TOOL;
    const std::string ca = HttpsRig::Get().CaFile().string();
    const std::string destText = dest.string();
    const char* argv[] = {tool.c_str(), ca.c_str(), url.c_str(), destText.c_str(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return -1;
    return pid;
}

int WaitExit(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

uintmax_t PartialSize(const fs::path& folder)
{
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().find(".partdownload.") != std::string::npos)
            return e.file_size();
    return 0;
}

// Killed past the partial file's first chunk end, the next start goes on from the last chunk end
// its record holds (the bytes a kill leaves are all there, yet those after it are not vouched for:
// the same record after a power cut may name bytes the drive lost), asking only for what follows.
TEST_F(RigTest, KilledDownloadResumesWithOnlyTheMissingBytes)
{
    // Many seconds at the slow rate: the kill lands mid-file even on a slow, busy machine.
    const std::string bytes = RandomBytes(2000000, 31);
    constexpr uintmax_t kPastTheFirstEnd = VInternet::ResumeRecord::kChunkBytes + 100000;
    rig->PutFile("killed.bin", bytes, 1700000000);
    const fs::path dir = MakeScratchDir("killed");
    const fs::path dest = dir / "killed.bin";

    const pid_t first = StartTool(rig->HttpsUrl("slow/killed.bin"), dest);
    ASSERT_GT(first, 0);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (PartialSize(dir) < kPastTheFirstEnd && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(kill(first, SIGKILL), 0);
    const int killed = WaitExit(first);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "the download ended before the kill";

    const uintmax_t kept = PartialSize(dir);
    ASSERT_GE(kept, kPastTheFirstEnd);
    ASSERT_LT(kept, bytes.size());
    EXPECT_FALSE(fs::exists(dest));

    const pid_t second = StartTool(rig->HttpsUrl("killed.bin"), dest);
    ASSERT_GT(second, 0);
    const int finished = WaitExit(second);
    ASSERT_TRUE(WIFEXITED(finished) && WEXITSTATUS(finished) == 0);
    EXPECT_EQ(ReadFileBytes(dest), bytes);
    EXPECT_EQ(PartialSize(dir), 0u);

    EXPECT_TRUE(rig->WaitForRequest("/killed.bin",
                                    [&](const AccessEntry& e) {
                                        uintmax_t from = 0;
                                        return e.method == "GET" && e.status == 206 &&
                                               IsAResumeRangeFor(e.range, kept, from) && from > 0 &&
                                               e.sent == bytes.size() - from;
                                    }))
        << "expected a 206 from a chunk end before byte " << kept;
}

} // namespace
