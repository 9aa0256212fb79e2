#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/host_interface.h"

// VGA colour text display: display memory, video state and the video BIOS
// (int 10h) services that a text-mode program uses.
//
// Display memory (segment B800h, B000h on a monochrome adapter), page 0:
//   cell (row r, column c), both from 1, is the byte pair at
//   offset 160 × (r − 1) + 2 × (c − 1): character first, attribute second.
//
// Attribute byte:
//   x------- blink (or bright background when blinking is off)
//   -xxx---- background colour 0..7
//   ----xxxx foreground colour 0..15
//
// Rows on the screen = scan lines / character height:
//   mode 3 after 400 scan lines: 8 × 16 font, 25 rows
//   then 8 × 8 ROM font loaded (11h/12h): 50 rows
//
// int 10h functions modelled (AH, sub-function):
//   00h        set video mode (blanks display memory, cursor home)
//   01h        set cursor shape: CH start line (bit 5 = cursor off), CL end line
//   02h        set cursor position of page 0 (DH row, DL column, from 0)
//   03h        read cursor shape and position
//   05h        select display page
//   06h        scroll window up (AL lines, 0 = clear; BH fill attribute)
//   09h        write character and attribute CX times at the cursor
//   0Fh        read video mode: AL mode, AH columns, BH page
//   11h/12h    load ROM 8 × 8 character set into block 0
//   11h/30h    character set information: DL rows − 1
//   12h/10h    EGA information (BL = 10h unchanged means no EGA or better)
//   12h/30h    select scan lines for text modes (AL 0 = 200, 1 = 350, 2 = 400)
//   1Ah/00h    read display combination code (VGA colour = 08h)
//   1Bh        functionality/state information (AL = 1Bh on a VGA or MCGA)

class Display {
public:
    static constexpr int Columns = 80;
    static constexpr int MaxRows = 50;
    static constexpr std::size_t MemoryBytes = std::size_t{2} * Columns * MaxRows;

    static constexpr uint16_t ColourSegment = 0xB800;
    static constexpr uint16_t MonochromeSegment = 0xB000;

    static constexpr uint8_t ModeColourText40 = 0x01;
    static constexpr uint8_t ModeColourText80 = 0x03;
    static constexpr uint8_t ModeMonochromeText = 0x07;

    static constexpr uint8_t DefaultAttribute = 0x07;      // light grey on black
    static constexpr uint16_t DefaultCursorShape = 0x0607; // lines 6..7
    static constexpr uint8_t CursorOffBit = 0x20;          // bit 5 of the start line

    static constexpr uint8_t DisplayCodeVgaColour = 0x08;
    static constexpr uint8_t EgaInformationNone = 0x10;     // 12h/10h left BL alone
    static constexpr uint8_t FunctionalitySupported = 0x1B; // 1Bh answers AL = 1Bh

    // The attribute byte's fields.
    static constexpr uint8_t AttributeBlinkBit = 0x80;
    static constexpr int AttributeBackgroundShift = 4;
    static constexpr uint8_t AttributeBackgroundMask = 0x07;
    static constexpr uint8_t AttributeForegroundMask = 0x0F;
    static constexpr int Foreground(uint8_t attribute) { return attribute & AttributeForegroundMask; }
    static constexpr int Background(uint8_t attribute) {
        return attribute >> AttributeBackgroundShift & AttributeBackgroundMask;
    }
    static constexpr bool Blinks(uint8_t attribute) { return attribute & AttributeBlinkBit; }

    enum class ScanLines : uint8_t { Lines200 = 0, Lines350 = 1, Lines400 = 2 };

    struct ModeInfo {
        uint8_t mode;
        uint8_t columns;
        uint8_t page;
    };

    struct CursorInfo {
        uint16_t shape; // CH start line, CL end line
        uint8_t row;    // from 0
        uint8_t column; // from 0
    };

    explicit Display(Host& host);

    // Display memory as the front ends read it and the console writes it.
    uint8_t* Memory() { return memory_.data(); }
    const uint8_t* Memory() const { return memory_.data(); }
    static constexpr std::size_t Offset(int row, int column) {
        return std::size_t{160} * (row - 1) + std::size_t{2} * (column - 1);
    }
    uint8_t CharacterAt(int row, int column) const { return memory_[Offset(row, column)]; }
    uint8_t AttributeAt(int row, int column) const { return memory_[Offset(row, column) + 1]; }

    // Rows the current mode shows (25 or 50).
    int Rows() const { return rows_; }
    bool CursorHidden() const { return (cursorShape_ >> 8) & CursorOffBit; }

    // BIOS data area 0040h:0050h, cursor position of page 0 (from 0).
    void SetBiosCursor(uint8_t row, uint8_t column);

    void Function00SetMode(uint8_t mode);
    void Function01SetCursorShape(uint16_t shape);
    void Function02SetCursorPosition(uint8_t row, uint8_t column);
    CursorInfo Function03ReadCursor() const;
    void Function05SelectPage(uint8_t page);
    void Function06ScrollUp(uint8_t lines, uint8_t fillAttribute, uint8_t top, uint8_t left, uint8_t bottom,
                            uint8_t right);
    void Function09WriteCharacter(uint8_t character, uint8_t attribute, uint16_t count);
    ModeInfo Function0FReadMode() const;
    void Function11Load8x8Font();
    uint8_t Function11RowsMinusOne() const;
    // Returns BL: 10h when no EGA or better answers.
    uint8_t Function12EgaInformation() const;
    void Function12SelectScanLines(ScanLines lines);
    // Returns the active display combination code, or 0 when unsupported.
    uint8_t Function1ADisplayCombination() const;
    // Returns AL: 1Bh when the functionality call is supported (VGA, MCGA).
    uint8_t Function1BFunctionality() const;

private:
    VideoAdapter Adapter() const;

    Host& host_;
    std::array<uint8_t, MemoryBytes> memory_{};
    uint8_t mode_ = ModeColourText80;
    int rows_ = 25;
    uint16_t cursorShape_ = DefaultCursorShape;
    uint8_t cursorRow_ = 0;
    uint8_t cursorColumn_ = 0;
    ScanLines scanLines_ = ScanLines::Lines400;
};
