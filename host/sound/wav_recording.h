#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/chip/spsc_queue.h"

typedef struct sf_private_tag SNDFILE;

// What the chip sounds, as a standard 16-bit PCM WAV file, mono, written
// by libsndfile. The audio thread hands samples over through a lock-free
// queue; a thread of the recording's own writes them every few tens of
// milliseconds, and libsndfile brings the header up to date after each
// write, so the file is valid however the program ends.
//
// The file is opened at the start, so that one that cannot be written is
// told before the screen is set up, but it is emptied and written only
// when the first samples come. A run that never played (the program ended
// before editing) leaves a file that was there as it was, and no new one.
class WavRecording {
public:
    // Opens path, creating it if need be, and starts the writer. Null with
    // a message when the file cannot be opened.
    static std::unique_ptr<WavRecording> Create(const std::string& path, int sampleRateHz, std::string& error);
    ~WavRecording();
    WavRecording(const WavRecording&) = delete;
    WavRecording& operator=(const WavRecording&) = delete;

    // Audio thread. Never blocks: samples that find the queue full (the
    // disk has fallen seconds behind) are counted and left out.
    void Take(const int16_t* samples, int count);

    // Writes what is left and closes the file. Safe to repeat.
    void Finish();
    // Lines for the user after the end; empty when all went well.
    std::string Notes() const;

private:
    // The RIFF sizes are 32-bit: 4 GiB less the header, 6 hours of sound.
    static constexpr uint64_t MaxSamples = (0xFFFFFFFFull - 44) / 2;

    WavRecording(const std::string& path, int sampleRateHz, int fd, bool created)
        : path_(path), sampleRateHz_(sampleRateHz), fd_(fd), created_(created) {}
    void Run();
    void Drain();
    bool Begin();
    void Close();

    std::string path_;
    int sampleRateHz_;
    int fd_; // -1 once closed
    bool created_;
    bool begun_ = false;
    SNDFILE* file_ = nullptr;
    uint64_t written_ = 0;
    bool full_ = false;
    std::string error_;
    std::vector<int16_t> batch_;
    // About 2.6 s of sound at the chip's rate.
    SpscQueue<int16_t, 1u << 17> queue_;
    std::atomic<uint64_t> lost_{0};
    std::atomic<bool> stop_{false};
    std::thread writer_;
};
