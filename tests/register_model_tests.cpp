/*
 * Checks the register model without a screen: its tables, its cells and the way eight cells become
 * a number. Cells, tables and CurrentVoice are globals shared by the tests, so the fixture resets
 * and initialises them before each one. Rows, voices, groups and bits count from 1, and index 0 is
 * an unused place that must stay empty. A voice's register number is a group base plus an operator
 * offset, and some sums coincide.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "editor/register_model.h"
#include "support/number_parsing.h"

namespace {

class RegisterModel : public ::testing::Test {
protected:
    void SetUp() override {
        // ResetModel clears the register tables too, so it must run before InitialiseModel fills
        // them.
        ResetModel();
        InitialiseModel();
    }
};

TEST_F(RegisterModel, StartsWithEveryUsedCellZeroAndTheHiddenCellsEmpty) {
    // Index 0 is included: those cells must hold the null character, which is not the digit 0 of
    // the used ones.
    for (int r = 0; r <= GlobalRowCount; ++r) {
        for (int b = 0; b <= BitCount; ++b) {
            EXPECT_EQ(GlobalCells[r][b].Character(), r == 0 || b == 0 ? '\0' : '0') << r << "," << b;
        }
    }
    for (int v = 0; v <= VoiceCount; ++v) {
        for (int g = 0; g <= GroupCount; ++g) {
            for (int b = 0; b <= BitCount; ++b) {
                const bool hidden = v == 0 || g == 0 || b == 0;
                EXPECT_EQ(VoiceCells[v][g][b].Character(), hidden ? '\0' : '0') << v << "," << g << "," << b;
            }
        }
    }
    EXPECT_EQ(RowText(GlobalCells[1]), "00000000");
    EXPECT_EQ(RowText(VoiceCells[18][8]), "00000000");
    EXPECT_EQ(CurrentVoice, 0);
}

TEST_F(RegisterModel, TablesHoldTheChipsRegisterLayout) {
    // Comparing the whole array also fixes its length and the 0 at the unused index.
    const std::vector<int16_t> global(std::begin(GlobalRegisters), std::end(GlobalRegisters));
    EXPECT_EQ(global, (std::vector<int16_t>{0, 0x01, 0x02, 0x03, 0x04, 0x08, 0xBD}));
    const std::vector<int16_t> groups(std::begin(GroupBases), std::end(GroupBases));
    EXPECT_EQ(groups, (std::vector<int16_t>{0, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xB0, 0xC0, 0xE0}));
    const std::vector<int16_t> offsets(std::begin(OperatorOffsets), std::end(OperatorOffsets));
    EXPECT_EQ(offsets, (std::vector<int16_t>{0, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D,
                                             0x10, 0x11, 0x12, 0x13, 0x14, 0x15}));
}

TEST_F(RegisterModel, VoiceRowsAreNumberedGroupBasePlusOperatorOffset) {
    // The offsets run from 00 to 05, 08 to 0D and 10 to 15, and these voices are both ends of each
    // run. Voice 7 starts at 20h + 08h = 28h, not 26h.
    const std::pair<int16_t, std::vector<int16_t>> rows[] = {
        {1, {0x20, 0x40, 0x60, 0x80, 0xA0, 0xB0, 0xC0, 0xE0}},  {6, {0x25, 0x45, 0x65, 0x85, 0xA5, 0xB5, 0xC5, 0xE5}},
        {7, {0x28, 0x48, 0x68, 0x88, 0xA8, 0xB8, 0xC8, 0xE8}},  {12, {0x2D, 0x4D, 0x6D, 0x8D, 0xAD, 0xBD, 0xCD, 0xED}},
        {13, {0x30, 0x50, 0x70, 0x90, 0xB0, 0xC0, 0xD0, 0xF0}}, {18, {0x35, 0x55, 0x75, 0x95, 0xB5, 0xC5, 0xD5, 0xF5}},
    };
    for (const auto& [voice, numbers] : rows) {
        for (int16_t g = 1; g <= GroupCount; ++g) {
            EXPECT_EQ(VoiceRegisterNumber(voice, g), numbers[g - 1]) << "voice " << voice << " group " << g;
        }
    }
}

TEST_F(RegisterModel, ThirteenRegisterNumbersBelongToTwoRows) {
    // Row names: "g6" is global row 6, "v13A0" voice 13's group A0.
    static const char* const GroupNames[] = {"", "20", "40", "60", "80", "A0", "B0", "C0", "E0"};
    // Rows are added globals first, then by rising voice, and the expected lists below rely on
    // that order.
    std::map<int16_t, std::vector<std::string>> rowsOf;
    for (int r = 1; r <= GlobalRowCount; ++r) rowsOf[GlobalRegisters[r]].push_back("g" + std::to_string(r));
    for (int16_t v = 1; v <= VoiceCount; ++v) {
        for (int16_t g = 1; g <= GroupCount; ++g) {
            rowsOf[VoiceRegisterNumber(v, g)].push_back("v" + std::to_string(v) + GroupNames[g]);
        }
    }
    EXPECT_EQ(rowsOf.size(), 137u);

    std::map<int16_t, std::vector<std::string>> shared;
    for (const auto& [number, rows] : rowsOf) {
        if (rows.size() > 1) shared[number] = rows;
    }
    std::map<int16_t, std::vector<std::string>> expected = {{0xBD, {"g6", "v12B0"}}};
    // Voice 13's offset is 10h above voice 1's, just the distance from A0h to B0h and from B0h to
    // C0h. For k = 2, B2h is voice 3's B0 row and voice 15's A0 row.
    for (int k = 0; k <= 5; ++k) {
        expected[static_cast<int16_t>(0xB0 + k)] = {"v" + std::to_string(k + 1) + "B0",
                                                    "v" + std::to_string(k + 13) + "A0"};
        expected[static_cast<int16_t>(0xC0 + k)] = {"v" + std::to_string(k + 1) + "C0",
                                                    "v" + std::to_string(k + 13) + "B0"};
    }
    EXPECT_EQ(shared, expected);
}

TEST_F(RegisterModel, ACellKeepsExactlyOneCharacter) {
    // Empty text turns into a blank, and longer text loses what follows its first character.
    const std::pair<std::string, char> cases[] = {
        {"", ' '}, {"1", '1'}, {"10", '1'}, {"x", 'x'}, {std::string(1, '\x07'), '\x07'},
    };
    for (const auto& [text, stored] : cases) {
        Cell cell;
        cell = text;
        EXPECT_EQ(cell.Character(), stored) << '"' << text << '"';
        EXPECT_EQ(cell.Text(), std::string(1, stored));
    }
    EXPECT_TRUE(Cell('0').IsZero());
    EXPECT_FALSE(Cell(' ').IsZero());
}

TEST_F(RegisterModel, ToggleTurnsZeroIntoOneAndAnythingElseIntoZero) {
    // Even a null or a stray character becomes 0, so one toggle brings such a cell back to a
    // digit.
    const std::pair<char, char> cases[] = {
        {'0', '1'}, {'1', '0'}, {' ', '0'}, {'\0', '0'}, {'-', '0'}, {'x', '0'},
    };
    for (const auto& [before, after] : cases) {
        Cell cell(before);
        ToggleCell(cell);
        EXPECT_EQ(cell.Character(), after) << int{before};
    }
}

TEST_F(RegisterModel, RowTextReadsFromD7ToD0AndGivesTheRowValue) {
    struct Case {
        std::string cells; // b = 1..8
        bool converts;
        int16_t value;
    };
    // A minus in the D7 place is a sign and not a bit: "-1111111" is -(64 + 32 + 16 + 8 + 4 + 2 +
    // 1) = -127.
    const Case cases[] = {
        {"10000001", true, 129}, {"11111111", true, 255}, {"-1111111", true, -127},
        {"-0000000", true, 0},   {"0000 000", false, 0},  {"000000x0", false, 0},
    };
    for (const Case& c : cases) {
        for (int b = 1; b <= BitCount; ++b) {
            GlobalCells[1][b] = std::string(1, c.cells[b - 1]);
            VoiceCells[18][8][b] = std::string(1, c.cells[b - 1]);
        }
        EXPECT_EQ(RowText(GlobalCells[1]), c.cells);
        EXPECT_EQ(RowText(VoiceCells[18][8]), c.cells);
        int16_t value = 0;
        int16_t status = 0;
        ParseInBase(RowText(VoiceCells[18][8]), 2, value, status);
        EXPECT_EQ(status == 0, c.converts) << c.cells;
        // After a failed conversion just the status counts; the value is left unchecked.
        if (c.converts) {
            EXPECT_EQ(value, c.value) << c.cells;
        }
    }
}

TEST_F(RegisterModel, ResetReturnsToProgramStart) {
    GlobalCells[0][0] = "1";
    VoiceCells[3][2][1] = "1";
    CurrentVoice = 7;
    ResetModel();
    EXPECT_EQ(GlobalCells[0][0].Character(), '\0');
    // SetUp made this cell 0, so the reset has to undo the initialisation as well as the changes
    // made above.
    EXPECT_EQ(GlobalCells[1][1].Character(), '\0');
    EXPECT_EQ(VoiceCells[3][2][1].Character(), '\0');
    EXPECT_EQ(GlobalRegisters[6], 0);
    EXPECT_EQ(GroupBases[8], 0);
    EXPECT_EQ(OperatorOffsets[18], 0);
    EXPECT_EQ(CurrentVoice, 0);
}

} // namespace
