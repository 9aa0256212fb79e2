#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// An 8 × 8 console font in the PC Screen Font format that the Linux console
// loads (the files of /usr/share/consolefonts), plain or gzip-compressed.
//
// PSF1 (bytes):
//   0   36h 04h   magic
//   2   mode      bit 0: 512 glyphs, else 256; bit 1 or 2: a Unicode table follows
//   3   height    bytes per glyph; glyphs are 8 pixels wide
//   4   glyphs, then the table: for each glyph, 16-bit little-endian code
//       points ending in FFFFh; FFFEh starts a sequence of combining code
//       points that stands for the glyph only as a whole
//
// PSF2 (32-bit little-endian words):
//   0   72h B5h 4Ah 86h   magic
//   4   version           0
//   8   header size       where the glyphs start
//   12  flags             bit 0: a Unicode table follows
//   16  glyph count
//   20  bytes per glyph   height × bytes per row
//   24  height
//   28  width             rows are padded to whole bytes
//   then the table: for each glyph, UTF-8 code points ending in FFh; FEh
//   starts a sequence
//
// Rows run top first; the leftmost pixel of a row is bit 7 of its first byte.
// A font without a Unicode table is in the PC's own order, code page 437, as
// the VGA's ROM font is.

class PsfFont {
public:
    static constexpr int GlyphWidth = 8;
    static constexpr int GlyphHeight = 8;
    // One byte per row, top row first; bit 7 is the leftmost pixel.
    using Glyph = std::array<uint8_t, GlyphHeight>;

    // Reads a font file. nullopt, with a message that names the file and
    // what is wrong with it, when it cannot be read or is no 8 × 8 PSF font.
    static std::optional<PsfFont> Load(const std::string& path, std::string& error);

    bool Has(char32_t codePoint) const { return byCodePoint_.contains(codePoint); }
    // The glyph for a code point; a hollow box for one the font lacks.
    const Glyph& GlyphFor(char32_t codePoint) const;

private:
    PsfFont() = default;

    std::vector<Glyph> glyphs_;
    std::unordered_map<char32_t, std::size_t> byCodePoint_;
};
