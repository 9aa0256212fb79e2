#include <gtest/gtest.h>

#include "host/capture/port_log.h"
#include "pc/port_bus.h"
#include "tests/support/temporary_directory.h"

namespace {

TEST(PortLog, WritesOneLinePerPortWrite) {
    TemporaryDirectory folder;
    PortBus bus;
    PortLog log("ports.txt");
    ASSERT_TRUE(log.Error().empty());
    bus.Attach(log);
    bus.Out(0x388, 0xB0);
    bus.Out(0x389, 0x00);
    bus.Flush();
    EXPECT_EQ(folder.Read("ports.txt"), "388 B0\n389 00\n") << "flushed with the bus";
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
