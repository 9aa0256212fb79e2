#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <new>

// A fixed ring shared by exactly one producer thread and one consumer
// thread, with no lock and no allocation after construction: the audio
// callback may pop from it (or push to it) without ever waiting.
//
// Each side owns one index and only reads the other's; the release store
// of an index publishes the slot written before it, and the acquire load
// on the other side sees that slot complete.
template <typename T, std::size_t Capacity>
class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    // False when full; the element is then not taken.
    bool TryPush(const T& element) {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - headCache_ == Capacity) {
            headCache_ = head_.load(std::memory_order_acquire);
            if (tail - headCache_ == Capacity) return false;
        }
        slots_[tail & (Capacity - 1)] = element;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // False when empty.
    bool TryPop(T& element) {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head == tailCache_) {
            tailCache_ = tail_.load(std::memory_order_acquire);
            if (head == tailCache_) return false;
        }
        element = slots_[head & (Capacity - 1)];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Pops up to count elements into out; returns how many.
    std::size_t PopMany(T* out, std::size_t count) {
        std::size_t popped = 0;
        while (popped < count && TryPop(out[popped])) ++popped;
        return popped;
    }

    // Producer: how many pushes will succeed from now on, at the least.
    std::size_t Room() {
        headCache_ = head_.load(std::memory_order_acquire);
        return Capacity - (tail_.load(std::memory_order_relaxed) - headCache_);
    }

    // Exact only when neither side is running; either side may ask.
    std::size_t Size() const { return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire); }

private:
    static constexpr std::size_t LineBytes = 64;

    // The producer's index and its copy of the consumer's, then the
    // consumer's pair, each on a cache line of its own.
    alignas(LineBytes) std::atomic<std::size_t> tail_{0};
    std::size_t headCache_ = 0;
    alignas(LineBytes) std::atomic<std::size_t> head_{0};
    std::size_t tailCache_ = 0;
    alignas(LineBytes) std::array<T, Capacity> slots_{};
};
