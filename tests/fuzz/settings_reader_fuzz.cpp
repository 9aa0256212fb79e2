// The settings reader over arbitrary bytes: it must neither crash nor read
// out of bounds, must give exactly the items asked for or none, and must
// give back every cell of a saved file made from the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "editor/settings_format.h"

namespace {
constexpr std::size_t UsedCells = 1200;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto items = ReadSettingsItems(bytes, UsedCells);
    if (items && items->size() != UsedCells) std::abort();

    // The same bytes as cells, saved and read back. A double quote, 0x00 and
    // 0x1A never come back through reading, so they stand for a space here.
    std::string cells(bytes.substr(0, UsedCells));
    for (char& c : cells) {
        if (c == '"' || c == '\0' || c == '\x1A') c = ' ';
    }
    std::string saved;
    for (char c : cells) saved += SettingsLine(c);
    if (saved.size() != cells.size() * SettingsLineBytes) std::abort();
    const auto back = ReadSettingsItems(saved, cells.size());
    if (!back) std::abort();
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if ((*back)[i] != std::string(1, cells[i])) std::abort();
    }
    return 0;
}
