/*
 * Keeps a text-mode mouse pointer that is driven from two sides: the host reports moves and button
 * changes, while the program queries and steers it through the numbered functions. Both sides
 * share one position, its limits and the button records. The pointer is shown by changing the
 * attribute of one cell in display memory, so it is taken off that cell before it is drawn on
 * another. Function 03h also pumps the host, which lets new input in while the program polls.
 */
#include "pc/mouse_driver.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int ButtonCount = 3;
constexpr uint16_t MaxPressCount = 0xFFFF;

} // namespace

MouseDriver::MouseDriver(Display& display, Host& host) : display_(display), host_(host) {}

void MouseDriver::Clamp() {
    x_ = std::clamp(x_, minX_, maxX_);
    y_ = std::clamp(y_, minY_, maxY_);
}

void MouseDriver::DrawPointer() {
    const int row = y_ / UnitsPerCell + 1;
    const int column = x_ / UnitsPerCell + 1;
    // The limits may reach past the screen; a pointer out there is not drawn, and drawn_ stays
    // false. On the screen, x 639 gives 639 / 8 + 1 = column 80.
    if (row > display_.Rows() || column > Display::Columns) return;
    uint8_t* cell = display_.Memory() + Display::Offset(row, column);
    savedAttribute_ = cell[1];
    drawnCharacter_ = cell[0];
    // An attribute of 1Fh, for example, becomes 68h.
    drawnAttribute_ = static_cast<uint8_t>(cell[1] ^ PointerAttributeXor);
    cell[1] = drawnAttribute_;
    drawn_ = true;
    drawnRow_ = row;
    drawnColumn_ = column;
}

// Puts back what the pointer covered, unless the program has printed over
// the pointer since: then the cell holds the program's output, which stays.
void MouseDriver::RemovePointer() {
    if (!drawn_) return;
    uint8_t* cell = display_.Memory() + Display::Offset(drawnRow_, drawnColumn_);
    if (cell[0] == drawnCharacter_ && cell[1] == drawnAttribute_) cell[1] = savedAttribute_;
    drawn_ = false;
}

void MouseDriver::Redraw() {
    // Removal comes first: drawing over a pointer already there would save the inverted attribute
    // as the cell's own.
    RemovePointer();
    if (PointerShown()) DrawPointer();
}

void MouseDriver::HostMove(int x, int y) {
    x_ = x;
    y_ = y;
    Clamp();
    inputSinceQuery_ = true;
    Redraw();
}

void MouseDriver::HostButton(int button, bool down) {
    if (button < 0 || button >= ButtonCount) return;
    Button& b = buttons_[button];
    // Only a change from up to down counts, so a repeated down report adds no press. The count
    // stops at FFFFh instead of wrapping to 0.
    if (down && !b.down) {
        if (b.presses < MaxPressCount) ++b.presses;
        b.lastX = static_cast<uint16_t>(x_);
        b.lastY = static_cast<uint16_t>(y_);
    }
    b.down = down;
    inputSinceQuery_ = true;
}

void MouseDriver::WaitIfIdle() {
    // A pointer printed over by the program is drawn again on what is there now.
    if (drawn_) {
        const uint8_t* cell = display_.Memory() + Display::Offset(drawnRow_, drawnColumn_);
        if (cell[0] != drawnCharacter_ || cell[1] != drawnAttribute_) Redraw();
    }
    host_.Pump(inputSinceQuery_ ? 0 : IdleWaitMs);
    // Cleared after Pump, because the current query already reports what Pump delivered; the next
    // one may then wait.
    inputSinceQuery_ = false;
}

MouseDriver::ResetInfo MouseDriver::Function00Reset() {
    if (!responds_) return {0, 0};
    RemovePointer();
    hideCounter_ = -1;
    minX_ = 0;
    maxX_ = Display::Columns * UnitsPerCell - 1;
    minY_ = 0;
    maxY_ = display_.Rows() * UnitsPerCell - 1;
    x_ = (maxX_ + 1) / 2;
    y_ = (maxY_ + 1) / 2;
    lightPen_ = true;
    // The down flag is left alone, so a button held through the reset still reads as pressed.
    for (Button& b : buttons_) {
        b.presses = 0;
        b.lastX = 0;
        b.lastY = 0;
    }
    return {InstalledStatus, buttonCount_};
}

void MouseDriver::Function01ShowPointer() {
    if (hideCounter_ < 0) ++hideCounter_;
    if (PointerShown() && !drawn_) DrawPointer();
}

void MouseDriver::Function02HidePointer() {
    if (PointerShown()) RemovePointer();
    // Hides nest: from 0, two of them give −2, and it takes two shows to bring the pointer back.
    --hideCounter_;
}

MouseDriver::PositionStatus MouseDriver::Function03Position() {
    WaitIfIdle();
    uint16_t down = 0;
    for (int i = 0; i < ButtonCount; ++i) {
        // Status bits: 0 left, 1 right, 2 middle, as the button indices.
        if (buttons_[i].down) down |= static_cast<uint16_t>(1u << i);
    }
    return {down, static_cast<uint16_t>(x_), static_cast<uint16_t>(y_)};
}

void MouseDriver::Function04SetPosition(uint16_t x, uint16_t y) {
    // Read as signed: FFFFh becomes −1, which Clamp raises to a minimum of 0.
    x_ = static_cast<int16_t>(x);
    y_ = static_cast<int16_t>(y);
    Clamp();
    Redraw();
}

MouseDriver::PressInfo MouseDriver::Function05PressInfo(uint16_t button) {
    uint16_t down = 0;
    for (int i = 0; i < ButtonCount; ++i) {
        if (buttons_[i].down) down |= static_cast<uint16_t>(1u << i);
    }
    if (button >= ButtonCount) return {down, 0, 0, 0};
    Button& b = buttons_[button];
    const PressInfo info{down, b.presses, b.lastX, b.lastY};
    b.presses = 0;
    return info;
}

// Drivers take the limits in either order.
void MouseDriver::Function07HorizontalLimits(uint16_t minimum, uint16_t maximum) {
    // Sorted because std::clamp needs its lower bound first: 632 and 0 give the range 0..632.
    minX_ = std::min<int16_t>(minimum, maximum);
    maxX_ = std::max<int16_t>(minimum, maximum);
    Clamp();
    Redraw();
}

void MouseDriver::Function08VerticalLimits(uint16_t minimum, uint16_t maximum) {
    minY_ = std::min<int16_t>(minimum, maximum);
    maxY_ = std::max<int16_t>(minimum, maximum);
    Clamp();
    Redraw();
}

uint16_t MouseDriver::Function15StateSize() const { return sizeof(State); }

void MouseDriver::Function16SaveState(uint8_t* buffer) const {
    State state{hideCounter_, x_, y_, minX_, maxX_, minY_, maxY_, lightPen_, {}};
    std::copy(std::begin(buttons_), std::end(buttons_), state.buttons);
    std::memcpy(buffer, &state, sizeof state);
}

void MouseDriver::Function17RestoreState(const uint8_t* buffer) {
    State state;
    std::memcpy(&state, buffer, sizeof state);
    RemovePointer();
    // A counter above 0 would keep the pointer hidden, since function 01h counts up from negative
    // values only.
    hideCounter_ = std::min(state.hideCounter, 0);
    x_ = state.x;
    y_ = state.y;
    minX_ = state.minX;
    maxX_ = state.maxX;
    minY_ = state.minY;
    maxY_ = state.maxY;
    lightPen_ = state.lightPen;
    std::copy(std::begin(state.buttons), std::end(state.buttons), buttons_);
    Clamp();
    if (PointerShown()) DrawPointer();
}
