#pragma once

#include <cstdint>

// What the VGM writer and reader share of the format: how a file begins,
// the rate its waits count in, where the header says the data starts, and
// the commands both speak. The full layout each uses is at the top of its
// own source.
namespace Vgm {

constexpr uint8_t Magic[] = {'V', 'g', 'm', ' '};
constexpr int64_t SampleRateHz = 44'100;   // waits count samples at this rate
constexpr uint32_t DataOffsetField = 0x34; // u32: data start - 34h

constexpr uint8_t Ym3812Write = 0x5A; // 5A aa dd: YM3812 register aa gets dd
constexpr uint8_t Wait = 0x61;        // 61 nn nn: wait nnnn samples
constexpr uint8_t End = 0x66;         // end of data

} // namespace Vgm
