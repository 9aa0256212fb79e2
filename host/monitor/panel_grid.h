#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// A text grid of the monitor's own, beside the PC's screen and never in its
// display memory. Cells hold a Unicode character and a PC attribute byte,
// so that the front ends colour them with the pens they have for the PC.
struct PanelCell {
    char32_t glyph = U' ';
    uint8_t attribute = 0x07;
    bool operator==(const PanelCell&) const = default;
};

class PanelGrid {
public:
    // Every cell blank, light grey on black.
    void Reset(int columns, int rows);
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }

    // Rows and columns from 1.
    const PanelCell& At(int row, int column) const { return cells_[Index(row, column)]; }
    void Set(int row, int column, char32_t glyph, uint8_t attribute);
    // Writes UTF-8 text from the cell on, cut at the right edge; returns the
    // column after it.
    int Put(int row, int column, std::string_view text, uint8_t attribute);

    bool operator==(const PanelGrid&) const = default;

private:
    std::size_t Index(int row, int column) const { return static_cast<std::size_t>((row - 1) * columns_ + column - 1); }

    int columns_ = 0;
    int rows_ = 0;
    std::vector<PanelCell> cells_;
};
