#pragma once

#include <cstdint>
#include <string>

class ChipStream;

// A sound device through SDL2's audio subsystem alone (no window). The
// stream is asked for mono 16-bit samples at the chip's rate in periods of
// at most 256 frames (5.1 ms); SDL converts them to the device's own rate
// and format. The callback runs on SDL's audio thread.
class AudioDevice {
public:
    static constexpr int PeriodFrames = 256;

    AudioDevice() = default;
    ~AudioDevice() { Close(); }
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    // Opens the device named (empty: the system's default) and starts
    // pulling from stream. False with the reason.
    bool Open(const std::string& name, ChipStream& stream, std::string& error);
    // Stops the callback (waiting for one under way) and closes. Safe to repeat.
    void Close();
    bool IsOpen() const { return device_ != 0; }

private:
    static void Callback(void* user, uint8_t* bytes, int length);

    uint32_t device_ = 0;
    bool subsystem_ = false;
    ChipStream* stream_ = nullptr;
};

// For --audio list: the names of the sound devices, one a line, or a line
// that says why there are none. main prints it and ends.
std::string AudioDeviceList();
