// The lock-free ring: claims, wrap-around, full-ring drops, reference ownership, and an MPMC
// stress in which every accepted push is popped exactly once.

#include "foundation/threads/VLockFreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace VFoundation;

namespace {

// Drives a ring of reference-counted tokens, first from a single thread and then from many at
// once. The single-threaded tests hold second references to what they push, so that reference
// counts show whether the ring took, returned or released its share. In the stress test a token's
// number doubles as its index into two tables, one written by producers and one by consumers,
// which are compared only after the threads have been joined.
struct Token : VObject {
    explicit Token(int i = 0) : index(i) {}
    int index;
};

VObjectRef<Token> NewToken(int index) { return VObjectRef<Token>(new Token(index)); }

} // namespace

TEST(VLockFreeQueue, CapacityThreeFillsDropsAndWraps)
{
    VLockFreeQueue<Token> ring(3);
    std::vector<VObjectRef<Token>> kept;
    for (int i = 0; i < 3; ++i) {
        VObjectRef<Token> item = NewToken(i);
        // The copy has to be made before Push, which empties `item` on success.
        kept.push_back(item);
        ASSERT_TRUE(ring.Push(item));
        EXPECT_TRUE(item.IsNull()); // the reference moved into the ring
    }
    VObjectRef<Token> fourth = NewToken(3);
    // `fourth` has no copy in `kept`, so a count of 1 after the refusal shows that the ring kept
    // no reference of its own.
    EXPECT_FALSE(ring.Push(fourth));
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->GetReferenceCount(), 1);
    EXPECT_EQ(ring.GetFreeCount(), 0);

    VObjectRef<Token> out;
    ASSERT_TRUE(ring.Pop(out));
    EXPECT_EQ(out->index, 0);
    EXPECT_EQ(out->GetReferenceCount(), 2); // ours in `kept` and the popped one
    // The pop freed one slot, so this push wraps round to the start, and item 3 must still come
    // out after 1 and 2.
    EXPECT_TRUE(ring.Push(fourth));
    for (int expected : {1, 2, 3}) {
        ASSERT_TRUE(ring.Pop(out));
        EXPECT_EQ(out->index, expected);
    }
    EXPECT_FALSE(ring.Pop(out));
    EXPECT_EQ(ring.GetUsedCount(), 0);
    EXPECT_EQ(ring.GetFreeCount(), 3);
}

TEST(VLockFreeQueue, PositionsReturnToTheFirstSlotAfterAFullCycle)
{
    VLockFreeQueue<Token> ring(5);
    for (int i = 0; i < 5; ++i) {
        VObjectRef<Token> item = NewToken(i);
        ASSERT_TRUE(ring.Push(item));
    }
    VObjectRef<Token> out;
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(ring.Pop(out));
    // With 5 slots the fifth push and the fifth pop each bring their position from 4 back to 0.
    EXPECT_EQ(ring.GetReadIndex(), 0u);
    EXPECT_EQ(ring.GetWriteIndex(), 0u);

    // A ring without slots is full and empty at once, so both operations refuse.
    VLockFreeQueue<Token> none(0);
    VObjectRef<Token> item = NewToken(0);
    EXPECT_FALSE(none.Push(item));
    EXPECT_FALSE(none.Pop(out));
}

TEST(VLockFreeQueue, ClearAndDestructionReleaseEachItemOnce)
{
    VObjectRef<Token> a = NewToken(1), b = NewToken(2);
    {
        VLockFreeQueue<Token> ring(4);
        EXPECT_TRUE(ring.Clear());
        VObjectRef<Token> copy = a;
        ring.Push(copy);
        // The push before left `copy` empty, so it can be reused without touching the count of
        // `a`.
        copy = b;
        ring.Push(copy);
        EXPECT_EQ(a->GetReferenceCount(), 2);
        EXPECT_TRUE(ring.Clear());
        EXPECT_EQ(a->GetReferenceCount(), 1);
        EXPECT_EQ(b->GetReferenceCount(), 1);
        copy = a;
        ring.Push(copy);
        copy = b;
        ring.Push(copy);
        ring.SetCapacity(2); // releases what it held
        EXPECT_EQ(a->GetReferenceCount(), 1);
        // This item is left in the ring on purpose, so that the end of the scope tests the
        // destructor.
        copy = a;
        ring.Push(copy);
    }
    EXPECT_EQ(a->GetReferenceCount(), 1);
}

// The parameter is the number of producers and also of consumers, so 8 means 16 threads.
class VLockFreeQueueStress : public testing::TestWithParam<int> {};

TEST_P(VLockFreeQueueStress, EveryAcceptedPushIsPoppedExactlyOnce)
{
    const int threads = GetParam();
    constexpr int kPerProducer = 20000;
    const int total = threads * kPerProducer;
    std::vector<VObjectRef<Token>> tokens;
    tokens.reserve(static_cast<size_t>(total));
    for (int i = 0; i < total; ++i)
        tokens.push_back(NewToken(i));
    // The trailing parentheses set the elements to zero; the counting relies on that.
    std::unique_ptr<std::atomic<int>[]> popped(new std::atomic<int>[static_cast<size_t>(total)]());
    std::unique_ptr<std::atomic<bool>[]> accepted(new std::atomic<bool>[static_cast<size_t>(total)]());

    VLockFreeQueue<Token> ring(64); // small, so producers meet a full ring
    std::atomic<int> producersLeft{threads};
    auto drainOne = [&]() {
        VObjectRef<Token> out;
        if (!ring.Pop(out))
            return false;
        // Adding instead of setting a flag lets an item popped twice show up as 2.
        popped[out->index].fetch_add(1);
        return true;
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            // Ranges do not overlap: producer 1 of any run takes 20000 to 39999.
            for (int i = t * kPerProducer; i < (t + 1) * kPerProducer; ++i) {
                VObjectRef<Token> item = tokens[static_cast<size_t>(i)];
                if (ring.Push(item)) {
                    EXPECT_TRUE(item.IsNull());
                    accepted[i].store(true);
                } else {
                    EXPECT_FALSE(item.IsNull()); // a refused item stays with its sender
                }
            }
            producersLeft.fetch_sub(1);
        });
        workers.emplace_back([&] {
            // Consumers may leave only when no producer can push again and the ring reads empty.
            while (producersLeft.load() > 0 || ring.GetUsedCount() > 0)
                drainOne();
        });
    }
    for (auto& worker : workers)
        worker.join();
    while (drainOne()) {
    }

    int acceptedCount = 0;
    for (int i = 0; i < total; ++i) {
        const bool wasAccepted = accepted[i].load();
        acceptedCount += wasAccepted;
        ASSERT_EQ(popped[i].load(), wasAccepted ? 1 : 0) << "item " << i;
        // `tokens` holds the one reference left; a higher count would be a leaked one.
        ASSERT_EQ(tokens[static_cast<size_t>(i)]->GetReferenceCount(), 1) << "item " << i;
    }
    // Without this check a ring that refused everything would pass the loop above.
    EXPECT_GT(acceptedCount, 0);
    EXPECT_EQ(ring.GetUsedCount(), 0);
    EXPECT_EQ(ring.GetFreeCount(), 64);
}

INSTANTIATE_TEST_SUITE_P(Threads, VLockFreeQueueStress, testing::Values(1, 4, 8));
