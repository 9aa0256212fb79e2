/*
 * Builds a saved file's text from a row of cells, one quoted character a line.
 */
#include "tests/support/saved_settings.h"

#include <vector>

namespace {
// 48 global cells and 18 voices of 64: 48 + 1,152.
constexpr int Lines = 1200;
}

std::string SavedLine(char character) { return std::string("\"") + character + "\"\r\n"; }

std::string SavedSettings(std::initializer_list<std::pair<int, char>> changes) {
    std::vector<char> cells(Lines, '0');
    // at() throws for a line outside 1..1200; of two changes to one line the later wins.
    for (const auto& [line, character] : changes) cells.at(static_cast<std::size_t>(line - 1)) = character;
    std::string text;
    for (char c : cells) text += SavedLine(c);
    return text;
}
