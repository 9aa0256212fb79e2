// The editor's first full screen drawn by ncurses, to compare the terminal
// front end with: the editor runs on a headless PC up to its second wait for
// input (the first screen, then the status texts), and ncurses draws the
// display memory it left, in the same colours, with the cursor hidden. Any
// key or mouse report ends it. Run where savedata.dat is.
#include <array>
#include <clocale>
#include <cstring>

#include <curses.h>

#include "editor/program_lifecycle.h"
#include "host/text/cp437.h"
#include "pc/display.h"
#include "tests/support/headless_host.h"

namespace {

// PC colour number → ANSI colour number: the PC's bits are blue, green, red.
constexpr short AnsiForPc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

std::array<uint8_t, Display::MemoryBytes> FirstScreen() {
    HeadlessHost host;
    host.Pause();
    try {
        host.Run(RunEditor);
    } catch (const ScriptExhausted&) {
    }
    std::array<uint8_t, Display::MemoryBytes> memory;
    std::memcpy(memory.data(), host.Machine().display.Memory(), memory.size());
    return memory;
}

} // namespace

int main() {
    const std::array<uint8_t, Display::MemoryBytes> memory = FirstScreen();
    std::setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    curs_set(0);
    start_color();
    for (int row = 1; row <= Display::MaxRows; ++row) {
        for (int column = 1; column <= Display::Columns; ++column) {
            const uint8_t character = memory[Display::Offset(row, column)];
            const uint8_t attribute = memory[Display::Offset(row, column) + 1];
            const int foreground = Display::Foreground(attribute);
            const int background = Display::Background(attribute);
            const short pair = static_cast<short>(1 + background * 16 + foreground);
            init_pair(pair, AnsiForPc[foreground], AnsiForPc[background]);
            const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(character)), 0};
            cchar_t cell;
            setcchar(&cell, glyph, Display::Blinks(attribute) ? A_BLINK : A_NORMAL, pair, nullptr);
            mvadd_wch(row - 1, column - 1, &cell);
        }
    }
    refresh();
    getch();
    endwin();
    return 0;
}
