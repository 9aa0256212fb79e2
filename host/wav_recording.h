#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/sound_file.h"
#include "host/spsc_queue.h"

// What the chip sounds, as a standard 16-bit PCM WAV file, mono. The audio
// thread hands samples over through a lock-free queue; a thread of the
// recording's own writes them out and brings the header up to date every
// few tens of milliseconds, so the file is valid however the program ends.
//
//   00 "RIFF" u32 size-8  "WAVE"   0C "fmt " u32 16  u16 1 (PCM)  u16 channels
//   18 u32 rate  u32 bytes/s  u16 block align  u16 bits   24 "data" u32 bytes
class WavRecording {
public:
    // Creates path and starts the writer. Null with a message when the file
    // cannot be created.
    static std::unique_ptr<WavRecording> Create(const std::string& path, int sampleRateHz, std::string& error);
    ~WavRecording();
    WavRecording(const WavRecording&) = delete;
    WavRecording& operator=(const WavRecording&) = delete;

    // Audio thread. Never blocks: samples that find the queue full (the
    // disk has fallen seconds behind) are counted and left out.
    void Take(const int16_t* samples, int count);

    // Writes what is left, completes the header and closes. Safe to repeat.
    void Finish();
    // Lines for the user after the end; empty when all went well.
    std::string Notes() const;

private:
    static constexpr std::size_t HeaderBytes = 44;
    // The RIFF sizes are 32-bit.
    static constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - (HeaderBytes - 8);

    WavRecording(int sampleRateHz) : sampleRateHz_(sampleRateHz) {}
    void Run();
    void Drain();
    std::vector<uint8_t> Header() const;

    int sampleRateHz_;
    SoundFile file_{"WAV recording"};
    uint64_t dataBytes_ = 0;
    bool full_ = false;
    std::vector<int16_t> batch_;
    // About 2.6 s of sound at the chip's rate.
    SpscQueue<int16_t, 1u << 17> queue_;
    std::atomic<uint64_t> lost_{0};
    std::atomic<bool> stop_{false};
    std::thread writer_;
};
