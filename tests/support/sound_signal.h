#pragma once

#include <cstdint>
#include <vector>

#include <string>

// Measures of rendered sound and of the files that hold it, and a test
// tone, for the chip, sound and capture tests.

struct ToneWrite {
    uint8_t reg;
    uint8_t value;
};

// Channel 8 (operators at 12h and 15h) as a pure sine: the modulator fully
// attenuated, the carrier loudest, instant attack, held at sustain, release
// rate 12. A8/B8: F-number 580, block 4, key on: 580 * 49,716 / 2^16 Hz,
// which is 440 Hz. In the order the editor's refresh sends them: A8, B8
// and C8 come with the row of operator slot 08h, before the operators at
// 12h and 15h, so the key-on comes first.
std::vector<ToneWrite> Channel8Tone();
constexpr ToneWrite Channel8KeyOn = {0xB8, 0x32};
constexpr ToneWrite Channel8KeyOff = {0xB8, 0x12};
// Register F5: the carrier's waveform.
constexpr uint8_t Channel8CarrierWaveform = 0xF5;

// From the rising zero crossings, interpolated between samples; 0 with
// fewer than two crossings.
double ZeroCrossingFrequencyHz(const std::vector<int16_t>& samples, int sampleRateHz);
double Rms(const std::vector<int16_t>& samples, std::size_t first, std::size_t count);
int Peak(const std::vector<int16_t>& samples, std::size_t first, std::size_t count);

// Empty when there is no such file.
std::vector<uint8_t> FileBytes(const std::string& path);
uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t offset);
// 16-bit little-endian samples from offset on.
std::vector<int16_t> Le16Samples(const std::vector<uint8_t>& bytes, std::size_t offset);
