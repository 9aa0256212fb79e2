/*
 * Feeds ParseInBase tables of text and base and compares the number and status it leaves in its
 * two reference arguments. Parse seeds both arguments with marker values before the call, so a
 * write that is missing or unwanted shows in the result. Check compares that result with a Case
 * row and names the text and base on a mismatch. The last two tests call ParseInBase directly,
 * because they carry variables from one call into the next.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/number_parsing.h"

namespace {

// 4660 in decimal; no successful case expects it, so finding it after a call shows that the value
// was left alone.
constexpr int16_t Untouched = 0x1234;
constexpr int16_t Ok = 0;
constexpr int16_t Failed = -1;

struct Parsed {
    int16_t value;
    int16_t status;
};

Parsed Parse(const std::string& text, int16_t base) {
    // 99 is neither Ok nor Failed, so a call that forgets to write the status cannot match a case.
    Parsed result{Untouched, 99};
    ParseInBase(text, base, result.value, result.status);
    return result;
}

struct Case {
    std::string text;
    int16_t base;
    int16_t value; // Untouched for a failure
    int16_t status;
};

void Check(const Case& c) {
    const Parsed result = Parse(c.text, c.base);
    EXPECT_EQ(result.status, c.status) << '"' << c.text << "\" base " << c.base;
    EXPECT_EQ(result.value, c.value) << '"' << c.text << "\" base " << c.base;
}

TEST(ParseInBase, Conversions) {
    // Magnitudes up to 65535 fit and are stored as the same 16 bits: FFFF in base 16 is 65535 and
    // reads back as -1. Leading zeros do not count towards overflow.
    const Case cases[] = {
        {"10", 2, 2, Ok},          {"00000000", 2, 0, Ok},
        {"11111111", 2, 255, Ok},  {"10000001", 2, 129, Ok},
        {"-0", 10, 0, Ok},         {"-127", 10, -127, Ok},
        {"-1111111", 2, -127, Ok}, {"-0000000", 2, 0, Ok},
        {"FFFF", 16, -1, Ok},      {"ffff", 16, -1, Ok},
        {"65535", 10, -1, Ok},     {"32768", 10, static_cast<int16_t>(0x8000), Ok},
        {"Y", 35, 34, Ok},         {"y", 35, 34, Ok},
        {"1", 2, 1, Ok},           {"0000000000000000000000001", 2, 1, Ok},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ParseInBase, Failures) {
    // The explicit length 2 keeps the NUL inside the text; a plain literal would end before it and
    // parse as a good "1". 65536 and hexadecimal 10000 are the same number, the first past 16
    // bits.
    const Case cases[] = {
        {"-", 10, Untouched, Failed},
        {"12", 2, Untouched, Failed},
        {"65536", 10, Untouched, Failed},
        {"10000", 16, Untouched, Failed},
        {"Z", 35, Untouched, Failed},
        {"z", 35, Untouched, Failed},
        {" 1", 10, Untouched, Failed},
        {"1 0", 10, Untouched, Failed},
        {"1 ", 10, Untouched, Failed},
        {"+1", 10, Untouched, Failed},
        {"1-", 10, Untouched, Failed},
        {"--1", 10, Untouched, Failed},
        {std::string("1\0", 2), 10, Untouched, Failed},
        {"1\x80", 16, Untouched, Failed},
        {"1.0", 10, Untouched, Failed},
        {"0000 000", 2, Untouched, Failed},
    };
    for (const Case& c : cases) Check(c);
}

TEST(ParseInBase, EmptyTextFailsInEveryBase) {
    for (int16_t base = -2; base <= 37; ++base) Check({"", base, Untouched, Failed});
}

TEST(ParseInBase, BasesOutsideTwoToThirtyFiveFail) {
    for (const int16_t base : {int16_t{1}, int16_t{0}, int16_t{36}, int16_t{-1}, int16_t{-32768}, int16_t{32767}}) {
        for (const char* text : {"0", "1", "10", "-1"}) Check({text, base, Untouched, Failed});
    }
    Check({"1", 2, 1, Ok});
    // One times 35 plus zero: the highest base still works.
    Check({"10", 35, 35, Ok});
}

TEST(ParseInBase, DigitsMustLieBelowTheBase) {
    for (int16_t base = 2; base <= 35; ++base) {
        const int digit = base - 1;
        // In base 10 the largest digit is '9' and the first refused one 'A'; in base 35 they are
        // 'Y' and 'Z'.
        const char largest = static_cast<char>(digit < 10 ? '0' + digit : 'A' + digit - 10);
        Check({std::string(1, largest), base, static_cast<int16_t>(digit), Ok});
        const char tooLarge = static_cast<char>(base < 10 ? '0' + base : 'A' + base - 10);
        Check({std::string(1, tooLarge), base, Untouched, Failed});
    }
}

TEST(ParseInBase, FailureKeepsTheValueBeforeTheCall) {
    int16_t value = -77;
    int16_t status = 0;
    ParseInBase("2", 2, value, status);
    EXPECT_EQ(status, Failed);
    EXPECT_EQ(value, -77);
    ParseInBase("101", 2, value, status);
    EXPECT_EQ(status, Ok);
    EXPECT_EQ(value, 5);
    // The digits before the space would give 2, so the 5 from the call before shows that no
    // partial result is stored.
    ParseInBase("10 1", 2, value, status);
    EXPECT_EQ(status, Failed);
    EXPECT_EQ(value, 5);
}

TEST(ParseInBase, StatusIsWrittenOnEveryCall) {
    int16_t value = 0;
    int16_t status = 42;
    ParseInBase("1", 2, value, status);
    EXPECT_EQ(status, Ok);
    // Set again, or the Ok of the first call would hide nothing but a stale status.
    status = 42;
    ParseInBase("", 2, value, status);
    EXPECT_EQ(status, Failed);
}

} // namespace
