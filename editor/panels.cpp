/*
 * Draws the two fixed frames of the editor screen, with a title line that names the voice between
 * them. Each frame is converted from UTF-8 to single-byte screen codes the first time it is drawn
 * and kept for later draws. Drawing sets the cursor once, then relies on each printed line end to
 * move to column 1 of the next row, so array order is screen order. The frames carry blanks where
 * values go and every blank is stored too, so drawing a panel wipes values already there; print
 * those afterwards. Colours are whatever the console's text attribute holds at the time.
 */
#include "editor/panels.h"

#include <array>
#include <string>
#include <string_view>

#include "console/text_console.h"

// The two panel frames, 49 columns each, printed from column 1. The rows are
// written here with the Unicode box characters the user sees; the screen
// holds their code page 437 codes, which the table below supplies.

namespace {

struct BoxCharacter {
    std::string_view glyph; // UTF-8, as written in the rows below
    char code;              // code page 437
};

// No glyph here is the beginning of another, so the order of entries does not affect matching. A
// new box character used in a frame needs an entry here.
constexpr BoxCharacter BoxCharacters[] = {
    {"─", '\xC4'}, {"│", '\xB3'}, {"┌", '\xDA'}, {"┐", '\xBF'}, {"└", '\xC0'}, {"┘", '\xD9'},
    {"├", '\xC3'}, {"┤", '\xB4'}, {"┬", '\xC2'}, {"┴", '\xC1'}, {"┼", '\xC5'},
};

// ASCII stays as it is; every box character becomes its one CP437 byte.
std::string Cp437FromFrame(std::string_view frame) {
    std::string text;
    // The result is never longer than the input, so this one reservation is enough.
    text.reserve(frame.size());
    while (!frame.empty()) {
        bool matched = false;
        for (const BoxCharacter& box : BoxCharacters) {
            if (frame.starts_with(box.glyph)) {
                text.push_back(box.code);
                frame.remove_prefix(box.glyph.size());
                matched = true;
                break;
            }
        }
        // A multi-byte character missing from the table would come through here byte by byte,
        // taking several columns and pushing the rest of the row to the right.
        if (!matched) {
            text.push_back(frame.front());
            frame.remove_prefix(1);
        }
    }
    return text;
}

// Dividers stand in columns 1, 5, 37, 43 and 49; the split form adds one in column 21, between two
// fields of 15 columns.
constexpr std::string_view WideBlankRow = "│   │                               │     │     │";
constexpr std::string_view SplitBlankRow = "│   │               │               │     │     │";

// A row's index plus one is its screen row, so inserting or removing a row shifts all those below
// it. Judge widths in columns, not bytes, since a box character takes three bytes in UTF-8.
constexpr std::string_view GlobalPanelFrame[] = {
    "             Global Parameters                   ", //  1 title
    "┌───┬───┬───┬───┬───┬───┬───┬───┬───┐─────┬─────┐", //  2
    "│Reg│ D7│ D6│ D5│ D4│ D3│ D2│ D1│ D0│ Dec │ Hex │", //  3 heading
    "├───┼───┴───┼───┼───┴───┴───┴───┴───┤─────│─────┤", //  4
    "│ 01│       │   │       Test        │     │     │", //  5 register 01
    "│   │       │   │                   │     │     │", //  6
    "├───┼───────┴───┴───────────────────┤─────│─────┤", //  7
    "│ 02│        Timer - 1              │     │     │", //  8 register 02
    WideBlankRow,                                        //  9
    "├───┼───────────────────────────────┤─────│─────┤", // 10
    "│ 03│        Timer - 2              │     │     │", // 11 register 03
    WideBlankRow,                                        // 12
    "├───┼───┬───┬───┬───────────┬───┬───┤─────│─────┤", // 13
    "│ 04│RST│T1m│T2m│           │T1s│T2s│     │     │", // 14 register 04
    "│   │   │   │   │           │   │   │     │     │", // 15
    "├───┼───┼───┼───┴───────────┴───┴───┤─────│─────┤", // 16
    "│ 08│CSM│SEL│                       │     │     │", // 17 register 08
    "│   │   │   │                       │     │     │", // 18
    "├───┼───┼───┼───┬───┬───┬───┬───┬───┤─────│─────┤", // 19
    "│ BD│AMd│VId│ R │ BD│ SD│TOM│ TC│ HH│     │     │", // 20 register BD
    "│   │   │   │   │   │   │   │   │   │     │     │", // 21
    "└───┴───┴───┴───┴───┴───┴───┴───┴───┘─────┴─────┘", // 22
};

// Rows 24 to 48; row 23 is the voice title line.
constexpr std::string_view VoicePanelFrame[] = {
    "┌───┬───────────────┬───────────────┐─────┬─────┐", // 24
    "│   │               │   Multi       │     │     │", // 25 group 20
    SplitBlankRow,                                       // 26
    "├───┼───────┬───────┴───────────────┤─────│─────┤", // 27
    "│   │  KSL  │           TL          │     │     │", // 28 group 40
    "│   │       │                       │     │     │", // 29
    "├───┼───────┴───────┬───────────────┤─────│─────┤", // 30
    "│   │ Attack Rate   │ Decay Rate    │     │     │", // 31 group 60
    SplitBlankRow,                                       // 32
    "├───┼───────────────┼───────────────┤─────│─────┤", // 33
    "│   │ Sustain Level │ Release Rate  │     │     │", // 34 group 80
    SplitBlankRow,                                       // 35
    "├───┼───────────────┴───────────────┤─────│─────┤", // 36
    "│   │       F-number low bits       │     │     │", // 37 group A0
    WideBlankRow,                                        // 38
    "├───┼───────┬───┬───────────┬───────┤─────│─────┤", // 39
    "│   │       │KON│   Block   │ F-numH│     │     │", // 40 group B0
    "│   │       │   │           │       │     │     │", // 41
    "├───┼───────┴───┴───┬───────┴───┬───┤─────│─────┤", // 42
    "│   │               │     FB    │ C │     │     │", // 43 group C0
    "│   │               │           │   │     │     │", // 44
    "├───┼───────────────┴───────┬───┴───┤─────│─────┤", // 45
    "│   │                       │Wave F │     │     │", // 46 group E0
    "│   │                       │       │     │     │", // 47
    "└───┴───────────────────────┴───────┘─────┴─────┘", // 48
};

// 22 rows here and 25 for the voice panel; with the title line between them they fill screen rows
// 1 to 48.
constexpr std::size_t GlobalPanelRows = std::size(GlobalPanelFrame);
constexpr std::size_t VoicePanelRows = std::size(VoicePanelFrame);

template <std::size_t N>
std::array<std::string, N> Cp437Frame(const std::string_view (&frame)[N]) {
    std::array<std::string, N> rows;
    for (std::size_t i = 0; i < N; ++i) rows[i] = Cp437FromFrame(frame[i]);
    return rows;
}

// The static local is built on the first call, so later draws print ready-made strings without
// converting again.
const std::array<std::string, GlobalPanelRows>& GlobalPanelText() {
    static const std::array<std::string, GlobalPanelRows> rows = Cp437Frame(GlobalPanelFrame);
    return rows;
}

const std::array<std::string, VoicePanelRows>& VoicePanelText() {
    static const std::array<std::string, VoicePanelRows> rows = Cp437Frame(VoicePanelFrame);
    return rows;
}

// 12 spaces, "Voice #", one space; then the voice's integer text; then one
// space, "Parameters" and 17 spaces.
const std::string VoiceTitleLead = "            Voice # ";
// The number brings its own sign column and trailing space, so voice 5 shows as "Voice #  5
// Parameters". The trailing spaces also cover the one-column shift when a one-digit voice replaces
// a two-digit one.
const std::string VoiceTitleTail = " Parameters                 ";

} // namespace

void DrawGlobalPanel() {
    SetCursor(1, 1);
    for (const std::string& row : GlobalPanelText()) PrintText(row, true);
}

// Prints at the current cursor, so the caller must first place it in column 1 of the title row.
// The line end leaves it at the start of the next row, where the voice frame begins.
void PrintVoiceTitle(const int16_t& voice) {
    PrintText(VoiceTitleLead, false);
    PrintNumber(voice, false);
    PrintText(VoiceTitleTail, true);
}

// The last frame row is screen row 48, so its line end moves the cursor to row 49 without
// scrolling. One more row would still fit, but a second would scroll the screen up.
void DrawVoicePanel(const int16_t& voice) {
    SetCursor(VoiceTitleRow, 1);
    PrintVoiceTitle(voice);
    for (const std::string& row : VoicePanelText()) PrintText(row, true);
}
