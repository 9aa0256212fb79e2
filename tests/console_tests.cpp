/*
 * Runs the text console on a simulated PC and compares three views of each result: the cells in
 * display memory, the cursor and colours held in Console, and the cursor known to the BIOS.
 * Console outlives a test while the machine does not, so a test creates a host, resets the console
 * and then starts it or sets a mode. Most tests get this from the fixture; those about restoring
 * or failing build their own host, because they need the display as it was before start-up, or
 * another adapter. Console calls count rows and columns from 1, the BIOS functions from 0.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/text_console.h"
#include "pc/pc.h"
#include "tests/support/headless_host.h"
#include "tests/support/program_state.h"

namespace {

// The high digit is the background, 1, and the low digit the foreground, 7.
constexpr uint8_t LightGreyOnBlue = 0x17;

// A new fixture object is made for each test, so host is a fresh machine by the time SetUp runs.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clears what the previous test left in Console before start-up works on the new machine.
        ResetConsole();
        StartConsole();
    }

    Display& Screen() { return host.Machine().display; }
    // Checks the console's own cursor, whose column can be 81 after a full row. The BIOS cursor
    // cannot show that state, so tests that care read it separately.
    void ExpectCursor(int16_t row, int16_t column) {
        EXPECT_EQ(Console.cursorRow, row);
        EXPECT_EQ(Console.cursorColumn, column);
    }
    // Row r gets a marker text in column 1, without moving into other rows.
    void MarkRows() {
        for (int16_t r = 1; r <= ConsoleRows; ++r) {
            // No line end is printed, so marking row 50 does not scroll the rows already marked.
            // The cursor stays behind the last marker, and tests set it again before they go on.
            SetCursor(r, 1);
            PrintText("row " + std::to_string(r), false);
        }
    }

    HeadlessHost host;
};

// A number that is not negative gets a space where the minus sign would stand, so 5 takes three
// columns and -5 would too. -32768 is the edge case, as its positive value does not fit in 16
// bits.
TEST(IntegerText, SignDigitsAndOneSpace) {
    const struct {
        int16_t value;
        const char* text;
    } cases[] = {
        {5, " 5 "},      {0, " 0 "},          {18, " 18 "},       {255, " 255 "}, {-7, "-7 "},
        {-127, "-127 "}, {-32768, "-32768 "}, {32767, " 32767 "}, {-1, "-1 "},    {10, " 10 "},
    };
    for (const auto& c : cases) EXPECT_EQ(IntegerText(c.value), c.text) << c.value;
}

// Negative 16-bit values are cast to uint16_t before they widen to 32 bits: -127 becomes 0x10000 -
// 0x7F = FF81. Widened directly it would give FFFFFF81.
TEST(HexText, CapitalDigitsWithoutLeadingZeros) {
    const struct {
        uint32_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {10, "A"},
        {32, "20"},
        {189, "BD"},
        {245, "F5"},
        {255, "FF"},
        {65535, "FFFF"},
        {static_cast<uint16_t>(int16_t{-1}), "FFFF"},
        {static_cast<uint16_t>(int16_t{-127}), "FF81"},
        {0xFFFFFFFF, "FFFFFFFF"},
        {0x10000, "10000"},
    };
    for (const auto& c : cases) EXPECT_EQ(HexText(c.value), c.text) << c.value;
}

TEST_F(ConsoleTest, StartUpLeavesABlankLightGreyOnBlueScreen) {
    EXPECT_EQ(Screen().Rows(), 50);
    EXPECT_EQ(Screen().Function0FReadMode().mode, Display::ModeColourText80);
    EXPECT_TRUE(Screen().CursorHidden());
    for (int r = 1; r <= 50; ++r) {
        for (int c = 1; c <= 80; ++c) {
            // ASSERT stops at the first wrong cell; EXPECT could report up to 4000 of them.
            ASSERT_EQ(Screen().CharacterAt(r, c), ' ') << r << "," << c;
            ASSERT_EQ(Screen().AttributeAt(r, c), LightGreyOnBlue) << r << "," << c;
        }
    }
    ExpectCursor(1, 1);
}

// The markers give the clear something to remove on all rows, row 50 included, which scrolling
// leaves alone. Colours 14 on 4 make 4 * 16 + 14 = 0x4E.
TEST_F(ConsoleTest, ClearScreenBlanksEveryCellInTheFillAttribute) {
    MarkRows();
    SetColours(14, 4);
    ClearScreen();
    for (int r = 1; r <= 50; ++r) {
        for (int c = 1; c <= 80; ++c) {
            ASSERT_EQ(Screen().CharacterAt(r, c), ' ') << r << "," << c;
            ASSERT_EQ(Screen().AttributeAt(r, c), 0x4E) << r << "," << c;
        }
    }
    ExpectCursor(1, 1);
}

TEST_F(ConsoleTest, SetTextModeOnAnEightyByFiftyDisplayKeepsTheScreen) {
    SetCursor(10, 10);
    PrintText("kept", false);
    // Setting a mode blanks display memory, so the text survives only if the call sees that 80 by
    // 50 is already active and leaves the mode alone.
    SetTextMode();
    EXPECT_EQ(host.Text(10, 10, 4), "kept");
    EXPECT_EQ(Screen().Rows(), 50);
    ExpectCursor(10, 14);
}

// Foreground 23 is 16 + 7. The 16 moves to the top bit of the attribute, so 23 on 1 gives 0x80 +
// 0x10 + 7 = 0x97.
TEST_F(ConsoleTest, PrintStoresTheTextAttributeAndMovesTheBiosCursor) {
    SetColours(23, 1);
    SetCursor(10, 5);
    PrintText("abc", false);
    EXPECT_EQ(host.Text(10, 5, 3), "abc");
    for (int c = 5; c <= 7; ++c) EXPECT_EQ(host.Attribute(10, c), 0x97);
    EXPECT_EQ(host.Attribute(10, 8), LightGreyOnBlue) << "cells not printed keep theirs";
    ExpectCursor(10, 8);
    const Display::CursorInfo bios = Screen().Function03ReadCursor();
    // Row 10, column 8 counted from 0.
    EXPECT_EQ(bios.row, 9);
    EXPECT_EQ(bios.column, 7);
}

// The sign place and the trailing space count as width: " 5 " moves the cursor from column 1 to 4,
// and the seven characters of "-32768 " move it on to 11.
TEST_F(ConsoleTest, PrintNumberTakesItsIntegerTextsColumns) {
    SetCursor(2, 1);
    PrintNumber(5, false);
    ExpectCursor(2, 4);
    PrintNumber(-32768, false);
    EXPECT_EQ(host.Text(2, 1, 10), " 5 -32768 ");
    ExpectCursor(2, 11);
}

TEST_F(ConsoleTest, AnItemThatFitsExactlyStaysOnItsRow) {
    SetCursor(7, 78);
    PrintNumber(5, false);
    EXPECT_EQ(host.Text(7, 78, 3), " 5 ");
    // Column 81 means that the row is full and the move to the next row is still pending. It
    // happens with the next output, so filling a row does not scroll by itself.
    ExpectCursor(7, 81);
    const Display::CursorInfo bios = Screen().Function03ReadCursor();
    EXPECT_EQ(bios.row, 6);
    EXPECT_EQ(bios.column, 79) << "the BIOS has no column past 80";
}

// The text needs three columns and only 79 and 80 are left. It moves to row 8 as a whole, and the
// two cells stay blank.
TEST_F(ConsoleTest, AnItemThatDoesNotFitBeginsOnTheNextRow) {
    SetCursor(7, 79);
    PrintNumber(5, false);
    EXPECT_EQ(host.Text(7, 79, 2), "  ");
    EXPECT_EQ(host.Text(8, 1, 3), " 5 ");
    ExpectCursor(8, 4);
}

// The widths add up to 4 + 4 + 5 + 4 + 4 = 21, exactly columns 60 to 80. One more column would
// push the last number onto the next row.
TEST_F(ConsoleTest, StatusLineFillsColumnsSixtyToEighty) {
    SetCursor(4, 60);
    PrintText("Row ", false);
    PrintNumber(23, false);
    PrintText(" Col ", false);
    PrintNumber(80, false);
    PrintNumber(18, true);
    EXPECT_EQ(host.Text(4, 60, 21), "Row  23  Col  80  18 ");
    ExpectCursor(5, 1);
    EXPECT_EQ(host.Row(5), std::string(80, ' '));
}

// A text wider than a row can never fit whole, so from column 1 it is split: 80 characters on row
// 3 and the other 20 on row 4.
TEST_F(ConsoleTest, ALongTextFromColumnOneWrapsCharacterByCharacter) {
    std::string text;
    for (int i = 0; i < 100; ++i) text.push_back(static_cast<char>('A' + i % 26));
    SetCursor(3, 1);
    PrintText(text, false);
    EXPECT_EQ(host.Row(3), text.substr(0, 80));
    EXPECT_EQ(host.Text(4, 1, 20), text.substr(80));
    ExpectCursor(4, 21);
}

// The fit rule comes before the splitting. 85 characters do not fit from column 5, so row 3 stays
// blank, row 4 takes 80, row 5 takes the last 5, and the cursor ends in column 6.
TEST_F(ConsoleTest, ALongTextFromAnotherColumnStartsWithALineEnd) {
    const std::string text(85, 'x');
    SetCursor(3, 5);
    PrintText(text, false);
    EXPECT_EQ(host.Row(3), std::string(80, ' '));
    EXPECT_EQ(host.Row(4), std::string(80, 'x'));
    EXPECT_EQ(host.Text(5, 1, 6), "xxxxx ");
    ExpectCursor(5, 6);
}

// A line end at column 81 completes the pending move and does not add a second one. This holds
// whether the line end comes with the text that filled the row or in a later call with an empty
// text.
TEST_F(ConsoleTest, ALineEndAfterColumnEightyAddsNoEmptyRow) {
    SetCursor(6, 1);
    PrintText(std::string(80, '-'), true);
    ExpectCursor(7, 1);
    SetCursor(6, 71);
    PrintText(std::string(10, '='), false);
    ExpectCursor(6, 81);
    PrintText("", true);
    ExpectCursor(7, 1);
}

TEST_F(ConsoleTest, AnEmptyTextPrintsNothing) {
    SetCursor(12, 40);
    PrintText("", false);
    ExpectCursor(12, 40);
    PrintText("", true);
    ExpectCursor(13, 1);
    EXPECT_EQ(host.Row(12), std::string(80, ' '));
}

// Row 48 is the last row from which a line end just moves down; the next test shows the scroll one
// row lower.
TEST_F(ConsoleTest, LineEndOnRowFortyEightDoesNotScroll) {
    MarkRows();
    SetCursor(48, 1);
    PrintText("", true);
    ExpectCursor(49, 1);
    EXPECT_EQ(host.Text(1, 1, 6), "row 1 ");
    EXPECT_EQ(host.Text(49, 1, 6), "row 49");
}

// Rows 1 to 49 scroll and row 50 stays fixed. The row that comes in takes the current fill
// attribute, 15 on 4 = 0x4F, and not the colours of the rows above it.
TEST_F(ConsoleTest, LineEndOnRowFortyNineScrollsTheScrollingArea) {
    MarkRows();
    SetColours(15, 4);
    SetCursor(49, 7);
    PrintText("", true);
    ExpectCursor(49, 1);
    EXPECT_EQ(host.Text(1, 1, 6), "row 2 ");
    EXPECT_EQ(host.Text(48, 1, 6), "row 49");
    EXPECT_EQ(host.Row(49), std::string(80, ' '));
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(host.Attribute(49, c), 0x4F);
    EXPECT_EQ(host.Text(50, 1, 6), "row 50");
}

// From the fixed row a line end goes back into the scrolling area: the area moves up by one and
// the cursor lands on row 49.
TEST_F(ConsoleTest, LineEndOnRowFiftyScrollsAndKeepsRowFifty) {
    MarkRows();
    SetCursor(50, 1);
    PrintText("", true);
    ExpectCursor(49, 1);
    EXPECT_EQ(host.Text(1, 1, 6), "row 2 ");
    EXPECT_EQ(host.Row(49), std::string(80, ' '));
    EXPECT_EQ(host.Text(50, 1, 6), "row 50");
}

// The 80 letters fill row 49, then the wrap scrolls them to row 48, and "bc" starts the emptied
// row 49.
TEST_F(ConsoleTest, TextWrappingPastRowFortyNineScrolls) {
    MarkRows();
    SetCursor(49, 1);
    PrintText(std::string(80, 'a') + "bc", false);
    ExpectCursor(49, 3);
    EXPECT_EQ(host.Row(48), std::string(80, 'a'));
    EXPECT_EQ(host.Text(49, 1, 3), "bc ");
    EXPECT_EQ(host.Text(50, 1, 6), "row 50");
}

TEST_F(ConsoleTest, SetCursorAcceptsTheWholeScreen) {
    const struct { int16_t row, column; } cases[] = {{1, 1}, {50, 80}, {50, 1}, {1, 80}, {25, 40}};
    for (const auto& c : cases) {
        SetCursor(c.row, c.column);
        ExpectCursor(c.row, c.column);
        const Display::CursorInfo bios = Screen().Function03ReadCursor();
        EXPECT_EQ(bios.row, c.row - 1);
        EXPECT_EQ(bios.column, c.column - 1);
    }
}

// The attribute is built from three parts: foreground bit 4 goes to bit 7, the low three
// background bits go to bits 4 to 6, and the low four foreground bits stay. Background bit 3 is
// dropped, so 7 on 9 equals 7 on 1, and 16 on 8 gives 0x80.
TEST_F(ConsoleTest, SetColoursMakesTextAndFillAttribute) {
    const struct {
        int16_t foreground, background;
        uint8_t attribute;
    } cases[] = {
        {7, 1, 0x17},  {23, 1, 0x97},  {7, 9, 0x17},  {0, 0, 0x00},
        {15, 7, 0x7F}, {31, 15, 0xFF}, {16, 8, 0x80}, {12, 6, 0x6C},
    };
    for (const auto& c : cases) {
        SetColours(c.foreground, c.background);
        EXPECT_EQ(Console.textAttribute, c.attribute) << c.foreground << " on " << c.background;
        EXPECT_EQ(Console.fillAttribute, c.attribute) << c.foreground << " on " << c.background;
        SetCursor(1, 1);
        PrintText("x", false);
        EXPECT_EQ(host.Attribute(1, 1), c.attribute);
    }
}

TEST_F(ConsoleTest, PollKeyGivesTheEmptyTextWhenNoKeyWaits) {
    for (int i = 0; i < 5; ++i) EXPECT_EQ(PollKey(), "");
}

// A BIOS key holds the character in its low byte and the scan code in its high byte. A key without
// a character gives two characters, a zero and the scan code. The last case shows that a low byte
// of 0xF0 also counts as no character.
TEST_F(ConsoleTest, PollKeyGivesOneCharacterOrZeroAndTheScanCode) {
    KeyboardBuffer& keyboard = host.Machine().keyboard;
    const struct {
        uint16_t key;
        std::string text;
    } cases[] = {
        {BiosKeyForCharacter('q'), "q"},
        {BiosKeyForCharacter('\r'), "\r"},
        {BiosKeyForCharacter(0x1B), "\x1B"},
        {BiosKeyForCharacter(0x03), "\x03"},
        {BiosKeyFor(PcKey::F1), std::string{'\0', '\x3B'}},
        {BiosKeyFor(PcKey::Up), std::string{'\0', '\x48'}},
        {*BiosKeyForAlt('x'), std::string{'\0', '\x2D'}},
        {0x4DF0, std::string{'\0', '\x4D'}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(keyboard.Push(c.key));
        EXPECT_EQ(PollKey(), c.text) << std::hex << c.key;
        EXPECT_EQ(keyboard.Count(), 0u);
    }
}

// The key texts must be the same when the keyboard does not offer the enhanced functions.
TEST_F(ConsoleTest, PollKeyOnAConventionalKeyboard) {
    KeyboardBuffer& keyboard = host.Machine().keyboard;
    keyboard.SetEnhanced(false);
    keyboard.Push(BiosKeyFor(PcKey::Left));
    keyboard.Push(BiosKeyForCharacter('a'));
    EXPECT_EQ(PollKey(), (std::string{'\0', '\x4B'}));
    EXPECT_EQ(PollKey(), "a");
    EXPECT_EQ(PollKey(), "");
}

// The break key is removed although the result is empty, so an empty text does not prove that the
// buffer is empty. Without the removal it would block the 'z' behind it.
TEST_F(ConsoleTest, PollKeyTakesCtrlBreakAndGivesTheEmptyText) {
    KeyboardBuffer& keyboard = host.Machine().keyboard;
    keyboard.Push(KeyboardBuffer::CtrlBreakKey);
    keyboard.Push(BiosKeyForCharacter('z'));
    EXPECT_EQ(PollKey(), "");
    EXPECT_EQ(keyboard.Count(), 1u);
    EXPECT_EQ(PollKey(), "z");
}

TEST_F(ConsoleTest, PollKeyTakesOneKeyAndChangesNothingOnTheScreen) {
    KeyboardBuffer& keyboard = host.Machine().keyboard;
    SetCursor(5, 5);
    keyboard.Push(BiosKeyForCharacter('1'));
    keyboard.Push(BiosKeyForCharacter('2'));
    EXPECT_EQ(PollKey(), "1");
    EXPECT_EQ(keyboard.Count(), 1u);
    // The key is not echoed: neither the cursor nor the row changes.
    ExpectCursor(5, 5);
    EXPECT_EQ(host.Row(5), std::string(80, ' '));
}

TEST(ConsoleRestore, ReturnsToTheRecordedModeAndCursorShape) {
    HeadlessHost host;
    ResetConsole();
    Display& screen = host.Machine().display;
    ASSERT_EQ(screen.Rows(), 25);
    // Read before StartConsole, which hides the cursor; afterwards there would be no original
    // shape to compare with.
    const uint16_t shape = screen.Function03ReadCursor().shape;
    StartConsole();
    SetCursor(20, 20);
    // Row 20 exists with 25 rows as well as with 50, so the cell can be checked after the mode has
    // changed back.
    PrintText("gone", false);

    RestoreDisplay();
    EXPECT_EQ(screen.Rows(), 25);
    EXPECT_EQ(screen.Function0FReadMode().mode, Display::ModeColourText80);
    EXPECT_EQ(screen.Function03ReadCursor().shape, shape);
    EXPECT_FALSE(screen.CursorHidden());
    EXPECT_EQ(host.Text(20, 20, 4), "    ");
    EXPECT_EQ(Console.textAttribute, 0x07);
    EXPECT_EQ(Console.fillAttribute, 0x07);
    EXPECT_EQ(Console.cursorRow, 1);
    EXPECT_EQ(Console.cursorColumn, 1);
}

// Returning to a recorded mode that is still active must not set it again, as that would clear the
// text. The colours go back to 0x07 all the same, while the cursor stays behind the text at 20 + 4
// = 24.
TEST(ConsoleRestore, TheSameModeKeepsTheScreen) {
    HeadlessHost host;
    ResetConsole();
    Display& screen = host.Machine().display;
    SetTextMode();
    SetColours(7, 1);
    ClearScreen();
    // Recorded after SetTextMode, so the state to return to already has 50 rows.
    RecordDisplay();
    SetCursor(20, 20);
    PrintText("kept", false);

    RestoreDisplay();
    EXPECT_EQ(screen.Rows(), 50);
    EXPECT_EQ(host.Text(20, 20, 4), "kept");
    EXPECT_EQ(Console.textAttribute, 0x07);
    EXPECT_EQ(Console.fillAttribute, 0x07);
    EXPECT_EQ(Console.cursorRow, 20);
    EXPECT_EQ(Console.cursorColumn, 24);
}

// A failing console operation ends the program through the run-time error
// report; the report then goes to standard output, without a key prompt.
struct Ending {
    bool ended = false;
    // Differs from the status 0 of a real ending, so a body that returns normally cannot be taken
    // for one.
    int status = -1;
    std::string output;
    int rows = 0;
};

// Runs body on a machine of its own and collects how it ended. A body that returns leaves ended
// false; an exception other than ProcessEnded passes through to the test framework.
Ending RunToFailure(const std::function<void()>& body, VideoAdapter adapter = VideoAdapter::Vga) {
    HeadlessHost::Options options;
    // Without console handles the report goes to standard output, where it can be read, and does
    // not wait for a key.
    options.consoleHandles = false;
    options.adapter = adapter;
    HeadlessHost host(options);
    ResetConsole();
    Ending ending;
    try {
        body();
    } catch (const ProcessEnded& end) {
        // The end of the program arrives as an exception, so the host is still alive and its
        // output and row count can be read below.
        ending.ended = true;
        ending.status = end.status;
    }
    ending.output = host.StandardOutput();
    ending.rows = host.Machine().display.Rows();
    return ending;
}

// The status is 0 even after a run-time error, so only the text of the report tells a failure from
// a normal end.
void ExpectIllegalFunctionCall(const Ending& ending, const std::string& what) {
    EXPECT_TRUE(ending.ended) << what;
    EXPECT_EQ(ending.status, 0) << what;
    EXPECT_NE(ending.output.find("Illegal function call"), std::string::npos) << what << ": " << ending.output;
}

// Covers the first value beyond each edge, 0, 51 and 81, and negative ones, which must not wrap
// round into valid positions. A failure ends the program, so each case runs on a new host.
TEST(ConsoleFailure, SetCursorOutsideTheScreen) {
    const struct {
        int16_t row, column;
    } cases[] = {{51, 1}, {0, 5}, {1, 81}, {-1, 1}, {1, 0}, {1, -80}, {-32768, -32768}};
    for (const auto& c : cases) {
        const std::string what = "SetCursor(" + std::to_string(c.row) + ", " + std::to_string(c.column) + ")";
        const Ending ending = RunToFailure([&] {
            StartConsole();
            SetCursor(c.row, c.column);
        });
        ExpectIllegalFunctionCall(ending, what);
    }
}

// The ranges are 0 to 31 for the foreground and 0 to 15 for the background. Values outside are
// refused, not masked as background bit 3 is.
TEST(ConsoleFailure, SetColoursOutsideTheirRanges) {
    const struct { int16_t foreground, background; } cases[] = {{32, 0}, {0, 16}, {-1, 0}, {0, -1}, {7, 100}};
    for (const auto& c : cases) {
        const std::string what =
            "SetColours(" + std::to_string(c.foreground) + ", " + std::to_string(c.background) + ")";
        const Ending ending = RunToFailure([&] {
            StartConsole();
            SetColours(c.foreground, c.background);
        });
        ExpectIllegalFunctionCall(ending, what);
    }
}

TEST(ConsoleFailure, SetTextModeWithoutAVga) {
    for (const VideoAdapter adapter :
         {VideoAdapter::Monochrome, VideoAdapter::Cga, VideoAdapter::Ega, VideoAdapter::Mcga}) {
        bool passedSetTextMode = false;
        const Ending ending = RunToFailure(
            [&] {
                RecordDisplay();
                SetTextMode();
                // Still false afterwards if the failure came before SetTextMode could return. The
                // row count of 25 shows that the refused call left the display's height alone.
                passedSetTextMode = true;
            },
            adapter);
        ExpectIllegalFunctionCall(ending, "adapter " + std::to_string(static_cast<int>(adapter)));
        EXPECT_FALSE(passedSetTextMode);
        EXPECT_EQ(ending.rows, 25);
    }
}

// Counterpart of the failure tests: the highest and lowest valid values pass through the same
// harness without an ending, so the harness itself does not cause one.
TEST(ConsoleFailure, ValidCallsDoNotEnd) {
    const Ending ending = RunToFailure([] {
        StartConsole();
        SetCursor(50, 80);
        SetColours(31, 15);
        SetColours(0, 0);
    });
    EXPECT_FALSE(ending.ended);
    EXPECT_EQ(ending.rows, 50);
}

} // namespace
