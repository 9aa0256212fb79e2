#pragma once

#include <cstdint>
#include <vector>

#include "tests/support/sound_signal.h"

// A refresh as the write queues see one: 150 writes, each register once,
// in an order that is neither the registers' nor any sorting of them, with
// values that change with the refresh's number.
inline std::vector<ToneWrite> NumberedRefresh(int number) {
    std::vector<ToneWrite> writes;
    for (int i = 0; i < 150; ++i) {
        writes.push_back({static_cast<uint8_t>(0x20 + i * 37 % 150), static_cast<uint8_t>(number + i)});
    }
    return writes;
}
