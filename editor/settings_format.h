#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text form of savedata.dat, apart from any file: how a line is written
// and how items are read back.
//
// Written: one line a cell, 0x22, the character, 0x22, 0x0D, 0x0A.
// Read: items, so that hand-edited files load too:
//   - the readable text ends at the first 0x1A or at the last byte;
//   - spaces before an item are skipped; nothing else left means past end;
//   - "quoted": up to the next 0x22 (commas and line ends belong to it), then
//     spaces, then one comma or one 0x0D (with a 0x0A right after it);
//   - unquoted: up to a comma (taken) or a 0x0D (taken, with a 0x0A right
//     after it); inside, a 0x0A is dropped, and so is a 0x0D right after it;
//   - 0x00 is dropped from every item;
//   - an unquoted item loses leading tabs and spaces; if it then starts with
//     0x22 it is what follows up to the next 0x22, else it loses trailing
//     spaces.
// An item keeps only its first SettingsItemMaxBytes characters: a cell takes
// the first, and the rest must not fill the memory.

inline constexpr std::size_t SettingsLineBytes = 5;
inline constexpr std::size_t SettingsItemMaxBytes = 255;

std::string SettingsLine(char character);

// Fills buffer with up to size bytes of the file, in order; 0 at its end.
using SettingsSource = std::function<std::size_t(char* buffer, std::size_t size)>;

// The first `count` items of a file's bytes; nothing when the readable text
// ends before the last of them. The source is asked for no more chunks once
// that item is read.
std::optional<std::vector<std::string>> ReadSettingsItems(const SettingsSource& source, std::size_t count);
std::optional<std::vector<std::string>> ReadSettingsItems(std::string_view bytes, std::size_t count);
