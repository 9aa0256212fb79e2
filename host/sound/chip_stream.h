#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "host/chip/chip_core.h"
#include "host/sound/sample_observer.h"
#include "host/sound/spsc_queue.h"

class WavRecording;

// A register write on its way from the editor thread to the audio thread.
struct ChipWrite {
    int64_t stampNs;  // steady clock: when the write was made
    uint8_t reg;
    uint8_t value;
};

int64_t SteadyNowNs();

// The sound of one emulated chip, pulled by whoever plays it (the audio
// callback, or a real-time thread when there is no device). The editor
// thread only posts writes; the core is touched on the playing thread
// alone.
//
// Each pull first takes every write waiting in the queue. The first of
// them lands at the start of the block and the others after it, spaced as
// they were made, so a key-off 2 ms after its key-on stays 2 ms after it,
// and no write waits longer than about one period to be heard.
class ChipStream {
public:
    // 54 refreshes of 150 writes.
    static constexpr std::size_t QueueCapacity = 8192;

    // recording, if any, receives every sample rendered.
    ChipStream(std::unique_ptr<ChipCore> core, WavRecording* recording);

    // Editor thread. False when the queue is full: the player has stopped.
    bool Post(const ChipWrite& write) { return writes_.TryPush(write); }

    // Playing thread: the next frames samples. No lock, allocation or I/O.
    void Render(int16_t* samples, int frames);

    // Any thread: from the next block on, observer (if not null) sees every
    // sample rendered. It must outlive the stream or be taken away first.
    void Observe(SampleObserver* observer) { observer_.store(observer, std::memory_order_release); }

private:
    std::unique_ptr<ChipCore> core_;
    WavRecording* recording_;
    SpscQueue<ChipWrite, QueueCapacity> writes_;
    std::atomic<SampleObserver*> observer_{nullptr};
};
