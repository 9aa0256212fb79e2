/*
 * Holds the register bits as characters in global arrays, with the tables that give each row of
 * cells its chip register number. InitialiseModel must run before those numbers are used and
 * before settings are loaded, because it overwrites the used cells. Clicks then change cells
 * through ToggleCell, and refresh and save read the same arrays.
 */
#include "editor/register_model.h"

#include <algorithm>
#include <iterator>

Cell GlobalCells[GlobalRowCount + 1][BitCount + 1];
Cell VoiceCells[VoiceCount + 1][GroupCount + 1][BitCount + 1];
int16_t GlobalRegisters[GlobalRowCount + 1];
int16_t GroupBases[GroupCount + 1];
int16_t OperatorOffsets[VoiceCount + 1];
int16_t CurrentVoice;

namespace {

// Entry 0 of each table names no register.
constexpr int16_t GlobalRegisterValues[GlobalRowCount + 1] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x08, 0xBD,
};
constexpr int16_t GroupBaseValues[GroupCount + 1] = {
    0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xB0, 0xC0, 0xE0,
};
// The chip numbers its eighteen operator slots in three runs of six; offsets
// 06, 07, 0E and 0F belong to no slot.
constexpr int16_t OperatorOffsetValues[VoiceCount + 1] = {
    0x00,                               // no voice
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, // voices 1..6
    0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, // voices 7..12
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, // voices 13..18
};

const Cell Zero{'0'};
const Cell One{'1'};

// N is deduced from both arrays, so tables of different lengths do not compile.
template <std::size_t N>
void CopyTable(const int16_t (&from)[N], int16_t (&to)[N]) {
    std::copy(std::begin(from), std::end(from), std::begin(to));
}

} // namespace

Cell& Cell::operator=(const std::string& text) {
    c_ = text.empty() ? ' ' : text.front();
    return *this;
}

void InitialiseModel() {
    for (int r = 1; r <= GlobalRowCount; ++r) {
        for (int b = 1; b <= BitCount; ++b) GlobalCells[r][b] = Zero;
    }
    for (int v = 1; v <= VoiceCount; ++v) {
        for (int g = 1; g <= GroupCount; ++g) {
            for (int b = 1; b <= BitCount; ++b) VoiceCells[v][g][b] = Zero;
        }
    }
    CopyTable(GlobalRegisterValues, GlobalRegisters);
    CopyTable(GroupBaseValues, GroupBases);
    CopyTable(OperatorOffsetValues, OperatorOffsets);
}

// Neither index is range-checked. Voice 12 in group 6 gives B0 + 0D = BD, the number global row 6
// also has.
int16_t VoiceRegisterNumber(int16_t voice, int16_t group) {
    return static_cast<int16_t>(GroupBases[group] + OperatorOffsets[voice]);
}

// D7 comes first, so the text reads as a binary number: ones at b = 3 and b = 8 give 00100001, or
// 21h.
std::string RowText(const Cell (&row)[BitCount + 1]) {
    std::string text;
    text.reserve(BitCount);
    for (int b = 1; b <= BitCount; ++b) text.push_back(row[b].Character());
    return text;
}

// Anything but '0' counts as set, so a space loaded from an empty item becomes '0' on its first
// toggle.
void ToggleCell(Cell& cell) { cell = cell.IsZero() ? One : Zero; }

// Unlike InitialiseModel, this also clears the index 0 entries and CurrentVoice.
void ResetModel() {
    for (auto& row : GlobalCells) {
        for (Cell& cell : row) cell = Cell{};
    }
    for (auto& voice : VoiceCells) {
        for (auto& group : voice) {
            for (Cell& cell : group) cell = Cell{};
        }
    }
    std::fill(std::begin(GlobalRegisters), std::end(GlobalRegisters), int16_t{0});
    std::fill(std::begin(GroupBases), std::end(GroupBases), int16_t{0});
    std::fill(std::begin(OperatorOffsets), std::end(OperatorOffsets), int16_t{0});
    CurrentVoice = 0;
}
