/*
 * Tests the simulated video BIOS directly, without the console on top: how the row count comes
 * about, what different adapters answer, and how scrolling and writing change display memory. The
 * BIOS functions count from 0, while CharacterAt, AttributeAt and Offset count from 1.
 */
#include <gtest/gtest.h>

#include "tests/support/headless_host.h"

namespace {

// 400 lines with a font 16 lines high give 25 rows, so the mode set alone changes nothing; the
// font 8 lines high then gives 400 / 8 = 50.
TEST(Display, VgaReaches50RowsOnlyThrough400LinesAnd8x8Font) {
    HeadlessHost host;
    Display& d = host.Machine().display;
    EXPECT_EQ(d.Rows(), 25);
    d.Function12SelectScanLines(Display::ScanLines::Lines400);
    d.Function00SetMode(Display::ModeColourText80);
    EXPECT_EQ(d.Rows(), 25);
    d.Function11Load8x8Font();
    EXPECT_EQ(d.Rows(), 50);
    EXPECT_EQ(d.Function11RowsMinusOne(), 49);
    EXPECT_EQ(d.Function1ADisplayCombination(), Display::DisplayCodeVgaColour);
}

// An answer of 0x10 means that no EGA replied, so the monochrome adapter must give it and the EGA
// must not.
TEST(Display, EgaAnswersAsNoVga) {
    HeadlessHost host(HeadlessHost::Options{.adapter = VideoAdapter::Ega});
    const Display& d = host.Machine().display;
    EXPECT_EQ(d.Function1BFunctionality(), 0);
    EXPECT_EQ(d.Function1ADisplayCombination(), 0);
    EXPECT_NE(d.Function12EgaInformation(), 0x10);
    HeadlessHost mono(HeadlessHost::Options{.adapter = VideoAdapter::Monochrome});
    EXPECT_EQ(mono.Machine().display.Function12EgaInformation(), 0x10);
}

TEST(Display, ScrollUpMovesTheWindowAndFillsTheBottom) {
    HeadlessHost host;
    Display& d = host.Machine().display;
    d.Function12SelectScanLines(Display::ScanLines::Lines400);
    d.Function00SetMode(Display::ModeColourText80);
    d.Function11Load8x8Font();
    for (int row = 1; row <= 50; ++row) d.Memory()[Display::Offset(row, 1)] = static_cast<uint8_t>('A' + row % 26);
    // The window is rows 1 to 49: row 2 moves to row 1, row 49 to row 48, and row 49 is filled
    // with blanks.
    d.Function06ScrollUp(1, 0x17, 0, 0, 48, 79);
    EXPECT_EQ(d.CharacterAt(1, 1), 'A' + 2);
    EXPECT_EQ(d.CharacterAt(48, 1), 'A' + 49 % 26);
    EXPECT_EQ(d.CharacterAt(49, 1), ' ');
    EXPECT_EQ(d.AttributeAt(49, 80), 0x17);
    EXPECT_EQ(d.CharacterAt(50, 1), 'A' + 50 % 26) << "row 50 lies outside the window";

    // A count of 0 blanks the whole window.
    d.Function06ScrollUp(0, 0x1F, 0, 0, 48, 79);
    EXPECT_EQ(d.CharacterAt(1, 1), ' ');
    EXPECT_EQ(d.AttributeAt(30, 40), 0x1F);
}

TEST(Display, WriteCharacterRepeatsAtTheCursorWithoutMovingIt) {
    HeadlessHost host;
    Display& d = host.Machine().display;
    d.Function02SetCursorPosition(3, 78);
    // Starts at row 4, column 79, so the four cells are columns 79 and 80 of row 4 and columns 1
    // and 2 of row 5.
    d.Function09WriteCharacter('x', 0x4E, 4);
    EXPECT_EQ(d.CharacterAt(4, 79), 'x');
    EXPECT_EQ(d.CharacterAt(5, 2), 'x') << "the run goes on in the next row's memory";
    EXPECT_EQ(d.AttributeAt(5, 2), 0x4E);
    EXPECT_EQ(d.CharacterAt(5, 3), ' ');
    EXPECT_EQ(d.Function03ReadCursor().row, 3);
    EXPECT_EQ(d.Function03ReadCursor().column, 78);
}

} // namespace
