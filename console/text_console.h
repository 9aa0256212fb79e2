#pragma once

#include <cstdint>
#include <string>

// The one 80 × 50 colour text console of the program: an output cursor, a
// text and a fill attribute, exact rules for where printed items land, the
// two text forms of numbers, and a keyboard poll that never waits.
//
// Texts are byte strings of code page 437.

struct ConsoleState {
    int16_t cursorRow = 1;
    int16_t cursorColumn = 1; // 81: past the end of the row, not yet left
    uint8_t textAttribute = 0x07;
    uint8_t fillAttribute = 0x07;
};

inline constexpr int16_t ConsoleRows = 50;
inline constexpr int16_t ConsoleColumns = 80;
inline constexpr int16_t ScrollingAreaLastRow = 49;

extern ConsoleState Console;

void RecordDisplay();
void RestoreDisplay();
void SetTextMode();
void SetColours(int16_t foreground, int16_t background);
void ClearScreen();
void SetCursor(int16_t row, int16_t column);
void PrintText(const std::string& text, bool lineEnd);
void PrintNumber(int16_t value, bool lineEnd);
// " 5 ", "-7 ": sign character, digits, one space.
std::string IntegerText(int16_t value);
// "0", "A", "FFFF": capital digits, no leading zeros.
std::string HexText(uint32_t value);
// "" when no key waits; one character; or character 0 and the scan code.
std::string PollKey();

// Program-start state of the console and its display record.
void ResetConsole();
