// The two queues between the owner and the port's threads: the send queue's
// byte stream and the cap on received bytes held for the owner.
#include "serial/CommNotifier.h"
#include "serial/UniqueFd.h"
#include "serial/WriteQueue.h"

#include <gtest/gtest.h>
#include <numeric>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>

namespace tarvessa {
namespace {

bool Signalled(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1)
        return false;
    uint64_t value = 0;
    (void)!::read(fd, &value, sizeof value);
    return true;
}

// Sends of every size, taken in pieces of every size, come out as one stream
// in order, across chunk boundaries, with the queue emptying now and then.
TEST(WriteQueue, BytesComeOutInOrderWhateverTheSizesOfSendsAndWrites) {
    WriteQueue queue;
    std::mt19937 rng(3);
    std::vector<uint8_t> in, out;
    uint8_t next = 0;
    auto push = [&](size_t n) {
        std::vector<uint8_t> block(n);
        for (auto& b : block)
            b = next++;
        ASSERT_TRUE(queue.Push(block.data(), uint16_t(n)));
        in.insert(in.end(), block.begin(), block.end());
    };
    auto take = [&](size_t most) {
        const std::span<const uint8_t> front = queue.Front();
        const size_t n = std::min(most, front.size());
        out.insert(out.end(), front.begin(), front.begin() + long(n));
        queue.Consume(n);
    };
    const size_t sizes[] = {1, 2, 65535, 1, WriteQueue::kChunkSize, WriteQueue::kChunkSize - 1, 3};
    for (int round = 0; round < 200; ++round) {
        push(round < 7 ? sizes[round] : 1 + rng() % (rng() % 4 ? 100 : 65535));
        if (rng() % 3 == 0)
            take(rng() % 5 ? 1 + rng() % 50000 : SIZE_MAX);
        if (rng() % 20 == 0)
            while (!queue.Front().empty())
                take(SIZE_MAX);
        EXPECT_EQ(queue.Size(), in.size() - out.size());
    }
    while (!queue.Front().empty())
        take(1 + rng() % 30000);
    EXPECT_TRUE(in == out);
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(WriteQueue, OnlyThePushThatEndsAnEmptyQueueWakesTheWriter) {
    WriteQueue queue;
    EXPECT_FALSE(Signalled(queue.WakeFd()));
    ASSERT_TRUE(queue.Push("a", 1));
    EXPECT_TRUE(Signalled(queue.WakeFd()));
    ASSERT_TRUE(queue.Push("b", 1));
    EXPECT_FALSE(Signalled(queue.WakeFd()));
    queue.Consume(queue.Front().size());
    ASSERT_TRUE(queue.Push("c", 1));
    EXPECT_TRUE(Signalled(queue.WakeFd()));

    queue.Close(); // the writer has ended
    EXPECT_TRUE(queue.Front().empty());
    EXPECT_FALSE(queue.Push("d", 1));
}

TEST(ReceiveBudget, AtTheCapTheReaderIsToldToWaitAndWokenOnceThereIsRoom) {
    ReceiveBudget budget;
    UniqueFd room(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const size_t read = 2048; // what the reader asks room for
    // Two short blocks, then full ones until a whole read no longer fits.
    budget.Hold(10);
    budget.Hold(5);
    size_t held = 15;
    while (budget.RoomFor(read, room.get())) {
        budget.Hold(read);
        held += read;
    }
    EXPECT_LE(held, ReceiveBudget::kCap);
    EXPECT_GT(held + read, ReceiveBudget::kCap);
    EXPECT_EQ(budget.Stats().pendingBytes, held);

    budget.Release(5); // not yet room for a whole read
    EXPECT_FALSE(Signalled(room.get()));
    budget.Release(10);
    EXPECT_TRUE(Signalled(room.get()));
    budget.Release(read);
    EXPECT_FALSE(Signalled(room.get())); // once per wait
    EXPECT_TRUE(budget.RoomFor(read, room.get()));

    // A reader that ends forgets its descriptor: nothing is written to it.
    budget.Hold(2 * read);
    EXPECT_FALSE(budget.RoomFor(read, room.get()));
    budget.ForgetWaiter();
    budget.Release(2 * read);
    EXPECT_FALSE(Signalled(room.get()));
    EXPECT_LE(budget.Stats().peakBytes, ReceiveBudget::kCap);
}

} // namespace
} // namespace tarvessa
