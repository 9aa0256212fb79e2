#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>

#include "host/chip/write_queue.h"

namespace {

// A consumer that keeps falling behind and catching up while the producer
// writes at full speed: whatever the interleaving of the ring's room and
// the holding back, the consumer ends with the producer's register file.
TEST(WriteQueue, AConsumerThatFallsBehindEndsWithTheProducersRegisterFile) {
    WriteQueue queue;
    std::array<uint8_t, 256> written{};
    std::array<uint8_t, 256> applied{};
    std::atomic<bool> producing{true};
    std::thread consumer([&] {
        ChipWrite write;
        for (int64_t popped = 0;; ++popped) {
            if (!queue.Pop(write)) {
                if (!producing.load(std::memory_order_acquire) && !queue.Pop(write)) return;
                std::this_thread::yield();
                continue;
            }
            applied[write.reg] = write.value;
            if (popped % 4096 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::mt19937 random(7);
    for (int i = 0; i < 3'000'000; ++i) {
        const auto reg = static_cast<uint8_t>(random());
        const auto value = static_cast<uint8_t>(random());
        written[reg] = value;
        queue.Post({i, reg, value});
    }
    while (!queue.Flush(0)) std::this_thread::yield();
    producing.store(false, std::memory_order_release);
    consumer.join();
    EXPECT_EQ(applied, written);
}

} // namespace
