#pragma once

#include <array>
#include <cstdint>

// The 16 colours of the PC's text attributes as the VGA's default palette
// shows them, 0xAARRGGBB. Brown is the one that is no plain mix: the VGA
// halves its green (AA5500, not AAAA00).
extern const std::array<uint32_t, 16> PcColours;
