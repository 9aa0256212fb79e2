/*
 * Supplies a test tone as register writes, measures rendered samples and reads the bytes of
 * recorded files. A capture test goes from FileBytes through Le16Samples to samples that the
 * frequency, RMS and peak functions can measure. Offsets and ranges are not checked, so callers
 * keep them inside the data.
 */
#include "tests/support/sound_signal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

std::vector<ToneWrite> Channel8Tone() {
    return {
        {0xA8, 0x44},
        Channel8KeyOn,
        {0xC8, 0x00},
        // The modulator: sustained, multiple 1, silent, attack 15, decay 0,
        // sustain level 0, release 12; then the carrier, loudest.
        {0x32, 0x21},
        {0x52, 0x3F},
        {0x72, 0xF0},
        {0x92, 0x0C},
        {0x35, 0x21},
        {0x55, 0x00},
        {0x75, 0xF0},
        {0x95, 0x0C},
    };
}

double ZeroCrossingFrequencyHz(const std::vector<int16_t>& samples, int sampleRateHz) {
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            // The crossing lies where a straight line between the two samples meets zero: -100
            // then 300 gives 100 / 400, a quarter of a sample after the first. The divisor is at
            // least 1, as the signs differ.
            const double at = static_cast<double>(i - 1) +
                              static_cast<double>(-samples[i - 1]) / static_cast<double>(samples[i] - samples[i - 1]);
            if (crossings == 0) first = at;
            last = at;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    // n crossings enclose n - 1 periods.
    return (crossings - 1) * static_cast<double>(sampleRateHz) / (last - first);
}

double Rms(const std::vector<int16_t>& samples, std::size_t first, std::size_t count) {
    double sum = 0;
    for (std::size_t i = first; i < first + count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0;
}

int Peak(const std::vector<int16_t>& samples, std::size_t first, std::size_t count) {
    int peak = 0;
    // Widened to int before abs, so -32768 gives 32768.
    for (std::size_t i = first; i < first + count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Le32(const std::vector<uint8_t>& bytes, std::size_t offset) {
    uint32_t value = 0;
    // From the highest byte down: 78 56 34 12 becomes 12345678h.
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes[offset + i];
    return value;
}

std::vector<int16_t> Le16Samples(const std::vector<uint8_t>& bytes, std::size_t offset) {
    // An odd last byte is left out. An offset past the end would wrap the unsigned difference.
    std::vector<int16_t> samples((bytes.size() - offset) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(bytes[offset + 2 * i] | bytes[offset + 2 * i + 1] << 8);
    }
    return samples;
}
