#pragma once

#include <cstdint>

// The Unicode code point of each CP437 character's glyph on the PC screen.
// Code 00h maps to U+0000: front ends show it, like FFh, as a blank.
extern const char32_t Cp437Glyphs[256];

// The glyph a front end draws for a character: never a control code.
inline char32_t Cp437Glyph(uint8_t character) {
    const char32_t glyph = Cp437Glyphs[character];
    return glyph == 0 || glyph == 0xA0 ? U' ' : glyph;
}
