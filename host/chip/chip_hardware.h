#pragma once

#include <memory>
#include <string>

#include "pc/port_bus.h"

// A real chip: the ISA card at 388h or one of the boards of
// host/chip/board_names.h. Every write blocks until it has gone out (or,
// on a serial board, into a buffer that Flush() sends).
class HardwareChip : public ChipSink {
public:
    // Empty while the link works. Once a write has failed, what happened;
    // the chip then takes no more writes. Read by whoever drives the chip,
    // to stop and tell the user.
    virtual std::string Error() const = 0;
};

// --chip hardware: a real OPL2 or OPL3 card at I/O ports 388h-38Bh,
// written directly.
//
// The port permission (ioperm: root or CAP_SYS_RAWIO, x86 only) is checked
// first: AdPlug's CRealopl drops every write silently without it, and its
// detection would read ports it may not touch. The chip is then detected
// by its timer (CRealopl's test) and silenced.
//
// A YM3812 needs 3.3 us after an address write and 23 us after a data
// write before it takes the next one; the waits are timed on the clock, so
// they hold on a fast bus too. 150 writes take about 4 ms.
//
// --chip NAME:DEVICE: a board (chip_serial_board.h, chip_parallel_board.h),
// opened, reset and, for an OPL3, put in OPL2 mode.
//
// Null with a message for the user when there is no permission, no chip
// or no such device; spec is the --chip value.
std::unique_ptr<HardwareChip> OpenHardwareChip(const std::string& spec, std::string& error);
bool IsHardwareChip(const std::string& spec);
