/*
 * Checks what a refresh puts on the screen and what it sends to the chip's ports. The headless
 * host records both: tests change cells of the shared model, call Refresh, then read screen fields
 * as text and the port log as lines such as "388 BD". A refresh writes 150 registers, each as an
 * address line and a data line: the six global rows, then the shown voice, then the other voices
 * in ascending order. Thirteen registers belong to two rows, so this order decides which value the
 * chip keeps.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "console/text_console.h"
#include "editor/panels.h"
#include "editor/refresh.h"
#include "editor/register_model.h"
#include "pc/pc.h"
#include "support/mouse_services.h"
#include "tests/support/fixture_model.h"
#include "tests/support/headless_host.h"
#include "tests/support/program_state.h"

namespace {

// 6 global rows and 18 voices of 8 groups: 6 + 18 × 8 = 150. The port log has twice as many lines.
constexpr int WritesPerRefresh = 150;
constexpr uint8_t LightGreyOnBlue = 0x17;

// The chip's register numbering, written out here apart from the model's own tables.
constexpr int GlobalNumbers[] = {0x01, 0x02, 0x03, 0x04, 0x08, 0xBD};
constexpr int Bases[] = {0x20, 0x40, 0x60, 0x80, 0xA0, 0xB0, 0xC0, 0xE0};
// Indexed by voice - 1, while voices count from 1: voice 13 is Offsets[12], which is 10h.
constexpr int Offsets[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x09, 0x0A,
                           0x0B, 0x0C, 0x0D, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15};
constexpr int B0Group = 6;
constexpr int A0Group = 5;

// Cell 1 takes the first character, which is D7, and cell 0 is left alone. The text must have at
// least BitCount characters.
void SetRow(Cell (&row)[BitCount + 1], const std::string& text) {
    for (int b = 1; b <= BitCount; ++b) row[b] = Cell(text[static_cast<std::size_t>(b - 1)]);
}

// The decimal field as it shows a value: its integer text, blanks after it.
std::string DecimalField(int value) {
    std::string text = IntegerText(static_cast<int16_t>(value));
    text.resize(5, ' ');
    return text;
}

struct PortWrite {
    int port;
    int value;
};

// Expects three hex digits, a blank and a hex value: "389 80" becomes port 389h, value 80h. A
// field with no hex number in it makes std::stoi throw.
std::vector<PortWrite> Parse(const std::vector<std::string>& lines) {
    std::vector<PortWrite> writes;
    for (const std::string& line : lines) {
        writes.push_back({std::stoi(line.substr(0, 3), nullptr, 16), std::stoi(line.substr(4), nullptr, 16)});
    }
    return writes;
}

// What the chip holds after the writes: the later write of a register wins.
std::map<int, int> ChipAfter(const std::vector<std::string>& lines) {
    std::map<int, int> chip;
    // Data sent before an address would land under -1 and show up as an extra register.
    int latched = -1;
    for (const PortWrite& w : Parse(lines)) {
        if (w.port == 0x388) latched = w.value;
        if (w.port == 0x389) chip[latched] = w.value;
    }
    return chip;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> lines;
    // A file that cannot be opened yields no lines, which ExpectGolden then reports as a wrong
    // size.
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

class RefreshTest : public ::testing::Test {
protected:
    void SetUp() override { StartEditorScreen(); }

    // Draws the panel of the voice and refreshes it; only that refresh's
    // port writes are kept.
    void Refresh(int16_t voice) {
        DrawVoicePanel(voice);
        host.ClearPortWrites();
        RefreshAll(voice);
    }

    std::string GlobalDecimal(int r) { return host.Text(GlobalCellRow(r), DecimalColumn, 5); }
    std::string GlobalHex(int r) { return host.Text(GlobalCellRow(r), HexColumn, 3); }
    std::string VoiceDecimal(int g) { return host.Text(VoiceCellRow(g), DecimalColumn, 5); }
    std::string VoiceHex(int g) { return host.Text(VoiceCellRow(g), HexColumn, 3); }
    std::string RegisterNumberField(int g) { return host.Text(VoiceLabelRow(g), RegisterNumberColumn, 2); }
    std::string GlobalCellsOnScreen(int r) {
        std::string text;
        for (int b = 1; b <= 8; ++b) text += host.Text(GlobalCellRow(r), CellColumn(b), 1);
        return text;
    }
    std::string VoiceCellsOnScreen(int g) {
        std::string text;
        for (int b = 1; b <= 8; ++b) text += host.Text(VoiceCellRow(g), CellColumn(b), 1);
        return text;
    }
    // The data byte of the n-th register write (0-based) of the refresh.
    int DataOfWrite(int n) { return Parse(host.PortWrites()).at(static_cast<std::size_t>(2 * n + 1)).value; }
    int NumberOfWrite(int n) { return Parse(host.PortWrites()).at(static_cast<std::size_t>(2 * n)).value; }

    HeadlessHost host;
};

void ExpectGolden(const std::vector<std::string>& writes, const std::string& name) {
    const std::vector<std::string> golden = ReadLines(std::string(REGGRID_FIXTURES) + "/" + name);
    // The sizes come first so that the loop below stays inside both vectors.
    ASSERT_EQ(golden.size(), 2u * WritesPerRefresh) << name;
    ASSERT_EQ(writes.size(), golden.size()) << name;
    for (std::size_t i = 0; i < golden.size(); ++i) {
        ASSERT_EQ(writes[i], golden[i]) << name << " line " << i + 1;
    }
}

TEST_F(RefreshTest, GoldenPortLogForVoice1) {
    LoadFixtureModel();
    Refresh(1);
    ExpectGolden(host.PortWrites(), "refresh_voice1.log");
}

// Unlike voice 1, voice 13 leaves its numeric place and moves to the front, so its A0 group
// reaches register B0h before voice 1's B0 group does.
TEST_F(RefreshTest, GoldenPortLogForVoice13) {
    LoadFixtureModel();
    Refresh(13);
    ExpectGolden(host.PortWrites(), "refresh_voice13.log");
}

TEST_F(RefreshTest, EveryRegisterIsAnAddressWriteThenADataWrite) {
    LoadFixtureModel();
    Refresh(5);
    const std::vector<PortWrite> writes = Parse(host.PortWrites());
    ASSERT_EQ(writes.size(), 2u * WritesPerRefresh);
    for (std::size_t i = 0; i < writes.size(); ++i) {
        EXPECT_EQ(writes[i].port, i % 2 == 0 ? 0x388 : 0x389) << "write " << i;
    }
}

TEST_F(RefreshTest, WriteOrderGlobalsThenTheShownVoiceThenTheOthers) {
    // For voice 5 the expected order is the globals, then 24 44 64 84 A4 B4 C4 E4, then voice 1
    // from 20 on. Voices 1 and 18 test both ends of the skip below.
    for (const int16_t shown : {int16_t{1}, int16_t{5}, int16_t{13}, int16_t{18}}) {
        Refresh(shown);
        std::vector<int> expected(std::begin(GlobalNumbers), std::end(GlobalNumbers));
        for (int g = 0; g < 8; ++g) expected.push_back(Bases[g] + Offsets[shown - 1]);
        for (int v = 1; v <= 18; ++v) {
            if (v == shown) continue;
            for (int g = 0; g < 8; ++g) expected.push_back(Bases[g] + Offsets[v - 1]);
        }
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(WritesPerRefresh));
        for (int n = 0; n < WritesPerRefresh; ++n) {
            ASSERT_EQ(NumberOfWrite(n), expected[static_cast<std::size_t>(n)]) << "voice " << shown << ", write " << n;
        }
    }
}

// No fixture values are loaded, so the cells are as StartEditorScreen leaves them. A decimal that
// is not negative starts with a blank where a minus would stand, hence " 0   ".
TEST_F(RefreshTest, AllZeroModelShowsAndWritesZero) {
    Refresh(1);
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(GlobalCellsOnScreen(r), "00000000");
        EXPECT_EQ(GlobalDecimal(r), " 0   ");
        EXPECT_EQ(GlobalHex(r), "0  ");
    }
    for (int g = 1; g <= 8; ++g) {
        EXPECT_EQ(VoiceCellsOnScreen(g), "00000000");
        EXPECT_EQ(VoiceDecimal(g), " 0   ");
        EXPECT_EQ(VoiceHex(g), "0  ");
    }
    ASSERT_EQ(host.PortWrites().size(), 2u * WritesPerRefresh);
    for (int n = 0; n < WritesPerRefresh; ++n) EXPECT_EQ(DataOfWrite(n), 0) << "write " << n;
}

TEST_F(RefreshTest, ToggledD7ShowsAndWrites128AndBack) {
    ToggleCell(GlobalCells[1][1]);
    Refresh(1);
    EXPECT_EQ(GlobalDecimal(1), " 128 ");
    EXPECT_EQ(GlobalHex(1), "80 ");
    EXPECT_EQ(host.PortWrites()[0], "388 01");
    EXPECT_EQ(host.PortWrites()[1], "389 80");

    ToggleCell(GlobalCells[1][1]);
    host.ClearPortWrites();
    RefreshAll(1);
    EXPECT_EQ(GlobalDecimal(1), " 0   ");
    EXPECT_EQ(GlobalHex(1), "0  ");
    EXPECT_EQ(host.PortWrites()[1], "389 00");
}

TEST_F(RefreshTest, AShorterValueBlanksTheRestOfItsFields) {
    SetRowValue(VoiceCells[3][2], 255);
    Refresh(3);
    EXPECT_EQ(VoiceDecimal(2), " 255 ");
    EXPECT_EQ(VoiceHex(2), "FF ");
    SetRowValue(VoiceCells[3][2], 8);
    // The panel is not drawn again, so the old text is still there: writing just " 8" over " 255 "
    // would leave " 855 ".
    RefreshAll(3);
    EXPECT_EQ(VoiceDecimal(2), " 8   ");
    EXPECT_EQ(VoiceHex(2), "8  ");
    EXPECT_EQ(VoiceCellsOnScreen(2), "00001000");
}

TEST_F(RefreshTest, RegisterNumberFieldsOfTheShownVoice) {
    const struct {
        int16_t voice;
        const char* numbers[8];
    } cases[] = {
        {1, {"20", "40", "60", "80", "A0", "B0", "C0", "E0"}},
        {18, {"35", "55", "75", "95", "B5", "C5", "D5", "F5"}},
        {12, {"2D", "4D", "6D", "8D", "AD", "BD", "CD", "ED"}},
    };
    for (const auto& c : cases) {
        Refresh(c.voice);
        for (int g = 1; g <= 8; ++g) {
            EXPECT_EQ(RegisterNumberField(g), c.numbers[g - 1]) << "voice " << c.voice << " group " << g;
        }
    }
}

TEST_F(RefreshTest, AFailedGlobalRowShowsAndWritesTheRunningValue) {
    LoadFixtureModel();
    Refresh(1);
    // A blank is no binary digit, so row 1 fails to convert and shows 0. Row 3 fails over its "2"
    // and takes 55h, 85 in decimal, from row 2.
    GlobalCells[1][4] = Cell(' ');
    SetRowValue(GlobalCells[2], 0x55);
    GlobalCells[3][8] = Cell('2');
    host.ClearPortWrites();
    RefreshAll(1);
    // The running value starts at 0 in every refresh, whatever the last one left.
    EXPECT_EQ(GlobalDecimal(1), " 0   ");
    EXPECT_EQ(GlobalHex(1), "0  ");
    EXPECT_EQ(DataOfWrite(0), 0x00);
    EXPECT_EQ(GlobalCellsOnScreen(1).substr(3, 1), " ");
    EXPECT_EQ(GlobalDecimal(3), " 85  ");
    EXPECT_EQ(GlobalHex(3), "55 ");
    EXPECT_EQ(DataOfWrite(2), 0x55);
    EXPECT_EQ(GlobalCellsOnScreen(3).substr(7, 1), "2");
}

TEST_F(RefreshTest, FailedRowsCarryTheValueAcrossPanelsAndUnshownVoices) {
    LoadFixtureModel();
    // The last global row BD carries into the shown voice's first row, and
    // the shown voice's last row into the first row of voice 1.
    VoiceCells[4][1][1] = Cell('x');
    VoiceCells[1][1][8] = Cell('\0');
    VoiceCells[1][2][2] = Cell('-');
    Refresh(4);
    const int globalBd = FixtureValue(GlobalIndex(6));
    // Writes 0 to 5 are the globals, 6 to 13 the shown voice 4, and voice 1 starts at 14. Its
    // groups 20 and 40 both fail, so the value of voice 4's last row passes through both until
    // group 60 supplies its own.
    EXPECT_EQ(DataOfWrite(6), globalBd);
    EXPECT_EQ(VoiceDecimal(1), DecimalField(globalBd));
    const int lastShown = FixtureValue(VoiceIndex(4, 8));
    EXPECT_EQ(DataOfWrite(14), lastShown) << "voice 1, group 20";
    EXPECT_EQ(DataOfWrite(15), lastShown) << "voice 1, group 40: a \"-\" off D7 fails too";
    EXPECT_EQ(DataOfWrite(16), FixtureValue(VoiceIndex(1, 3)));
}

TEST_F(RefreshTest, MinusInD7ShowsMinus127AndWrites81) {
    // The minus takes the place of D7, and the other seven bits give 127. As a 16-bit number -127
    // is FF81h, one digit more than the three columns read elsewhere for the hex field, while the
    // port gets the low byte 81h.
    SetRow(VoiceCells[2][3], "-1111111");
    Refresh(2);
    EXPECT_EQ(VoiceDecimal(3), "-127 ");
    EXPECT_EQ(host.Text(VoiceCellRow(3), HexColumn, 4), "FF81") << "over columns 46 to 49";
    EXPECT_EQ(VoiceCellsOnScreen(3), "-1111111");
    EXPECT_EQ(NumberOfWrite(8), 0x60 + 0x01);
    EXPECT_EQ(DataOfWrite(8), 0x81);

    SetRow(VoiceCells[2][3], "-0000000");
    host.ClearPortWrites();
    RefreshAll(2);
    EXPECT_EQ(VoiceDecimal(3), " 0   ");
    EXPECT_EQ(DataOfWrite(8), 0x00);
}

TEST_F(RefreshTest, RegisterBdAlwaysEndsWithVoice12sB0Row) {
    LoadFixtureModel();
    SetRowValue(GlobalCells[6], 0xAA);
    // Voice 12's row is B0h + 0Dh = BDh, the register of global row 6. The voices follow the
    // globals whichever is shown, so 33h replaces AAh on the chip while the screen keeps 170.
    SetRowValue(VoiceCells[12][B0Group], 0x33);
    for (int16_t voice = 1; voice <= 18; ++voice) {
        Refresh(voice);
        EXPECT_EQ(ChipAfter(host.PortWrites()).at(0xBD), 0x33) << "voice " << voice;
        EXPECT_EQ(GlobalDecimal(6), " 170 ") << "the global row still shows its own value";
        EXPECT_EQ(DataOfWrite(5), 0xAA);
    }
}

TEST_F(RefreshTest, DoubledRegistersB0AndC0DependOnTheShownVoice) {
    LoadFixtureModel();
    for (int16_t voice = 1; voice <= 18; ++voice) {
        Refresh(voice);
        const std::map<int, int> chip = ChipAfter(host.PortWrites());
        // 150 writes, less the 13 registers that are written twice.
        EXPECT_EQ(chip.size(), 137u);
        for (int k = 0; k <= 5; ++k) {
            // Register B0h + k belongs to group B0 of voice k + 1 and group A0 of voice k + 13;
            // C0h + k to group C0 of the first and B0 of the second. The higher voice comes later
            // and wins, unless it is shown and so went first: with voice 13 shown, B0h keeps voice
            // 1's value.
            const bool highShown = voice == k + 13;
            const int b0 =
                highShown ? FixtureValue(VoiceIndex(k + 1, B0Group)) : FixtureValue(VoiceIndex(k + 13, A0Group));
            const int c0 =
                highShown ? FixtureValue(VoiceIndex(k + 1, B0Group + 1)) : FixtureValue(VoiceIndex(k + 13, B0Group));
            EXPECT_EQ(chip.at(0xB0 + k), b0) << "voice " << voice << ", B" << k;
            EXPECT_EQ(chip.at(0xC0 + k), c0) << "voice " << voice << ", C" << k;
        }
    }
}

TEST_F(RefreshTest, RefreshOfVoice5ShowsVoice5AndWritesItFirst) {
    LoadFixtureModel();
    Refresh(5);
    for (int g = 1; g <= 8; ++g) {
        std::string bits;
        const int value = FixtureValue(VoiceIndex(5, g));
        for (int b = 1; b <= 8; ++b) bits.push_back((value >> (8 - b)) & 1 ? '1' : '0');
        EXPECT_EQ(VoiceCellsOnScreen(g), bits) << "group " << g;
        EXPECT_EQ(NumberOfWrite(5 + g), Bases[g - 1] + 0x04);
        EXPECT_EQ(DataOfWrite(5 + g), value);
    }
    EXPECT_EQ(NumberOfWrite(14), 0x20) << "voice 1 follows the shown voice";
    EXPECT_EQ(host.Text(VoiceTitleRow, 1, 51), "            Voice #  5  Parameters                 ");
    EXPECT_EQ(Console.cursorRow, VoiceTitleRow + 1);
    EXPECT_EQ(Console.cursorColumn, 1);
}

TEST_F(RefreshTest, CellsAndValuesKeepTheTextAttribute) {
    LoadFixtureModel();
    Refresh(7);
    for (int b = 1; b <= 8; ++b) EXPECT_EQ(host.Attribute(GlobalCellRow(2), CellColumn(b)), LightGreyOnBlue);
    for (int c = DecimalColumn; c < DecimalColumn + 5; ++c) {
        EXPECT_EQ(host.Attribute(VoiceCellRow(8), c), LightGreyOnBlue);
    }
}

TEST_F(RefreshTest, ThePointerIsDrawnAgainOverTheNewCell) {
    int16_t buttons = 0;
    MouseReset(buttons);
    MouseSetPosition(GlobalCellRow(1), CellColumn(1));
    ShowPointer();
    ASSERT_TRUE(host.Machine().mouse.PointerShown());
    // Turns the very cell under the pointer from 0 to 1, so the refresh has to write beneath it.
    SetRowValue(GlobalCells[1], 0x80);
    Refresh(1);
    EXPECT_TRUE(host.Machine().mouse.PointerShown());
    EXPECT_EQ(host.Text(GlobalCellRow(1), CellColumn(1), 1), "1");
    // The pointer changes attribute bits by XOR and leaves the character alone. It must be applied
    // to the new cell once: a second XOR would cancel the first.
    EXPECT_EQ(host.Attribute(GlobalCellRow(1), CellColumn(1)), LightGreyOnBlue ^ MouseDriver::PointerAttributeXor);
    EXPECT_EQ(host.Attribute(GlobalCellRow(1), CellColumn(2)), LightGreyOnBlue);
}

TEST_F(RefreshTest, RefreshChangesNoCell) {
    LoadFixtureModel();
    // Several of these characters cannot convert, so a refresh that tidied failed cells into
    // digits would be caught.
    SetRow(VoiceCells[9][4], "-1 0?1x1");
    std::string before;
    for (int v = 1; v <= 18; ++v) {
        for (int g = 1; g <= 8; ++g) before += RowText(VoiceCells[v][g]);
    }
    Refresh(9);
    std::string after;
    for (int v = 1; v <= 18; ++v) {
        for (int g = 1; g <= 8; ++g) after += RowText(VoiceCells[v][g]);
    }
    EXPECT_EQ(after, before);
}

TEST_F(RefreshTest, WriteChipRegisterWritesTheLowBytes) {
    host.ClearPortWrites();
    WriteChipRegister(0xB0, 0);
    // Both arguments are cut to eight bits: 1BDh becomes BD and -1 becomes FF.
    WriteChipRegister(0x1BD, -1);
    const std::vector<std::string> expected = {"388 B0", "389 00", "388 BD", "389 FF"};
    EXPECT_EQ(host.PortWrites(), expected);
}

} // namespace
