#pragma once

#include <initializer_list>
#include <string>
#include <utility>

// Line numbers of savedata.dat, from 1: the global cells, then voices 1..18,
// group by group, every row from D7 (b = 1) to D0 (b = 8).
constexpr int GlobalLine(int r, int b) { return 8 * (r - 1) + b; }
constexpr int VoiceLine(int v, int g, int b) { return 48 + 64 * (v - 1) + 8 * (g - 1) + b; }

// One line as the editor saves it: the character between double quotes, CR LF.
std::string SavedLine(char character);

// A whole saved file of 1,200 "0" cells, with the given lines holding other
// characters: {line number, character}.
std::string SavedSettings(std::initializer_list<std::pair<int, char>> changes = {});
