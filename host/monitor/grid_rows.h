#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/monitor/port_tap.h"

// The editor's grid as the chip's ports and the screen show it.
//
// Rows and the registers they write:
//   global rows 1-6       01 02 03 04 08 BD
//   voice v, group g      base g + operator offset of v
//     bases  20 40 60 80 A0 B0 C0 E0
//     voices 1-18 at offsets 00-05, 08-0D, 10-15
// A refresh writes the six global rows, the shown voice's eight, then the
// other voices' from 1 to 18: 150 writes. Thirteen numbers belong to two
// rows (BD: global row BD and voice 12's B0 row; B0-B5 and C0-C5: voices
// 1-6's B0/C0 rows and voices 13-18's A0/B0 rows), and the chip keeps the
// later write.
//
// The screen, 80 × 50 in code page 437:
//   row 23                   "Voice # n Parameters": the shown voice
//   rows 5 8 11 14 17 20     columns 3-4: the global rows' numbers (hex)
//   rows 25 28 … 46          columns 3-4: the shown voice's numbers

struct GridRow {
    int voice = 0; // 0: a global row
    int index = 0; // global row 1-6, or group 1-8
    bool operator==(const GridRow&) const = default;
};

inline constexpr int GridGlobalRows = 6;
inline constexpr int GridGroups = 8;
inline constexpr int GridVoices = 18;

uint8_t RegisterOf(GridRow row);
// "v13 A0" for voice 13's A0 row, "BD row" for the global row BD.
std::string RowName(GridRow row);
// The rows of one refresh in the order it writes them.
std::vector<GridRow> RefreshRows(int shownVoice);

// A write of the last refresh; row is empty for a write that is not one of
// the refresh's 150 in their place (the lone key-off after start-up).
struct Writer {
    std::optional<GridRow> row;
    uint8_t value;
};

// A register written more than once in one refresh.
struct Contest {
    uint8_t reg;
    std::vector<Writer> writers; // in the order written; the last one stays
};

std::vector<Contest> WhoWins(const std::vector<RegisterWrite>& refresh, int shownVoice);

// One refresh that writes a channel's key-on (B0-B8 bit 5) both ways. On
// then off keys the note on and straight off: it stays silent. Off then
// on releases the note and strikes it again in every refresh.
struct KeyFlip {
    int channel;
    Writer first;  // the earlier write
    Writer second; // the later write, with the other key-on, which stays
    bool endsOn;
};

std::vector<KeyFlip> KeyFlips(const std::vector<Contest>& contests);

// What the screen shows of the grid.
struct ScreenRows {
    int shownVoice = 0;                       // 0 when row 23 holds no voice title
    int numbers[GridGlobalRows + GridGroups]; // the Reg column, -1 where unreadable
};

ScreenRows ReadScreenRows(const uint8_t* displayMemory);
