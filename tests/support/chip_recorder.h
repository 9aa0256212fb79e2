#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/port_bus.h"

// A chip that keeps what it was written: each register's last value, and
// every write in order.
struct ChipRecorder final : ChipSink {
    struct Write {
        uint8_t reg;
        uint8_t value;
        bool operator==(const Write&) const = default;
    };

    void WriteRegister(uint8_t reg, uint8_t value) override {
        registers[reg] = value;
        writes.push_back({reg, value});
    }
    void Flush() override { ++flushes; }

    std::array<uint8_t, 256> registers{};
    std::vector<Write> writes;
    int flushes = 0;
};
