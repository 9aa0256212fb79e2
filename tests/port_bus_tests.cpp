/*
 * Checks that the bus joins the two port writes of a chip access into one register write: the
 * address port latches a register number, and each data write then delivers with it.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "pc/port_bus.h"

namespace {

struct RecordingChip : ChipSink {
    std::vector<std::pair<int, int>> writes;
    int flushes = 0;
    void WriteRegister(uint8_t reg, uint8_t value) override { writes.emplace_back(reg, value); }
    void Flush() override { ++flushes; }
};

TEST(PortBus, DataWritesReachTheChipWithTheLatchedRegister) {
    PortBus bus;
    RecordingChip chip;
    bus.Attach(chip);
    bus.Out(0x388, 0xB0);
    bus.Out(0x389, 0x31);
    bus.Out(0x389, 0x32); // the latch stays
    bus.Out(0x220, 0x99); // another device's port
    // A latch without data must not reach the chip.
    bus.Out(0x388, 0x01);
    bus.Flush();
    const std::vector<std::pair<int, int>> expected = {{0xB0, 0x31}, {0xB0, 0x32}};
    EXPECT_EQ(chip.writes, expected);
    EXPECT_EQ(chip.flushes, 1);
}

} // namespace
