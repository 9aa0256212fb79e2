#include "console/text_console.h"

#include <algorithm>

#include "editor/program_end.h"
#include "pc/pc.h"

ConsoleState Console;

namespace {

// The display state as RecordDisplay found it: mode, size and cursor shape.
struct DisplayRecord {
    uint8_t mode = Display::ModeColourText80;
    uint8_t columns = ConsoleColumns;
    int rows = 25;
    uint16_t cursorShape = Display::DefaultCursorShape;
};

DisplayRecord Recorded;

constexpr uint8_t Blank = 0x20;
constexpr uint8_t ModeColourText40BurstOff = 0x00;
constexpr uint8_t FortyColumns = 40;
// Start line 27h: bit 5 switches the cursor off; end line 07h.
constexpr uint16_t HiddenCursorShape = 0x2707;
constexpr int16_t HighestForeground = 31;
constexpr int16_t HighestBackground = 15;
// Character codes of the 101-key keyboard's extra keys (its separate cursor
// block and the like), which carry no character of their own.
constexpr uint8_t EnhancedKeyE0 = 0xE0;
constexpr uint8_t EnhancedKeyF0 = 0xF0;
constexpr const char* IllegalFunctionCall = "Illegal function call";

Display& Screen() { return ThePc().display; }

// 0-based row and column of a console position, as the BIOS counts them. Past
// the end of a row the BIOS has no column of its own: it keeps column 80.
uint8_t BiosRow(int16_t row) { return static_cast<uint8_t>(row - 1); }
uint8_t BiosColumn(int16_t column) { return static_cast<uint8_t>(std::min<int16_t>(column, ConsoleColumns) - 1); }

int DisplayRows() { return Screen().Function11RowsMinusOne() + 1; }

void MoveBiosCursor() {
    Screen().Function02SetCursorPosition(BiosRow(Console.cursorRow), BiosColumn(Console.cursorColumn));
}

// A line end: column 1 of the next row, or the scrolling area moved up one
// row when the cursor is on its last row or on row 50 below it.
void LineEnd() {
    Console.cursorColumn = 1;
    if (Console.cursorRow < ScrollingAreaLastRow) {
        ++Console.cursorRow;
    } else {
        Screen().Function06ScrollUp(1, Console.fillAttribute, 0, 0, BiosRow(ScrollingAreaLastRow),
                                    BiosColumn(ConsoleColumns));
        Console.cursorRow = ScrollingAreaLastRow;
    }
    MoveBiosCursor();
}

// Stores characters and the text attribute straight into display memory
// from the cursor on; the caller has checked that they fit on the row.
void StoreOnRow(const char* characters, std::size_t count) {
    uint8_t* cell = Screen().Memory() + Display::Offset(Console.cursorRow, Console.cursorColumn);
    for (std::size_t i = 0; i < count; ++i) {
        *cell++ = static_cast<uint8_t>(characters[i]);
        *cell++ = Console.textAttribute;
    }
    Console.cursorColumn = static_cast<int16_t>(Console.cursorColumn + count);
    Screen().SetBiosCursor(BiosRow(Console.cursorRow), BiosColumn(Console.cursorColumn));
}

// Step 1 of SetTextMode: the colour text mode for what the display shows,
// 40 columns staying 40. A monochrome display keeps its own text mode 7.
uint8_t ColourTextModeFor(const Display::ModeInfo& found) {
    if (found.mode == Display::ModeMonochromeText) return Display::ModeMonochromeText;
    if (found.mode == ModeColourText40BurstOff || found.columns == FortyColumns) {
        return Display::ModeColourText40;
    }
    return Display::ModeColourText80;
}

// An MCGA answers the functionality call but gives no EGA information; an EGA
// gives EGA information but has no functionality call. Only a VGA does both.
bool IsVga() {
    return Screen().Function1BFunctionality() == Display::FunctionalitySupported &&
           Screen().Function12EgaInformation() != Display::EgaInformationNone;
}

// Row 50 lies below the scrolling area, so it is blanked on its own; then the
// cursor goes home.
void BlankLastRowAndHome() {
    Screen().Function02SetCursorPosition(BiosRow(ConsoleRows), 0);
    Screen().Function09WriteCharacter(Blank, Console.fillAttribute, ConsoleColumns);
    Console.cursorRow = 1;
    Console.cursorColumn = 1;
    MoveBiosCursor();
}

} // namespace

void RecordDisplay() {
    const Display::ModeInfo mode = Screen().Function0FReadMode();
    Recorded.mode = mode.mode;
    Recorded.columns = mode.columns;
    Recorded.rows = DisplayRows();
    Recorded.cursorShape = Screen().Function03ReadCursor().shape;
}

void RestoreDisplay() {
    const Display::ModeInfo mode = Screen().Function0FReadMode();
    if (mode.mode != Recorded.mode || mode.columns != Recorded.columns || DisplayRows() != Recorded.rows) {
        Screen().Function00SetMode(Recorded.mode);
        Console.cursorRow = 1;
        Console.cursorColumn = 1;
    }
    Console.textAttribute = Display::DefaultAttribute;
    Console.fillAttribute = Display::DefaultAttribute;
    Screen().Function01SetCursorShape(Recorded.cursorShape);
}

void SetTextMode() {
    Display& screen = Screen();
    const Display::ModeInfo found = screen.Function0FReadMode();
    const uint8_t textMode = ColourTextModeFor(found);
    if (found.mode != textMode) screen.Function00SetMode(textMode);

    const Display::ModeInfo now = screen.Function0FReadMode();
    if (now.columns == ConsoleColumns && DisplayRows() == ConsoleRows) {
        screen.Function01SetCursorShape(HiddenCursorShape);
        return;
    }
    // 50 rows are 400 scan lines of 8-line characters, which only a VGA has.
    if (!IsVga()) ReportRunTimeError(IllegalFunctionCall);

    screen.Function12SelectScanLines(Display::ScanLines::Lines400);
    screen.Function00SetMode(Display::ModeColourText80);
    screen.Function11Load8x8Font();
    screen.Function05SelectPage(0);
    screen.Function01SetCursorShape(HiddenCursorShape);
    BlankLastRowAndHome();
}

void SetColours(int16_t foreground, int16_t background) {
    if (foreground < 0 || foreground > HighestForeground || background < 0 || background > HighestBackground) {
        ReportRunTimeError(IllegalFunctionCall);
    }
    // Foregrounds 16..31 are 0..15 blinking; backgrounds 8..15 lose bit 3.
    uint8_t attribute = static_cast<uint8_t>((background % 8) * 16 + foreground % 16);
    if (foreground >= 16) attribute |= Display::AttributeBlinkBit;
    Console.textAttribute = attribute;
    Console.fillAttribute = attribute;
}

void ClearScreen() {
    Display& screen = Screen();
    screen.Function06ScrollUp(0, Console.fillAttribute, 0, 0, BiosRow(ScrollingAreaLastRow),
                              BiosColumn(ConsoleColumns));
    BlankLastRowAndHome();
}

void SetCursor(int16_t row, int16_t column) {
    if (row < 1 || row > ConsoleRows || column < 1 || column > ConsoleColumns) {
        ReportRunTimeError(IllegalFunctionCall);
    }
    Console.cursorRow = row;
    Console.cursorColumn = column;
    MoveBiosCursor();
}

void PrintText(const std::string& text, bool lineEnd) {
    const std::size_t length = text.size();
    const auto freeColumns = static_cast<std::size_t>(ConsoleColumns + 1 - Console.cursorColumn);
    // An item is never begun on a row where it does not fit whole, unless it
    // begins in column 1.
    if (length > freeColumns && Console.cursorColumn != 1) LineEnd();

    std::size_t done = 0;
    while (done < length) {
        if (Console.cursorColumn > ConsoleColumns) LineEnd();
        const auto room = static_cast<std::size_t>(ConsoleColumns + 1 - Console.cursorColumn);
        const std::size_t count = std::min(room, length - done);
        StoreOnRow(text.data() + done, count);
        done += count;
    }
    if (lineEnd) LineEnd();
}

void PrintNumber(int16_t value, bool lineEnd) { PrintText(IntegerText(value), lineEnd); }

std::string IntegerText(int16_t value) {
    char digits[8];
    int count = 0;
    // In 32 bits the magnitude of −32768 is representable.
    int magnitude = value < 0 ? -int{value} : int{value};
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);

    std::string text;
    text.reserve(static_cast<std::size_t>(count) + 2);
    text.push_back(value < 0 ? '-' : ' ');
    while (count > 0) text.push_back(digits[--count]);
    text.push_back(' ');
    return text;
}

std::string HexText(uint32_t value) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    char digits[8];
    int count = 0;
    do {
        digits[count++] = HexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string text;
    text.reserve(static_cast<std::size_t>(count));
    while (count > 0) text.push_back(digits[--count]);
    return text;
}

std::string PollKey() {
    KeyboardBuffer& keyboard = ThePc().keyboard;
    const bool enhanced = (keyboard.KeyboardFlags3() & KeyboardBuffer::EnhancedKeyboardFlag) != 0;
    const std::optional<uint16_t> waiting =
        enhanced ? keyboard.Function11KeyWaiting() : keyboard.Function01KeyWaiting();
    if (!waiting) return {};

    const uint16_t key = enhanced ? keyboard.Function10TakeKey() : keyboard.Function00TakeKey();
    // Ctrl+Break leaves 0000h in the buffer; it is taken and means nothing.
    if (key == KeyboardBuffer::CtrlBreakKey) return {};
    const auto character = static_cast<uint8_t>(key & 0xFF);
    const auto scanCode = static_cast<char>(key >> 8);
    if (character == 0 || (enhanced && (character == EnhancedKeyE0 || character == EnhancedKeyF0))) {
        return std::string{'\0', scanCode};
    }
    return std::string(1, static_cast<char>(character));
}

void ResetConsole() {
    Console = ConsoleState{};
    Recorded = DisplayRecord{};
}
