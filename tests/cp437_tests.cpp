/*
 * Checks the code page 437 glyph table against a reference file, then the lookups built around it:
 * from character to drawable glyph, and from a typed code point back to a character.
 */
#include "host/text/cp437.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr const char* TablePath = REGGRID_FIXTURES "/cp437.txt";

TEST(Cp437Test, GlyphTableMatchesTheReferenceTable) {
    std::ifstream file(TablePath);
    ASSERT_TRUE(file) << "no reference table at " << TablePath;
    int rows = 0;
    std::string line;
    while (std::getline(file, line)) {
        if (line.empty() || line[0] == '#') continue;
        unsigned code = 0, point = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%2x U+%x", &code, &point), 2) << line;
        ASSERT_LT(code, 256u);
        EXPECT_EQ(static_cast<uint32_t>(Cp437Glyphs[code]), point) << "code " << std::hex << code;
        ++rows;
    }
    // Without the count, a truncated or empty reference file would pass.
    EXPECT_EQ(rows, 256);
}

// Control codes sent to a terminal would act instead of drawing, so characters such as 0x01 and
// 0x7F need picture glyphs. 0x00 and 0xFF draw as plain spaces.
TEST(Cp437Test, EveryCharacterDrawsAsAPrintableGlyph) {
    for (int c = 0; c < 256; ++c) {
        const char32_t glyph = Cp437Glyph(static_cast<uint8_t>(c));
        EXPECT_FALSE(glyph < 0x20 || (glyph >= 0x7F && glyph < 0xA0)) << "code " << c;
    }
    EXPECT_EQ(Cp437Glyph(0x00), U' ');
    EXPECT_EQ(Cp437Glyph(0xFF), U' ');
    EXPECT_EQ(Cp437Glyph(0x01), U'\u263A');
    EXPECT_EQ(Cp437Glyph(0x7F), U'\u2302');
    EXPECT_EQ(Cp437Glyph(0xC4), U'\u2500');
}

// The reverse lookup uses the table's own code point: a no-break space gives 0xFF, although 0xFF
// is drawn as a space. Code points outside the page give no value.
TEST(Cp437Test, TypedCodePointsFindTheirCharacter) {
    const struct {
        char32_t codePoint;
        std::optional<uint8_t> expected;
    } cases[] = {
        {U'A', 'A'},       {U'~', '~'},       {U'\u00E9', 0x82},         {U'\u2591', 0xB0},
        {U'\u03B1', 0xE0}, {U'\u00A0', 0xFF}, {U'\u20AC', std::nullopt}, {U'\u4E00', std::nullopt},
    };
    for (const auto& [codePoint, expected] : cases) {
        EXPECT_EQ(Cp437CharacterFor(codePoint), expected) << std::hex << uint32_t{codePoint};
    }
}

} // namespace
