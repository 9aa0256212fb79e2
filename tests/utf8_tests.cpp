#include "host/text/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<char32_t> TakeAll(std::string_view text) {
    std::vector<char32_t> decoded;
    while (!text.empty()) {
        if (const auto codePoint = TakeUtf8(text)) decoded.push_back(*codePoint);
    }
    return decoded;
}

std::vector<char32_t> Stream(std::string_view text) {
    std::vector<char32_t> decoded;
    Utf8Decoder decoder;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (decoder.Feed(static_cast<uint8_t>(text[i]))) {
        case Utf8Decoder::Step::Done: decoded.push_back(decoder.CodePoint()); break;
        case Utf8Decoder::Step::CutShort: --i; break;
        default: break;
        }
    }
    return decoded;
}

// One table for the rule, read both ways: a byte at a time, as the terminal
// reads, and a code point at a time, as the window and the font reader do.
TEST(Utf8Test, DecodesOnlyTheShortestFormOfAUnicodeScalar) {
    const struct {
        std::string_view bytes;
        std::vector<char32_t> decoded;
    } cases[] = {
        {"A", {U'A'}},
        {"\x03", {0x03}},     // control codes are characters
        {"\xC2\x80", {0x80}}, // C1 controls too
        {"\xC3\xA9", {U'\u00E9'}},
        {"\xE2\x96\x91", {U'\u2591'}},
        {"\xF0\x9F\x98\x80", {U'\U0001F600'}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\x80"
         "x",
         {U'x'}}, // a continuation byte cannot lead
        {"\xC0\xAF"
         "x",
         {U'x'}}, // overlong '/'
        {"\xC1\xBF", {}},
        {"\xE0\x80\xAF", {}},
        {"\xF0\x8F\xBF\xBF", {}},
        {"\xED\xA0\x80", {}},     // a surrogate
        {"\xF4\x90\x80\x80", {}}, // beyond 10FFFF
        {"\xF5\x80\x80\x80", {}},
        {"\xFE\xFF", {}},
        {"\xE2\x96"
         "x",
         {U'x'}}, // cut short by the next character
        {"\xE2"
         "AB",
         {U'A', U'B'}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Stream(c.bytes), c.decoded) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(TakeAll(c.bytes), c.decoded) << testing::PrintToString(std::string(c.bytes));
    }
}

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
        {"\x80x", std::nullopt, 1}, // a continuation byte cannot lead
        {"\xFF", std::nullopt, 0},
        {"\xE2\x96", std::nullopt, 1}, // cut off: resynchronise on the next byte
        {"\xE2"
         "A"
         "B",
         std::nullopt, 2}, // a lead byte without its continuation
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
