#include "editor/pointer_editing.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "console/text_console.h"
#include "editor/panels.h"
#include "editor/program_end.h"
#include "editor/register_model.h"
#include "support/mouse_services.h"

namespace {

constexpr const char* NoMouseMessage = "Can not proceed w/o mouse!";

constexpr int16_t PointerLineRow = 1;
constexpr int16_t PressLineRow = 2;
constexpr int16_t VoiceLineRow = 4;

constexpr int16_t LightPenOff = 0;
constexpr int16_t TopRow = 1;
constexpr int16_t LeftColumn = 1;

// A cell row is reached from itself and the rows above and below it; a bit
// field from its three columns, the separator columns going to the even bit.
constexpr int16_t RowsPerRegister = 3;
constexpr int16_t ColumnsPerBit = 4;
// Where index 0 would sit: the geometry's row 3r + 3, row 3g + 23 and
// column 4b + 3 taken back.
constexpr int16_t GlobalRowOrigin = GlobalCellRow(0);
constexpr int16_t VoiceRowOrigin = VoiceCellRow(0);
constexpr int16_t ColumnOrigin = CellColumn(0);

// difference ÷ divisor, rounded to the nearest integer with an exact half
// going to the even neighbour; negative quotients are rounded by magnitude.
int16_t RoundedQuotient(int16_t difference, int16_t divisor) {
    const int magnitude = std::abs(difference);
    int quotient = magnitude / divisor;
    const int twiceRemainder = 2 * (magnitude % divisor);
    if (twiceRemainder > divisor || (twiceRemainder == divisor && quotient % 2 == 1)) ++quotient;
    return static_cast<int16_t>(difference < 0 ? -quotient : quotient);
}

bool InRange(int16_t index, int highest) { return index >= 0 && index <= highest; }

// "Row r Col c", and the voice on the voice line, at column 60; the rest of
// the row is blanked so that no trace of a longer earlier line stays.
void PrintStatusLine(int16_t statusRow, int16_t row, int16_t column, std::optional<int16_t> voice = std::nullopt) {
    SetCursor(statusRow, StatusColumn);
    PrintText("Row ", false);
    PrintNumber(row, false);
    PrintText(" Col ", false);
    PrintNumber(column, false);
    if (voice) PrintNumber(*voice, false);
    PrintText(std::string(static_cast<std::size_t>(ConsoleColumns + 1 - Console.cursorColumn), ' '), true);
}

} // namespace

void SetUpMouse() {
    int16_t buttons = 0;
    MouseReset(buttons);
    // A driver that reports −1 buttons is still a driver.
    if (buttons == 0) {
        PrintText(NoMouseMessage, true);
        StopProgram();
    }
    MouseLightPen(LightPenOff);
    MouseSetPosition(TopRow, LeftColumn);
    ShowPointer();
    MouseSetRange(TopRow, LeftColumn, ConsoleRows, ConsoleColumns);
}

void WaitForClick(int16_t& voice) {
    int16_t row = 0;
    int16_t column = 0;
    int16_t left = 0;
    int16_t right = 0;
    do {
        MouseGetPosition(row, column);
        PrintStatusLine(PointerLineRow, row, column);
        MouseGetPresses(left, right);
    } while (left == 0 && right == 0);

    // The right button ends editing; a left press in the same poll is dropped.
    if (right != 0) {
        voice = -1;
        return;
    }
    MouseLastLeftPress(row, column);
    PrintStatusLine(PressLineRow, row, column);

    if (row == VoiceTitleRow) {
        voice = static_cast<int16_t>(voice >= VoiceCount ? 1 : voice + 1);
        PrintStatusLine(VoiceLineRow, row, column, voice);
        return;
    }
    // Presses that reach outside the arrays (row 1, rows 49 and 50, columns
    // past the D0 field) address no cell and change nothing.
    const int16_t b = RoundedQuotient(static_cast<int16_t>(column - ColumnOrigin), ColumnsPerBit);
    if (!InRange(b, BitCount)) return;
    if (row < VoiceTitleRow) {
        const int16_t r = RoundedQuotient(static_cast<int16_t>(row - GlobalRowOrigin), RowsPerRegister);
        if (InRange(r, GlobalRowCount)) ToggleCell(GlobalCells[r][b]);
    } else {
        const int16_t g = RoundedQuotient(static_cast<int16_t>(row - VoiceRowOrigin), RowsPerRegister);
        if (InRange(g, GroupCount) && InRange(voice, VoiceCount)) ToggleCell(VoiceCells[voice][g][b]);
    }
}
