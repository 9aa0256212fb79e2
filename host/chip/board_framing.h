#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

// How one register write travels to each of the boards sold today. Pure
// byte and port-cycle encoders; the links that carry them are in
// chip_serial_board.* and chip_parallel_board.*.
//
// Addresses are 9 bits, the bank in bit 8: an OPL3 (YMF262) has a second
// register array behind A1, 100h-1FFh; an OPL2 (YM3812) has bank 0 only.
//
// RetroWave OPL3 (USB CDC serial; the rate is ignored over USB)
//   The chip's bus pins hang off GPIOA of an MCP23S17 SPI expander, its
//   data bus off GPIOB. One SPI write to the expander at hardware address 1:
//     42 12 a b a b ...    opcode 42h (write, address 1), register 12h
//                          (GPIOA), then GPIOA/GPIOB pairs
//   GPIOA   -------x  /IC (reset, low active)
//           ------x-  A0 (0: address, 1: data)
//           -----x--  A1 (the bank)
//           ----x---  /WR
//           ---x----  /CS
//           xxx-----  unused, held high
//   Register write:  42 12 E1 R E3 V FB V  (bank 1: E5 R E7 V FB V); the
//     last pair deselects the chip, and its V is there only because the
//     board wants an even length.
//   Wire: 00 starts a transaction, 02 ends it; between them the payload's
//     bits, most significant first, 7 at a time in bits 7-1 of a byte whose
//     bit 0 is 1 (so no packed byte is 00 or 02): ceil(8n/7) + 2 bytes.
//   Init: 00, then for every expander address (opcodes 40h-4Eh)
//     op 0A 28 28 (IOCON: byte mode, hardware addresses), op 00 00 00 (all
//     pins outputs), op 12 FF FF (all high).
//   Reset: 42 12 FE 00 (/IC low), 42 12 FF 00, then 200 ms.
//
// Arduino OPL2 Audio Board (serial pass-through sketch, 115200 8N1)
//   Register write:  R V
//   Reset:           FF A5, then at least 2 ms. FF is no register of an
//                    OPL2, so a write to it is never sent.
//
// Arduino OPL3 Duo (the sketch's default framing, 115200 8N1)
//   Register write:  1 0 0 0 0 A8 A7 A6  (80h | A >> 6)
//                    0 A5 A4 A3 A2 A1 A0 V7
//                    0 V6 V5 V4 V3 V2 V1 V0
//   The sketch's reset command cannot be sent in this framing: reset is a
//   write of 0 to every register.
//
// OPL2LPT / OPL3LPT (parallel port through ppdev; write-only)
//   Data lines:  the register number, then the value.
//   Control:     -------x  set: address cycle (A0 low)
//                -----x--  write strobe, pulsed 1 -> 0 -> 1
//                ----x---  set: bank 0 (A1 low)
//   Address cycle:  data <- R, control 0D 09 0D (bank 1: 05 01 05); hold 3.3 us
//   Data cycle:     data <- V, control 0C 08 0C; hold 23 us
//   The holds are the YM3812's: 12 and 84 master clocks before it takes
//   the next write. Reset is a write of 0 to every register.

struct BoardWrite {
    uint16_t address; // bank in bit 8
    uint8_t value;
    bool operator==(const BoardWrite&) const = default;
};

constexpr uint16_t OplBank1 = 0x100;
// 105h bit 0, NEW: 0 puts an OPL3 in its OPL2-compatible mode.
constexpr uint16_t Opl3ModeRegister = 0x105;

// RetroWave OPL3
std::vector<uint8_t> RetroWaveTransaction(const std::vector<uint8_t>& payload);
void AppendRetroWaveWrite(std::vector<uint8_t>& wire, BoardWrite write);
std::vector<uint8_t> RetroWaveInit();
std::vector<uint8_t> RetroWaveReset();
constexpr auto RetroWaveResetTime = std::chrono::milliseconds(200);

// Arduino OPL2 Audio Board
void AppendOpl2BoardWrite(std::vector<uint8_t>& wire, BoardWrite write);
std::vector<uint8_t> Opl2BoardReset();
constexpr auto Opl2BoardResetTime = std::chrono::milliseconds(2);

// Arduino OPL3 Duo
void AppendOpl3DuoWrite(std::vector<uint8_t>& wire, BoardWrite write);

// OPL2LPT / OPL3LPT: a write is an address cycle and a data cycle.
struct ParallelCycle {
    uint8_t data;
    std::array<uint8_t, 3> control;
    std::chrono::nanoseconds hold; // before the next cycle may start
};
std::array<ParallelCycle, 2> ParallelWrite(BoardWrite write);
constexpr auto ParallelAddressHold = std::chrono::nanoseconds(4000);
constexpr auto ParallelDataHold = std::chrono::nanoseconds(23000);

// Reset for the boards without a reset line: every register to 0. Writing
// 0 to a channel that is sounding would key it off with release rate 0,
// which holds the note at its level, so every channel is first keyed off
// with the fastest release (SilenceWrites) and given ReleaseTime to fall
// silent before the registers are cleared (ClearWrites). The waveform
// registers are cleared with WSE set, as a YM3812 ignores them otherwise.
// An OPL3 is put in OPL2 mode first and both banks are cleared.
std::vector<BoardWrite> SilenceWrites(bool opl3);
std::vector<BoardWrite> ClearWrites(bool opl3);
// Release rate 15 takes about 2.4 ms over the full range.
constexpr auto ReleaseTime = std::chrono::milliseconds(10);
