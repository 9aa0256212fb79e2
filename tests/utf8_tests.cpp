#include "host/text/utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Test, TakesOneCodePointOrOneBadByte) {
    const struct {
        std::string_view text;
        std::optional<char32_t> expected;
        std::size_t rest;
    } cases[] = {
        {"A!", U'A', 1},
        {"\xC3\xA9x", U'\u00E9', 1},
        {"\xE2\x96\x91", U'\u2591', 0},
        {"\xF0\x9F\x98\x80", U'\U0001F600', 0},
        {"\x80x", std::nullopt, 1},         // a continuation byte cannot lead
        {"\xFF", std::nullopt, 0},
        {"\xE2\x96", std::nullopt, 1},      // cut off: resynchronise on the next byte
        {"\xE2" "A" "B", std::nullopt, 2},  // a lead byte without its continuation
    };
    for (const auto& [text, expected, rest] : cases) {
        std::string_view remaining = text;
        EXPECT_EQ(TakeUtf8(remaining), expected) << testing::PrintToString(text);
        EXPECT_EQ(remaining.size(), rest) << testing::PrintToString(text);
    }
}

TEST(Utf8Test, EncodesEveryLengthSoThatDecodingGivesItBack) {
    for (const char32_t c : {U'A', U'\u00E9', U'\u2591', U'\u263A', U'\U0001F600'}) {
        std::string text;
        AppendUtf8(text, c);
        std::string_view remaining = text;
        EXPECT_EQ(TakeUtf8(remaining), c) << static_cast<uint32_t>(c);
        EXPECT_TRUE(remaining.empty());
    }
    std::string box;
    AppendUtf8(box, U'\u2500');
    EXPECT_EQ(box, "\xE2\x94\x80");
}

} // namespace
