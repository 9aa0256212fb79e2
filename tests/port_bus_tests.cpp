#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "pc/port_bus.h"
#include "tests/support/temporary_directory.h"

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
    bus.Out(0x389, 0x32);  // the latch stays
    bus.Out(0x220, 0x99);  // another device's port
    bus.Out(0x388, 0x01);
    bus.Flush();
    const std::vector<std::pair<int, int>> expected = {{0xB0, 0x31}, {0xB0, 0x32}};
    EXPECT_EQ(chip.writes, expected);
    EXPECT_EQ(chip.flushes, 1);
}

TEST(PortLog, WritesOneLinePerPortWrite) {
    const TemporaryDirectory directory;
    const auto path = directory.Path() / "ports.log";
    {
        PortBus bus;
        PortLog log(path.string());
        ASSERT_TRUE(log.Error().empty());
        bus.Attach(log);
        bus.Out(0x388, 0xB0);
        bus.Out(0x389, 0x00);
        bus.Flush();
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        EXPECT_EQ(s.str(), "388 B0\n389 00\n") << "flushed with the bus";
    }
}

TEST(PortLog, AFullDiskStopsTheLogWithAMessage) {
    PortLog log("/dev/full");
    ASSERT_TRUE(log.Error().empty());
    for (int i = 0; i < 10000; ++i) log.PortWritten(0x388, 0x20);
    log.Flush();
    EXPECT_NE(log.Error().find("/dev/full"), std::string::npos) << log.Error();
    log.PortWritten(0x389, 0x00);  // stays stopped without failing
}

TEST(PortLog, AnUncreatableFileSaysSo) {
    PortLog log("/nonexistent-dir/log");
    EXPECT_FALSE(log.Error().empty());
}

} // namespace
