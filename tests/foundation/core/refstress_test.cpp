// References, class getters and the current log taken from many threads at once.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "foundation/core/VObject.h"
#include "foundation/logging/VLog.h"
#include "foundation/text/VString.h"

using namespace VFoundation;

namespace {

// Grows by one with each Counted destroyed and is not set back between tests, so a test notes the
// value first and compares with that.
std::atomic<int> g_destroyed{0};

class Counted : public VObject {
    V_DECLARE_CLASS(Counted)
    explicit Counted(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}
    ~Counted() override { g_destroyed++; }
};
V_IMPLEMENT_CREATABLE_CLASS(Counted, VObject)

// Never touched before the race below: its first use happens on eight threads at once.
class FirstUse : public VObject {
    V_DECLARE_CLASS(FirstUse)
    explicit FirstUse(VClass* cls = nullptr) : VObject(ThisClassOr(cls)) {}
};
V_IMPLEMENT_CREATABLE_CLASS(FirstUse, VObject)

constexpr int kThreads = 8;

// Calls body(t) once on each of eight threads, t running from 0 to 7, and returns after all are
// joined, so the caller can read what the workers wrote without a lock.
template <class F>
void RunOnThreads(F body)
{
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready++;
            // Spinning until all eight have checked in makes the bodies overlap; without it the
            // first thread could finish before the last one starts.
            while (ready.load() < kThreads) {
            }
            body(t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
}

} // namespace

TEST(ReferenceStress, CopiesAndReleasesAcrossEightThreadsDeleteExactlyOnce)
{
    constexpr int kObjects = 64;
    constexpr int kRounds = 2000;
    int before = g_destroyed;
    std::vector<VObjectRef<Counted>> shared;
    for (int i = 0; i < kObjects; ++i)
        shared.emplace_back(new Counted());

    RunOnThreads([&](int t) {
        std::vector<VObjectRef<Counted>> mine;
        for (int round = 0; round < kRounds; ++round) {
            // 7 and 64 share no factor, so each thread visits all 64 objects every 64 rounds.
            // Thread 7 in round 0 and thread 0 in round 1 both take object 7.
            VObjectRef<Counted> copy = shared[(round * 7 + t) % kObjects];
            mine.push_back(copy);
            VObjectRef<VObject> up = VObjectRef<VObject>::CastFrom(copy);
            VObjectRef<Counted> down = VObjectRef<Counted>::CastFrom(up);
            // Dropping the oldest reference keeps 16 at most, so releases run alongside new
            // copies.
            if (mine.size() > 16)
                mine.erase(mine.begin());
        }
    });
    // The workers' copies and casts went with their threads; one reference, the one in shared,
    // must remain.
    for (const VObjectRef<Counted>& ref : shared)
        EXPECT_EQ(ref->GetReferenceCount(), 1);
    EXPECT_EQ(g_destroyed, before);

    // Now the last references are dropped on the workers themselves.
    std::vector<VObjectRef<Counted>> lastOnes[kThreads];
    // 64 objects dealt over eight lists give each worker eight last references to drop.
    for (int i = 0; i < kObjects; ++i)
        lastOnes[i % kThreads].push_back(std::move(shared[i]));
    RunOnThreads([&](int t) { lastOnes[t].clear(); });
    EXPECT_EQ(g_destroyed, before + kObjects);
}

TEST(ReferenceStress, FirstUseOfAClassFromEightThreadsRegistersItOnce)
{
    std::vector<VClass*> seen(kThreads);
    int classes = VClass::GetClassCount();
    RunOnThreads([&](int t) {
        FirstUse object;
        // Each thread writes its own preallocated slot, so the vector needs no lock.
        seen[t] = FirstUse::GetStaticClass();
        VClass::FindClass("FirstUse");
    });
    for (VClass* cls : seen)
        EXPECT_EQ(cls, seen[0]);
    EXPECT_EQ(VClass::GetClassCount(), classes + 1);
    // One object per thread, gone when its body ends: eight created, none left. How many lived at
    // once depends on timing, hence the range from 1 to 8.
    EXPECT_EQ(seen[0]->GetCreatedCount(), kThreads);
    EXPECT_EQ(seen[0]->GetExistingCount(), 0);
    EXPECT_GE(seen[0]->GetMaxSimultaneous(), 1);
    EXPECT_LE(seen[0]->GetMaxSimultaneous(), kThreads);
}

TEST(ReferenceStress, CurrentLogIsCreatedOnceWhenThreadsLogTogether)
{
    StartLogging();
    DeleteCurrentLog();
    std::vector<VLog*> logs(kThreads);
    // Standard error belongs to the whole process, so the capture starts before the threads and is
    // read after they are joined.
    testing::internal::CaptureStderr();
    RunOnThreads([&](int t) {
        logs[t] = GetCurrentLog();
        LogPrintf("line from %d", t);
    });
    std::string output = testing::internal::GetCapturedStderr();
    for (VLog* log : logs)
        EXPECT_EQ(log, logs[0]);
    for (int t = 0; t < kThreads; ++t)
        EXPECT_NE(output.find("line from " + std::to_string(t) + "\n"), std::string::npos) << output;
    StopLogging();
}
