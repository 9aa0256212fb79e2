#include "host/monitor/sample_ring.h"

void SampleRing::SamplesRendered(const int16_t* samples, int frames) {
    uint64_t at = written_.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i, ++at) samples_[at % Capacity].store(samples[i], std::memory_order_relaxed);
    written_.store(at, std::memory_order_release);
}

uint64_t SampleRing::Latest(std::span<int16_t> out) const {
    const uint64_t end = written_.load(std::memory_order_acquire);
    const std::size_t count = out.size() < Capacity ? out.size() : Capacity;
    for (std::size_t i = 0; i < count; ++i) {
        const uint64_t index = end + i;
        out[i] = index < count ? 0 : samples_[(index - count) % Capacity].load(std::memory_order_relaxed);
    }
    return end;
}
