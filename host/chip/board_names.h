#pragma once

#include <string_view>

// The boards --chip NAME:DEVICE reaches, with the device each is usually
// found at. The command line, the help and the chip room share this table.
enum class Board { RetroWave, Opl2Board, Opl3Duo, Opl2Lpt, Opl3Lpt };

struct BoardName {
    std::string_view name;
    Board board;
    std::string_view device;
    std::string_view description;
};

inline constexpr BoardName BoardNames[] = {
    {"retrowave", Board::RetroWave, "/dev/ttyACM0", "RetroWave OPL3 (USB)"},
    {"opl2board", Board::Opl2Board, "/dev/ttyUSB0", "Arduino OPL2 Audio Board (USB)"},
    {"opl3duo", Board::Opl3Duo, "/dev/ttyUSB0", "Arduino OPL3 Duo (USB)"},
    {"opl2lpt", Board::Opl2Lpt, "/dev/parport0", "OPL2LPT (parallel port)"},
    {"opl3lpt", Board::Opl3Lpt, "/dev/parport0", "OPL3LPT (parallel port)"},
};

inline constexpr char BoardDeviceSeparator = ':';

// The board a --chip value names before its ':', or null.
constexpr const BoardName* FindBoard(std::string_view chip) {
    const std::string_view name = chip.substr(0, chip.find(BoardDeviceSeparator));
    for (const BoardName& board : BoardNames) {
        if (board.name == name) return &board;
    }
    return nullptr;
}
