#include "host/terminal/terminal_screen.h"

#include <algorithm>

#include "host/text/cp437.h"
#include "host/text/utf8.h"

namespace {

constexpr uint8_t BrightBit = 0x08;

// PC colour number → ANSI colour number. The PC counts blue, green, red as
// bits 0, 1, 2; ANSI counts red, green, blue.
constexpr int AnsiForPc[16] = {
    0, 4, 2, 6, 1, 5, 3, 7,      // black blue green cyan red magenta brown light-grey
    8, 12, 10, 14, 9, 13, 11, 15, // dark-grey and the bright colours
};

uint16_t CellValue(const uint8_t* memory, int row, int column) {
    const std::size_t at = Display::Offset(row, column);
    return static_cast<uint16_t>(memory[at] | memory[at + 1] << 8);
}

} // namespace

TerminalScreen::TerminalScreen(const TerminalCapabilities& capabilities)
    : capabilities_(capabilities) {
    for (int c = 0; c < 256; ++c) AppendUtf8(glyphs_[c], Cp437Glyph(static_cast<uint8_t>(c)));
}

void TerminalScreen::SetSize(int rows, int columns) {
    if (rows == rows_ && columns == columns_) return;
    rows_ = rows;
    columns_ = columns;
    fullRedraw_ = true;
}

TerminalScreen::Pen TerminalScreen::PenFor(uint8_t attribute) const {
    const int foreground = Display::Foreground(attribute);
    const int background = Display::Background(attribute);
    Pen pen;
    pen.blink = Display::Blinks(attribute) && !capabilities_.blink.empty();
    if (capabilities_.colours >= 16) {
        pen.foreground = AnsiForPc[foreground];
        pen.background = AnsiForPc[background];
    } else if (capabilities_.colours >= 8) {
        pen.foreground = AnsiForPc[foreground & ~BrightBit];
        pen.background = AnsiForPc[background];
        pen.bold = foreground & BrightBit;
    } else {
        pen.bold = foreground & BrightBit;
        pen.reverse = foreground == 0 && background != 0;
    }
    return pen;
}

void TerminalScreen::ResetPen(std::string& out) {
    out += capabilities_.resetAttributes;
    pen_ = Pen{};
    penAttribute_ = -1;
}

void TerminalScreen::SetPen(uint8_t attribute, std::string& out) {
    if (penAttribute_ == attribute) return;
    const Pen want = PenFor(attribute);
    // Bold, blink and reverse only go off all together, with the colours.
    if ((pen_.bold && !want.bold) || (pen_.blink && !want.blink) || (pen_.reverse && !want.reverse)) {
        ResetPen(out);
    }
    if (want.bold && !pen_.bold) out += capabilities_.bold;
    if (want.blink && !pen_.blink) out += capabilities_.blink;
    if (want.reverse && !pen_.reverse) out += capabilities_.reverse;
    if (want.foreground != pen_.foreground) out += capabilities_.Foreground(want.foreground);
    if (want.background != pen_.background) out += capabilities_.Background(want.background);
    pen_ = want;
    penAttribute_ = attribute;
}

void TerminalScreen::MoveTo(int row, int column, std::string& out) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    out += capabilities_.MoveTo(row, column);
    cursorRow_ = row;
    cursorColumn_ = column;
}

void TerminalScreen::Notice(int displayRows, std::string& out) {
    std::string text = "Terminal is " + std::to_string(columns_) + "x" + std::to_string(rows_) +
                       "; reggrid needs " + std::to_string(Display::Columns) + "x" +
                       std::to_string(displayRows);
    // Never into the last column: some terminals scroll when it is written.
    text.resize(std::min<std::size_t>(text.size(), static_cast<std::size_t>(columns_ - 1)));
    MoveTo(rows_, 1, out);
    ResetPen(out);
    out += capabilities_.reverse;
    out += text;
    ResetPen(out);
    cursorRow_ = 0;
}

// Blank cells of a clear screen count as drawn: most of the panel is blank,
// and a clear leaves the default background, which black stands for here.
void TerminalScreen::DrawPanel(const PanelGrid& panel, std::string& out) {
    const auto cells = static_cast<std::size_t>(panel.Columns() * panel.Rows());
    if (panel.Columns() != panelColumns_ || panelShown_.size() != cells) {
        panelColumns_ = panel.Columns();
        panelShown_.assign(cells, PanelCell{});
    }
    const int rows = std::min(panel.Rows(), rows_);
    const int columns = std::min(panel.Columns(), columns_ - Display::Columns);
    std::string glyph;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const PanelCell& cell = panel.At(row, column);
            PanelCell& shown = panelShown_[static_cast<std::size_t>((row - 1) * panel.Columns() + column - 1)];
            if (cell == shown) continue;
            MoveTo(row, Display::Columns + column, out);
            SetPen(cell.attribute, out);
            glyph.clear();
            AppendUtf8(glyph, cell.glyph);
            out += glyph;
            shown = cell;
            ++cursorColumn_;
        }
    }
}

void TerminalScreen::Frame(const uint8_t* memory, int displayRows, Cursor cursor, std::string& out,
                           const PanelGrid* panel) {
    if (rows_ < 1 || columns_ < 1) return;
    if (displayRows != displayRows_) fullRedraw_ = true;
    const bool fits = Fits(displayRows);
    if (fullRedraw_) {
        ResetPen(out);
        out += capabilities_.clearScreen;
        shown_.fill(Unknown);
        panelShown_.clear();
        cursorRow_ = 1;
        cursorColumn_ = 1;
        cursorShown_ = -1;
        displayRows_ = displayRows;
        if (!fits) Notice(displayRows, out);
        fullRedraw_ = false;
    }

    const int visibleRows = std::min(displayRows, fits ? rows_ : rows_ - 1);
    const int visibleColumns = std::min(Display::Columns, columns_);
    for (int row = 1; row <= visibleRows; ++row) {
        for (int column = 1; column <= visibleColumns; ++column) {
            const std::size_t index = static_cast<std::size_t>((row - 1) * Display::Columns + column - 1);
            const uint16_t value = CellValue(memory, row, column);
            if (shown_[index] == value) continue;
            const auto attribute = static_cast<uint8_t>(value >> 8);

            // A short run of cells already right, in the pen's attribute, is
            // rewritten rather than jumped over.
            const int gap = column - cursorColumn_;
            bool rewrite = row == cursorRow_ && gap > 0 && gap <= MaxRewrittenGap;
            for (int c = cursorColumn_; rewrite && c < column; ++c) {
                rewrite = (CellValue(memory, row, c) >> 8) == penAttribute_;
            }
            if (rewrite) {
                for (int c = cursorColumn_; c < column; ++c) out += glyphs_[memory[Display::Offset(row, c)]];
                cursorColumn_ = column;
            }
            MoveTo(row, column, out);
            SetPen(attribute, out);
            out += glyphs_[value & 0xFF];
            shown_[index] = value;
            // After the terminal's last column the cursor waits to wrap, which
            // terminals do differently; no cell lies beyond it, so the next
            // cell drawn always comes with a move.
            ++cursorColumn_;
        }
    }

    if (panel && fits) DrawPanel(*panel, out);

    const bool cursorVisible = cursor.visible && cursor.row <= visibleRows && cursor.column <= visibleColumns;
    if (cursorVisible) {
        MoveTo(cursor.row, cursor.column, out);
        if (cursorShown_ != 1) out += capabilities_.showCursor;
    } else if (cursorShown_ != 0) {
        out += capabilities_.hideCursor;
    }
    cursorShown_ = cursorVisible ? 1 : 0;
}
