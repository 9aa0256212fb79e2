#include "host/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437Test, TypedCodePointsFindTheirCharacter) {
    const struct {
        char32_t codePoint;
        std::optional<uint8_t> expected;
    } cases[] = {
        {U'A', 'A'}, {U'~', '~'}, {U'\u00E9', 0x82}, {U'\u2591', 0xB0}, {U'\u03B1', 0xE0},
        {U'\u00A0', 0xFF}, {U'\u20AC', std::nullopt}, {U'\u4E00', std::nullopt},
    };
    for (const auto& [codePoint, expected] : cases) {
        EXPECT_EQ(Cp437CharacterFor(codePoint), expected) << std::hex << uint32_t{codePoint};
    }
}

} // namespace
