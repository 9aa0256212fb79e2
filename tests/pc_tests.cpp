/*
 * Checks two behaviours of the emulated machine through a headless host: waiting for input flushes
 * the chips attached to the port bus, and ending an edit leaves one right-button press and one
 * Escape key.
 */
#include <gtest/gtest.h>

#include "tests/support/headless_host.h"

namespace {

// Discards register writes and counts flushes, the one thing the test asks about.
struct CountingChip : ChipSink {
    int flushes = 0;
    void WriteRegister(uint8_t, uint8_t) override {}
    void Flush() override { ++flushes; }
};

TEST(Pc, AWaitForInputFlushesThePortBusAndAPollDoesNot) {
    HeadlessHost host;
    CountingChip chip;
    host.Machine().ports.Attach(chip);

    EXPECT_FALSE(host.Machine().keyboard.Function01KeyWaiting());
    EXPECT_EQ(chip.flushes, 0) << "a poll that never waits leaves the bus alone";

    host.Pause().Key(BiosKeyForCharacter('q'));
    host.Machine().mouse.Function03Position();
    EXPECT_EQ(chip.flushes, 1) << "an idle mouse query waits";
    host.Machine().keyboard.Function00TakeKey();
    EXPECT_EQ(chip.flushes, 2) << "so does a key read with no key there";
}

TEST(Pc, EndingEditingPressesTheRightButtonAndTypesEscapeOnce) {
    HeadlessHost host;
    Pc& pc = host.Machine();
    pc.EndEditing();
    EXPECT_EQ(pc.mouse.Function05PressInfo(MouseDriver::RightButton).count, 1);
    EXPECT_EQ(pc.mouse.Function05PressInfo(MouseDriver::LeftButton).count, 0);
    // The Escape from the first call is still in the buffer, so this second call must not add
    // another.
    pc.EndEditing();
    EXPECT_EQ(pc.keyboard.Count(), 1u) << "a key already waiting answers the prompt";
    EXPECT_EQ(pc.keyboard.Function10TakeKey(), BiosKeyForCharacter(EscapeCharacter));
}

} // namespace
