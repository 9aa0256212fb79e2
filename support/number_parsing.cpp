#include "support/number_parsing.h"

namespace {

constexpr uint16_t LowestBase = 2;
// 35, not 36: "Z" stands for 35 and so can never be a digit.
constexpr uint16_t HighestBase = 35;
constexpr uint32_t Largest16Bit = 0xFFFF;
constexpr int16_t Success = 0;
constexpr int16_t Failure = -1;
constexpr int NotADigit = -1;

int DigitValue(char character) {
    const auto c = static_cast<unsigned char>(character);
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return NotADigit;
}

} // namespace

void ParseInBase(const std::string& text, const int16_t& base, int16_t& value, int16_t& status) {
    status = Failure;
    if (text.empty()) return;
    // Compared unsigned, so that every negative base is out of range as well.
    const auto radix = static_cast<uint16_t>(base);
    if (radix < LowestBase || radix > HighestBase) return;

    std::size_t position = 0;
    const bool negative = text[0] == '-';
    if (negative) {
        position = 1;
        if (text.size() == 1) return;
    }

    uint32_t accumulator = 0;
    for (; position < text.size(); ++position) {
        const int digit = DigitValue(text[position]);
        if (digit == NotADigit || digit >= radix) return;
        accumulator *= radix;
        if (accumulator > Largest16Bit) return;
        accumulator += static_cast<uint32_t>(digit);
        if (accumulator > Largest16Bit) return;
    }

    // A text with "-" and digits of 32768 or more wraps to the 16-bit pattern
    // of the negated number, the choice the Part leaves open.
    const auto pattern = static_cast<uint16_t>(negative ? 0x10000 - accumulator : accumulator);
    value = static_cast<int16_t>(pattern);
    status = Success;
}
