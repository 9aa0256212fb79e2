/*
 * Exercises the emulated PC keyboard buffer and the 16-bit key codes it holds, with the scan code
 * in the high byte and the character in the low one. Keys enter by a direct Push or from the
 * host's script, which a blocking take pumps when the buffer is empty. Calls 00 and 01 turn an
 * enhanced key's low byte E0h into 0, while call 11 shows the code as pushed.
 */
#include <gtest/gtest.h>

#include "tests/support/headless_host.h"

namespace {

TEST(Keyboard, ConventionalFunctionsHideTheEnhancedPrefix) {
    HeadlessHost host;
    KeyboardBuffer& kb = host.Machine().keyboard;
    const uint16_t up = BiosKeyFor(PcKey::Up);
    EXPECT_EQ(up, 0x48E0);
    ASSERT_TRUE(kb.Push(up));
    EXPECT_EQ(*kb.Function11KeyWaiting(), 0x48E0);
    EXPECT_EQ(*kb.Function01KeyWaiting(), 0x4800);
    // The two peeks before this left the key in place; only the take removes it.
    EXPECT_EQ(kb.Function00TakeKey(), 0x4800);
    EXPECT_FALSE(kb.Function01KeyWaiting());
}

TEST(Keyboard, BufferHoldsFifteenKeysInOrder) {
    HeadlessHost host;
    KeyboardBuffer& kb = host.Machine().keyboard;
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(kb.Push(BiosKeyForCharacter(static_cast<uint8_t>('a' + i))));
    EXPECT_FALSE(kb.Push(BiosKeyForCharacter('z'))) << "a full buffer drops the key";
    // Only the character byte is compared, so 0x1E61 passes as 'a'.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(kb.Function10TakeKey() & 0xFF, 'a' + i);
}

TEST(Keyboard, WaitingForAKeyPumpsTheHost) {
    HeadlessHost host;
    host.Pause().Key(BiosKeyForCharacter('q'));
    EXPECT_EQ(host.Machine().keyboard.Function00TakeKey(), 0x1071);
}

TEST(Keyboard, KeyCodesOfAUsLayout) {
    struct Case {
        uint16_t key;
        uint16_t expected;
    } cases[] = {
        {BiosKeyForCharacter('q'), 0x1071}, {BiosKeyForCharacter('Q'), 0x1051}, {BiosKeyForCharacter('1'), 0x0231},
        {BiosKeyForCharacter(' '), 0x3920}, {BiosKeyForCharacter(13), 0x1C0D},  {BiosKeyForCharacter(27), 0x011B},
        {BiosKeyForCharacter(8), 0x0E08},   {BiosKeyForCharacter(9), 0x0F09},   {BiosKeyForCharacter(3), 0x2E03},
        {BiosKeyFor(PcKey::F1), 0x3B00},    {BiosKeyFor(PcKey::F12), 0x8600},   {BiosKeyFor(PcKey::Delete), 0x53E0},
        {*BiosKeyForAlt('x'), 0x2D00},      {*BiosKeyForAlt('1'), 0x7800},
    };
    for (const Case& c : cases) EXPECT_EQ(c.key, c.expected) << std::hex << c.expected;
    EXPECT_FALSE(BiosKeyForAlt('%'));
}

} // namespace
