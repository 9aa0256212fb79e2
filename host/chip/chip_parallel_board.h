#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host/chip/chip_hardware.h"

// OPL2LPT and OPL3LPT on a PC parallel port (framing in board_framing.h).
//
// The port is reached through Linux's ppdev (/dev/parportN):
//   PPEXCL      ask for the port to ourselves (refused while another driver,
//               such as lp, has registered on it; then it is shared)
//   PPCLAIM     take the port; every other call needs it
//   PPWDATA     set the eight data lines
//   PPWCONTROL  set the control lines
//   PPRELEASE   give the port back
// The boards cannot be read, so nothing tells whether one is connected: the
// chip is reset by writing 0 to every register and, for an OPL3, put in
// OPL2 mode, and writes go to bank 0 only. The holds between cycles are
// timed on the clock; they are too short to sleep.

// The port as the board sees it. Claimed while it exists.
class ParallelPort {
public:
    virtual ~ParallelPort() = default;
    // False with errno set when the port refused.
    virtual bool WriteData(uint8_t value) = 0;
    virtual bool WriteControl(uint8_t value) = 0;
};

// Opens, locks and claims a ppdev port. Null with a message for the user.
std::unique_ptr<ParallelPort> OpenPpdevPort(const std::string& device, std::string& error);

// The board behind a port: reset first, silenced when it goes.
std::unique_ptr<ChipLink> MakeParallelBoard(std::unique_ptr<ParallelPort> port, bool opl3);
