/*
 * Keeps the state behind the int 10h text services: 8,000 bytes of display memory, the mode, the
 * row count, the cursor and the chosen scan lines. Writing and scrolling act straight on that
 * memory, which front ends read through Memory(). Getting 50 rows takes an order of calls:
 * Function12SelectScanLines only records a choice, Function00SetMode goes back to 25 rows but
 * keeps that choice, and Function11Load8x8Font turns it into rows. Cursor and window coordinates
 * count from 0 while Offset counts from 1, hence the + 1 at its calls.
 */
#include "pc/display.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t Blank = 0x20;
constexpr uint8_t ModeNoClearBit = 0x80;
constexpr uint8_t EgaMemory256K = 0x03;
constexpr uint8_t DisplayCodeMcgaColour = 0x0C;
constexpr int CharacterHeight8x8 = 8;

int ScanLineCount(Display::ScanLines lines) {
    switch (lines) {
    case Display::ScanLines::Lines200: return 200;
    case Display::ScanLines::Lines350: return 350;
    case Display::ScanLines::Lines400: return 400;
    }
    // Reached only by a value outside the three enumerators, which a cast from a number can
    // produce.
    return 400;
}

} // namespace

Display::Display(Host& host) : host_(host) {
    for (std::size_t i = 0; i < MemoryBytes; i += 2) {
        memory_[i] = Blank;
        memory_[i + 1] = DefaultAttribute;
    }
}

// Asks the host anew on each call; nothing is cached here.
VideoAdapter Display::Adapter() const { return host_.ProbeAdapter(); }

void Display::SetBiosCursor(uint8_t row, uint8_t column) {
    cursorRow_ = row;
    cursorColumn_ = column;
}

void Display::Function00SetMode(uint8_t mode) {
    // Bit 7 is a request, not part of the mode: 83h stores mode 03h and leaves display memory as
    // it was.
    mode_ = mode & ~ModeNoClearBit;
    // Every text mode starts with the ROM's tall font: 25 rows whatever the
    // scan lines; only loading the 8 × 8 font makes more.
    rows_ = 25;
    cursorShape_ = DefaultCursorShape;
    cursorRow_ = 0;
    cursorColumn_ = 0;
    if (!(mode & ModeNoClearBit)) {
        for (std::size_t i = 0; i < MemoryBytes; i += 2) {
            memory_[i] = Blank;
            memory_[i + 1] = DefaultAttribute;
        }
    }
}

void Display::Function01SetCursorShape(uint16_t shape) { cursorShape_ = shape; }

void Display::Function02SetCursorPosition(uint8_t row, uint8_t column) { SetBiosCursor(row, column); }

Display::CursorInfo Display::Function03ReadCursor() const { return {cursorShape_, cursorRow_, cursorColumn_}; }

// Only page 0 exists in the 80 × 50 mode's 8,000 bytes.
void Display::Function05SelectPage(uint8_t) {}

void Display::Function06ScrollUp(uint8_t lines, uint8_t fillAttribute, uint8_t top, uint8_t left, uint8_t bottom,
                                 uint8_t right) {
    bottom = std::min<uint8_t>(bottom, static_cast<uint8_t>(rows_ - 1));
    right = std::min<uint8_t>(right, static_cast<uint8_t>(Columns - 1));
    // Only bottom and right are clamped, so a window starting off the screen ends here: with 25
    // rows, top 30 exceeds the clamped bottom 24.
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    const int width = right - left + 1;
    // A line count of 0, or one the window cannot hold, clears the window.
    const int shift = (lines == 0 || lines >= height) ? height : lines;
    // Going downwards, each row is read before it is overwritten. For rows 2 to 10 and a shift of
    // 1, rows 2 to 9 take rows 3 to 10 and row 10 is filled.
    for (int row = top; row <= bottom; ++row) {
        uint8_t* target = &memory_[Offset(row + 1, left + 1)];
        if (row + shift <= bottom) {
            std::memmove(target, &memory_[Offset(row + shift + 1, left + 1)], static_cast<std::size_t>(width) * 2);
        } else {
            for (int c = 0; c < width; ++c) {
                target[2 * c] = Blank;
                target[2 * c + 1] = fillAttribute;
            }
        }
    }
}

void Display::Function09WriteCharacter(uint8_t character, uint8_t attribute, uint16_t count) {
    std::size_t at = Offset(cursorRow_ + 1, cursorColumn_ + 1);
    // A run past column 80 continues on the next row and stops at the end of memory; the cursor
    // stays put.
    for (uint16_t i = 0; i < count && at + 1 < MemoryBytes; ++i, at += 2) {
        memory_[at] = character;
        memory_[at + 1] = attribute;
    }
}

Display::ModeInfo Display::Function0FReadMode() const {
    // Modes 0 and 1 are the 40-column text modes, without and with colour.
    const uint8_t columns = mode_ <= ModeColourText40 ? 40 : Columns;
    return {mode_, columns, 0};
}

void Display::Function11Load8x8Font() {
    const VideoAdapter adapter = Adapter();
    if (adapter != VideoAdapter::Vga && adapter != VideoAdapter::Ega) return;
    // Whole rows only: 400 lines give 50, 350 give 43 and 200 give 25. The MaxRows cap keeps every
    // row inside display memory.
    const int lines = adapter == VideoAdapter::Vga ? ScanLineCount(scanLines_) : 350;
    rows_ = std::min(MaxRows, lines / CharacterHeight8x8);
    cursorRow_ = 0;
    cursorColumn_ = 0;
}

uint8_t Display::Function11RowsMinusOne() const { return static_cast<uint8_t>(rows_ - 1); }

uint8_t Display::Function12EgaInformation() const {
    const VideoAdapter adapter = Adapter();
    return adapter == VideoAdapter::Vga || adapter == VideoAdapter::Ega ? EgaMemory256K : EgaInformationNone;
}

void Display::Function12SelectScanLines(ScanLines lines) {
    if (Adapter() == VideoAdapter::Vga) scanLines_ = lines;
}

// An EGA gets 0 here as well; Function12EgaInformation is what tells it from lesser adapters.
uint8_t Display::Function1ADisplayCombination() const {
    switch (Adapter()) {
    case VideoAdapter::Vga: return DisplayCodeVgaColour;
    case VideoAdapter::Mcga: return DisplayCodeMcgaColour;
    default: return 0;
    }
}

uint8_t Display::Function1BFunctionality() const {
    const VideoAdapter adapter = Adapter();
    return adapter == VideoAdapter::Vga || adapter == VideoAdapter::Mcga ? FunctionalitySupported : 0;
}
