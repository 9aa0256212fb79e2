#include "support/mouse_services.h"

#include <vector>

#include "pc/pc.h"

// LastPressPositions, six words:
//   0, 1  left button   x, y
//   2, 3  middle button x, y
//   4, 5  right button  x, y
int16_t LastPressPositions[6] = {};

namespace {

constexpr int LeftEntry = 0;
constexpr int MiddleEntry = 2;
constexpr int RightEntry = 4;

// An interrupt vector whose handler starts with IRET does nothing: DOS
// versions that install no driver point int 33h at such a stub.
constexpr uint8_t IretInstruction = 0xCF;
constexpr uint16_t UnitsPerCell = MouseDriver::UnitsPerCell;
// The pointer is placed three units into its cell, away from the edges.
constexpr uint16_t PointerInset = 3;
constexpr int UnitsToCellShift = 3; // 8 units per cell

uint16_t CellToUnits(int16_t cell) { return static_cast<uint16_t>((cell - 1) * UnitsPerCell); }

int16_t UnitsToCell(int16_t units) {
    return static_cast<int16_t>((static_cast<uint16_t>(units) >> UnitsToCellShift) + 1);
}

// Function 5 for one button; its last-press position goes to that button's
// entry of LastPressPositions whatever the count.
int16_t QueryPresses(uint16_t button, int entry) {
    const MouseDriver::PressInfo info = ThePc().mouse.Function05PressInfo(button);
    LastPressPositions[entry] = static_cast<int16_t>(info.x);
    LastPressPositions[entry + 1] = static_cast<int16_t>(info.y);
    return static_cast<int16_t>(info.count);
}

void LastPress(int entry, int16_t& row, int16_t& column) {
    row = UnitsToCell(LastPressPositions[entry + 1]);
    column = UnitsToCell(LastPressPositions[entry]);
}

} // namespace

void MouseReset(int16_t& buttons) {
    Pc& pc = ThePc();
    const DosServices::FarPointer vector = pc.dos.Function35GetVector(Pc::MouseInterrupt);
    if (vector.segment == 0 && vector.offset == 0) {
        buttons = 0;
        return;
    }
    if (pc.dos.PeekByte(vector) == IretInstruction) {
        buttons = 0;
        return;
    }
    const MouseDriver::ResetInfo reset = pc.mouse.Function00Reset();
    // The count is taken as the 16-bit word it is: FFFFh gives −1.
    buttons = reset.status == 0 ? int16_t{0} : static_cast<int16_t>(reset.buttons);
}

void MouseLightPen(const int16_t& flag) {
    if (flag != 0) {
        ThePc().mouse.Function0DLightPenOn();
    } else {
        ThePc().mouse.Function0ELightPenOff();
    }
}

void MouseSetPosition(const int16_t& row, const int16_t& column) {
    ThePc().mouse.Function04SetPosition(static_cast<uint16_t>(CellToUnits(column) + PointerInset),
                                        static_cast<uint16_t>(CellToUnits(row) + PointerInset));
}

void ShowPointer() { ThePc().mouse.Function01ShowPointer(); }

void HidePointer() { ThePc().mouse.Function02HidePointer(); }

void MouseSetRange(const int16_t& top, const int16_t& left, const int16_t& bottom, const int16_t& right) {
    ThePc().mouse.Function07HorizontalLimits(CellToUnits(left), CellToUnits(right));
    ThePc().mouse.Function08VerticalLimits(CellToUnits(top), CellToUnits(bottom));
}

void MouseGetPosition(int16_t& row, int16_t& column) {
    const MouseDriver::PositionStatus position = ThePc().mouse.Function03Position();
    row = UnitsToCell(static_cast<int16_t>(position.y));
    column = UnitsToCell(static_cast<int16_t>(position.x));
}

void MouseGetPresses(int16_t& left, int16_t& right) {
    left = QueryPresses(MouseDriver::LeftButton, LeftEntry);
    right = QueryPresses(MouseDriver::RightButton, RightEntry);
}

void MouseLastLeftPress(int16_t& row, int16_t& column) { LastPress(LeftEntry, row, column); }

void MouseGetThreePresses(int16_t& left, int16_t& middle, int16_t& right) {
    left = QueryPresses(MouseDriver::LeftButton, LeftEntry);
    right = QueryPresses(MouseDriver::RightButton, RightEntry);
    middle = QueryPresses(MouseDriver::MiddleButton, MiddleEntry);
}

void MouseLastMiddlePress(int16_t& row, int16_t& column) { LastPress(MiddleEntry, row, column); }

void MouseLastRightPress(int16_t& row, int16_t& column) { LastPress(RightEntry, row, column); }

void MouseStateSize(int16_t& size) { size = static_cast<int16_t>(ThePc().mouse.Function15StateSize()); }

void MouseSaveState(std::string& buffer) {
    const uint16_t size = ThePc().mouse.Function15StateSize();
    if (buffer.size() < size) return;
    ThePc().mouse.Function16SaveState(reinterpret_cast<uint8_t*>(buffer.data()));
}

void MouseRestoreState(const std::string& buffer) {
    MouseDriver& mouse = ThePc().mouse;
    mouse.Function02HidePointer();
    // The driver reads a whole state from the buffer's first byte, whatever
    // the buffer's length. A shorter buffer is read as if zeros followed it,
    // so that the driver never reads past the text.
    const uint16_t size = mouse.Function15StateSize();
    if (buffer.size() >= size) {
        mouse.Function17RestoreState(reinterpret_cast<const uint8_t*>(buffer.data()));
        return;
    }
    std::vector<uint8_t> padded(size, 0);
    for (std::size_t i = 0; i < buffer.size(); ++i) padded[i] = static_cast<uint8_t>(buffer[i]);
    mouse.Function17RestoreState(padded.data());
}

void ResetMouseServices() {
    for (int16_t& word : LastPressPositions) word = 0;
}
