/*
 * Drives the editor's pointer handling with scripted mouse input and checks what each press
 * changes in the cells, in the voice number and in the status lines on screen. Presses are queued
 * on the headless host first and a call of WaitForClick then takes them up, so the script has to
 * be complete before the call. Changes are found by comparing a snapshot of the model with its
 * cells afterwards, which also catches a toggle of a wrong or second cell. The last test covers
 * the mouse set-up with and without a usable driver, and does so without the fixture.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "editor/pointer_editing.h"
#include "editor/register_model.h"
#include "support/mouse_services.h"
#include "tests/support/headless_host.h"
#include "tests/support/program_state.h"

namespace {

// Larger than the highest index in either band table, which is 8, so it cannot be taken for a
// cell.
constexpr int Outside = 99;

// What a press reaches: the index tables of the screen, band by band.
struct Band {
    int first;
    int last;
    int index;
};
// Row 23 has no band because the sweep handles that row before it looks anything up. The indices
// start again below it: row 22 gives 6 among the global cells, row 24 gives 0 within the voice.
constexpr Band RowBands[] = {
    {1, 1, Outside}, {2, 4, 0},   {5, 7, 1},   {8, 10, 2},  {11, 13, 3}, {14, 16, 4},
    {17, 19, 5},     {20, 22, 6}, {24, 24, 0}, {25, 27, 1}, {28, 30, 2}, {31, 33, 3},
    {34, 36, 4},     {37, 39, 5}, {40, 42, 6}, {43, 45, 7}, {46, 48, 8}, {49, 50, Outside},
};
// The widths alternate between five and three, which is what rounding (column - 3) / 4 to the
// nearest index gives when a half goes to the even one: column 5 is 0.5 and gives 0, column 9 is
// 1.5 and gives 2.
constexpr Band ColumnBands[] = {
    {1, 5, 0},   {6, 8, 1},   {9, 13, 2},  {14, 16, 3}, {17, 21, 4},
    {22, 24, 5}, {25, 29, 6}, {30, 32, 7}, {33, 37, 8}, {38, 80, Outside},
};

template <std::size_t N>
int IndexFor(const Band (&bands)[N], int at) {
    for (const Band& band : bands) {
        if (at >= band.first && at <= band.last) return band.index;
    }
    // A gap in a table is recorded as a failure, and the caller still gets a value it can go on
    // with.
    ADD_FAILURE() << "no band for " << at;
    return Outside;
}

// Every cell of the model, hidden ones included, in one order.
std::vector<Cell*> AllCells() {
    std::vector<Cell*> cells;
    for (auto& row : GlobalCells) {
        for (Cell& cell : row) cells.push_back(&cell);
    }
    for (auto& voice : VoiceCells) {
        for (auto& group : voice) {
            for (Cell& cell : group) cells.push_back(&cell);
        }
    }
    return cells;
}

// Keeps the order of AllCells, so place i of a snapshot belongs to cell i of a later call.
// ChangedCells pairs them by that alone.
std::vector<char> ModelSnapshot() {
    std::vector<char> characters;
    for (const Cell* cell : AllCells()) characters.push_back(cell->Character());
    return characters;
}

std::string NameOf(const Cell* cell) {
    const Cell* const globalStart = &GlobalCells[0][0];
    const Cell* const voiceStart = &VoiceCells[0][0][0];
    // Index 0 has a place beside the counted ones, hence one more than each count in the strides.
    constexpr long Bits = BitCount + 1;
    constexpr long Groups = GroupCount + 1;
    if (cell >= globalStart && cell < globalStart + (GlobalRowCount + 1) * Bits) {
        const long i = cell - globalStart;
        return "global " + std::to_string(i / Bits) + " " + std::to_string(i % Bits);
    }
    // What lies outside the global block is taken for a voice cell. With i = (v * Groups + g) *
    // Bits + b, the first division yields v, i / Bits % Groups yields g and i % Bits yields b.
    const long i = cell - voiceStart;
    return "voice " + std::to_string(i / (Groups * Bits)) + " " + std::to_string(i / Bits % Groups) + " " +
           std::to_string(i % Bits);
}

// The names of the cells that differ from a snapshot, joined.
std::string ChangedCells(const std::vector<char>& before) {
    const std::vector<Cell*> cells = AllCells();
    std::string changed;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (cells[i]->Character() != before[i]) changed += (changed.empty() ? "" : ", ") + NameOf(cells[i]);
    }
    return changed;
}

// A status text as columns 60 to 80 should show it.
std::string StatusField(const std::string& text) { return text + std::string(21 - text.size(), ' '); }

class PointerEditing : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        InitialiseModel();
        SetUpMouse();
    }

    HeadlessHost host;
};

TEST_F(PointerEditing, EveryScreenPositionTogglesTheCellItRoundsTo) {
    for (int row = 1; row <= ConsoleRows; ++row) {
        for (int column = 1; column <= ConsoleColumns; ++column) host.LeftClick(row, column);
    }
    constexpr int16_t Voice = 5;
    for (int row = 1; row <= ConsoleRows; ++row) {
        for (int column = 1; column <= ConsoleColumns; ++column) {
            std::string expected;
            int16_t expectedVoice = Voice;
            if (row == 23) {
                expectedVoice = Voice + 1;
            } else {
                const int index = IndexFor(RowBands, row);
                const int b = IndexFor(ColumnBands, column);
                if (index != Outside && b != Outside) {
                    expected = row < 23 ? "global " + std::to_string(index) + " " + std::to_string(b)
                                        : "voice 5 " + std::to_string(index) + " " + std::to_string(b);
                }
            }
            // Cells stay toggled from earlier presses, so the comparison is with the state just
            // before this press, not with fixed contents.
            const auto before = ModelSnapshot();
            // Set again for each press, or the title row would count the voice up from press to
            // press.
            int16_t voice = Voice;
            WaitForClick(voice);
            ASSERT_EQ(ChangedCells(before), expected) << "press at row " << row << ", column " << column;
            ASSERT_EQ(voice, expectedVoice) << "press at row " << row << ", column " << column;
        }
    }
}

TEST_F(PointerEditing, StatusLinesShowOnlyTheirCurrentText) {
    // The marks show up text that is not padded over its whole field, and writes outside columns
    // 60 to 80.
    for (int16_t row = 1; row <= 4; ++row) {
        SetCursor(row, 1);
        PrintText(std::string(80, '#'), false);
    }
    std::string pointerLineAtStart;
    std::string pointerLineAfterMove;
    host.Pause()
        .Together({[&](HeadlessHost& h) { pointerLineAtStart = h.Text(1, 60, 21); }})
        .MoveTo(15, 17)
        .Together({[&](HeadlessHost& h) { pointerLineAfterMove = h.Text(1, 60, 21); }})
        .LeftClick(5, 7);
    int16_t voice = 17;
    WaitForClick(voice);
    EXPECT_EQ(pointerLineAtStart, StatusField("Row  1  Col  1 "));
    EXPECT_EQ(pointerLineAfterMove, StatusField("Row  15  Col  17 "));
    EXPECT_EQ(host.Text(1, 60, 21), StatusField("Row  5  Col  7 "));
    EXPECT_EQ(host.Text(2, 60, 21), StatusField("Row  5  Col  7 "));
    EXPECT_EQ(host.Text(4, 60, 21), std::string(21, '#')) << "no voice line for a cell press";

    host.LeftClick(23, 80);
    WaitForClick(voice);
    EXPECT_EQ(voice, 18);
    EXPECT_EQ(host.Text(4, 60, 21), "Row  23  Col  80  18 ");
    // Voice 18 wraps to 1. The shorter text also has to blank out what the 21 characters of the
    // press before left behind.
    host.LeftClick(23, 5);
    WaitForClick(voice);
    EXPECT_EQ(voice, 1);
    EXPECT_EQ(host.Text(2, 60, 21), StatusField("Row  23  Col  5 "));
    EXPECT_EQ(host.Text(4, 60, 21), StatusField("Row  23  Col  5  1 "));

    for (int row = 1; row <= 4; ++row) EXPECT_EQ(host.Text(row, 1, 59), std::string(59, '#')) << row;
    EXPECT_EQ(host.Text(3, 60, 21), std::string(21, '#')) << "row 3 is the main loop's";
}

TEST_F(PointerEditing, OnePollHandlesOnePressEvent) {
    struct Case {
        const char* what;
        std::vector<std::function<void(HeadlessHost&)>> presses;
        int16_t voice;
        std::string changed;
        bool pressLine;
    };
    const Case cases[] = {
        {"right and left together end editing and toggle nothing",
         {[](HeadlessHost& h) { h.LeftClick(6, 7); }, [](HeadlessHost& h) { h.RightClick(6, 11); }},
         -1,
         "",
         false},
        {"of two left presses only the later counts, once",
         {[](HeadlessHost& h) { h.LeftClick(6, 7); }, [](HeadlessHost& h) { h.LeftClick(9, 11); }},
         3,
         "global 2 2",
         true},
    };
    for (const Case& c : cases) {
        SetCursor(2, 60);
        PrintText(std::string(21, '#'), false);
        host.Together(c.presses);
        const auto before = ModelSnapshot();
        int16_t voice = 3;
        WaitForClick(voice);
        EXPECT_EQ(voice, c.voice) << c.what;
        EXPECT_EQ(ChangedCells(before), c.changed) << c.what;
        // The press line starts at column 60, so a mark still there means that none was written.
        EXPECT_EQ(host.Text(2, 60, 1) == "#", !c.pressLine) << c.what;
    }
}

TEST(MouseSetUp, StopsOnlyWithoutAWorkingDriver) {
    struct Case {
        const char* what;
        bool driverLoaded;
        bool responds;
        uint16_t buttons;
        bool stops;
    };
    const Case cases[] = {
        {"no driver", false, true, 3, true},
        {"a driver that does not answer the reset", true, false, 3, true},
        {"a driver with no buttons", true, true, 0, true},
        {"a driver that reports -1 buttons", true, true, 0xFFFF, false},
        {"two buttons", true, true, 2, false},
    };
    for (const Case& c : cases) {
        ResetConsole();
        ResetMouseServices();
        HeadlessHost host({.mouseDriverLoaded = c.driverLoaded, .consoleHandles = false});
        host.Machine().mouse.SetResponds(c.responds);
        host.Machine().mouse.SetButtonCount(c.buttons);
        // Row 60, column 90 lies beyond the screen, so the second reading below must be held at
        // row 50, column 80, packed as 5080.
        host.Pause().MoveTo(60, 90);
        const bool stopped = host.Run(SetUpMouse) == 0;
        EXPECT_EQ(stopped, c.stops) << c.what;
        if (c.stops) {
            EXPECT_EQ(host.Text(1, 1, 26), "Can not proceed w/o mouse!") << c.what;
            EXPECT_TRUE(host.StandardOutput().starts_with("\r\n\r\nSTOP in module REGGRID ")) << c.what;
            continue;
        }
        EXPECT_TRUE(host.Machine().mouse.PointerShown()) << c.what;
        EXPECT_FALSE(host.Machine().mouse.LightPen()) << c.what;
        int16_t row = 0;
        int16_t column = 0;
        MouseGetPosition(row, column);
        EXPECT_EQ(row * 100 + column, 101) << c.what << ": the pointer starts on the top left cell";
        MouseGetPosition(row, column);
        EXPECT_EQ(row * 100 + column, 5080) << c.what << ": the pointer stays on the screen";
    }
}

} // namespace
