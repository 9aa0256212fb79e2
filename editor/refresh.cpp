#include "editor/refresh.h"

#include <string>

#include "console/text_console.h"
#include "editor/panels.h"
#include "editor/register_model.h"
#include "pc/pc.h"
#include "support/mouse_services.h"
#include "support/number_parsing.h"

// One refresh writes all 150 rows to the chip: the six global rows, the
// given voice's eight, then the other voices' eight each, voices 1 to 18.
// Thirteen register numbers belong to two rows, so the order decides what
// the chip keeps:
//   BD          global row BD first, voice 12's B0 row always later
//   B0+k, C0+k  voice k+13's A0/B0 rows come after voice k+1's B0/C0 rows,
//               except when voice k+13 is the given voice and goes first

namespace {

constexpr int16_t Binary = 2;

// Widths of the fields the refresh fills; columns the text does not reach are
// blanked so that nothing of an earlier, longer text stays.
constexpr std::size_t DecimalFieldWidth = 5;        // columns 38..42
constexpr std::size_t HexFieldWidth = 3;            // columns 46..48
constexpr std::size_t RegisterNumberFieldWidth = 2; // columns 3..4

// The working values of one refresh, made afresh for every call.
struct Refresh {
    std::string rowText;
    int16_t runningValue = 0;
    int16_t status = 0;
};

void WriteRegisterNumber(int16_t number) { ThePc().ports.Out(PortBus::OplAddressPort, static_cast<uint8_t>(number)); }

void WriteRegisterData(int16_t value) { ThePc().ports.Out(PortBus::OplDataPort, static_cast<uint8_t>(value)); }

void ShowInField(int16_t row, int16_t column, std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    SetCursor(row, column);
    PrintText(text, true);
}

// A failed conversion leaves the running value of the row before it.
void Convert(Refresh& refresh) { ParseInBase(refresh.rowText, Binary, refresh.runningValue, refresh.status); }

void ShowValue(const Refresh& refresh, int16_t row) {
    ShowInField(row, DecimalColumn, IntegerText(refresh.runningValue), DecimalFieldWidth);
    ShowInField(row, HexColumn, HexText(static_cast<uint16_t>(refresh.runningValue)), HexFieldWidth);
}

// Prints the row's eight cells, each with the pointer hidden, and builds its
// row text on the way.
void PrintCells(Refresh& refresh, const Cell (&cells)[BitCount + 1], int16_t row) {
    std::string cellText(1, ' ');
    for (int b = 1; b <= BitCount; ++b) {
        cellText[0] = cells[b].Character();
        SetCursor(row, CellColumn(b));
        HidePointer();
        PrintText(cellText, true);
        ShowPointer();
        refresh.rowText.push_back(cellText[0]);
    }
}

void RefreshGlobalRow(Refresh& refresh, int r) {
    const int16_t row = GlobalCellRow(r);
    PrintCells(refresh, GlobalCells[r], row);
    WriteRegisterNumber(GlobalRegisters[r]);
    Convert(refresh);
    ShowValue(refresh, row);
    WriteRegisterData(refresh.runningValue);
    refresh.rowText.clear();
}

void RefreshShownVoiceRow(Refresh& refresh, int16_t voice, int g) {
    const int16_t row = VoiceCellRow(g);
    PrintCells(refresh, VoiceCells[voice][g], row);
    const int16_t number = VoiceRegisterNumber(voice, static_cast<int16_t>(g));
    WriteRegisterNumber(number);
    ShowInField(VoiceLabelRow(g), RegisterNumberColumn, HexText(static_cast<uint16_t>(number)),
                RegisterNumberFieldWidth);
    Convert(refresh);
    ShowValue(refresh, row);
    WriteRegisterData(refresh.runningValue);
    refresh.rowText.clear();
}

void WriteHiddenVoiceRow(Refresh& refresh, int16_t voice, int g) {
    const Cell(&cells)[BitCount + 1] = VoiceCells[voice][g];
    for (int b = 1; b <= BitCount; ++b) refresh.rowText.push_back(cells[b].Character());
    WriteRegisterNumber(VoiceRegisterNumber(voice, static_cast<int16_t>(g)));
    Convert(refresh);
    WriteRegisterData(refresh.runningValue);
    refresh.rowText.clear();
}

} // namespace

void WriteChipRegister(int16_t number, int16_t value) {
    WriteRegisterNumber(number);
    WriteRegisterData(value);
}

void RefreshAll(const int16_t& voice) {
    const int16_t shown = voice;
    Refresh refresh;
    refresh.rowText.reserve(BitCount);

    for (int r = 1; r <= GlobalRowCount; ++r) RefreshGlobalRow(refresh, r);
    for (int g = 1; g <= GroupCount; ++g) RefreshShownVoiceRow(refresh, shown, g);
    for (int16_t v = 1; v <= VoiceCount; ++v) {
        if (v == shown) continue;
        for (int g = 1; g <= GroupCount; ++g) WriteHiddenVoiceRow(refresh, v, g);
    }

    HidePointer();
    SetCursor(VoiceTitleRow, 1);
    PrintVoiceTitle(shown);
    ShowPointer();
}
