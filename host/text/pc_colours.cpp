#include "host/text/pc_colours.h"

const std::array<uint32_t, 16> PcColours = {
    0xFF000000, 0xFF0000AA, 0xFF00AA00, 0xFF00AAAA, // black blue green cyan
    0xFFAA0000, 0xFFAA00AA, 0xFFAA5500, 0xFFAAAAAA, // red magenta brown light-grey
    0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF, // dark-grey and the bright colours
    0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF,
};
