#pragma once

#include <cstdint>
#include <string>

// The editor's document: the FM chip's registers bit by bit, as
// one-character cells, and the tables that number every row of cells.
//
// Global registers (row r = 1..6):  01 02 03 04 08 BD
// Per-voice register groups (g = 1..8): 20 40 60 80 A0 B0 C0 E0
// Operator offsets (voice v = 1..18):  00-05 08-0D 10-15
// Column b = 1..8 holds bit 8 − b: b = 1 is D7, b = 8 is D0.
// Index 0 of every dimension names no register.

// A text field of exactly one character.
class Cell {
public:
    Cell() = default;
    explicit Cell(char c) : c_(c) {}
    // Keeps the text's first character; the empty text stores a space.
    Cell& operator=(const std::string& text);
    char Character() const { return c_; }
    std::string Text() const { return std::string(1, c_); }
    bool IsZero() const { return c_ == '0'; }

private:
    char c_ = '\0';
};

inline constexpr int GlobalRowCount = 6;
inline constexpr int GroupCount = 8;
inline constexpr int VoiceCount = 18;
inline constexpr int BitCount = 8;

extern Cell GlobalCells[GlobalRowCount + 1][BitCount + 1];
extern Cell VoiceCells[VoiceCount + 1][GroupCount + 1][BitCount + 1];
extern int16_t GlobalRegisters[GlobalRowCount + 1];
extern int16_t GroupBases[GroupCount + 1];
extern int16_t OperatorOffsets[VoiceCount + 1];
extern int16_t CurrentVoice;

void InitialiseModel();
int16_t VoiceRegisterNumber(int16_t voice, int16_t group);
std::string RowText(const Cell (&row)[BitCount + 1]);
void ToggleCell(Cell& cell);

// Program-start state: every cell the character 0, tables empty, voice 0.
void ResetModel();
