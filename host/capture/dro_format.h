#pragma once

#include <cstdint>

// What the DRO writer and reader share of the format: how a file begins,
// how long a 2.0 long delay counts, and the code bit of a second chip. The
// full layout each uses is at the top of its own source.
namespace Dro {

constexpr uint8_t Magic[] = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L'};
constexpr int64_t LongDelayUnitMs = 256; // the long delay code pauses (value + 1) units
constexpr uint8_t SecondChip = 0x80;     // 2.0 codes with this bit write the second chip or bank

} // namespace Dro
