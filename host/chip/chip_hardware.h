#pragma once

#include <memory>
#include <string>

#include "host/chip/chip_sender.h"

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
// they hold on a fast bus too. 150 writes take about 4 ms, on the sender's
// thread. A port write cannot fail: the link never reports an error.
//
// The port permission belongs to the thread that asked for it and to the
// threads it starts afterwards, so the sender, started once the card is
// open, has it too.
//
// --chip NAME:DEVICE: a board (chip_serial_board.h, chip_parallel_board.h),
// opened, reset and, for an OPL3, put in OPL2 mode.
//
// Null with a message for the user when there is no permission, no chip
// or no such device; choice is the --chip value.
std::unique_ptr<ChipLink> OpenHardwareChip(const std::string& choice, std::string& error);
bool IsHardwareChip(const std::string& choice);
