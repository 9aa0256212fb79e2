#pragma once

#include <array>
#include <cstdint>

#include "host/chip/chip_registers.h"

// The waveform each operator of a YM3812 plays, from the writes it has had.
//
//   01     --x-----  WSE: waveform select enable
//   E0-F5  ------xx  waveform: 0 sine, 1 half-sine, 2 absolute sine,
//                    3 quarter-sine pulses
//
//   reset                 every operator plays the sine (every register 0)
//   E0-F5 while WSE = 1   the operator takes the written waveform
//   E0-F5 while WSE = 0   ignored: the operator keeps the one it plays
//   01 changing WSE       changes no waveform; clearing WSE leaves every
//                         waveform already selected playing
//
// So what an operator plays is the last waveform written to it while WSE
// was set, not its E0-F5 byte (the chip's errata on 01 bit 5; MAME's
// YM3812 core from 0.72 on, verified against the chip). Whoever follows
// the writes to a chip, in the order the chip takes them, can keep one.
class Opl2WaveformLatch {
public:
    // Every register write, in order; all but 01 and E0-F5 pass unseen.
    void Write(uint8_t reg, uint8_t value) {
        if (reg == OplRegisterTest) {
            enabled_ = value & OplWaveformSelectEnable;
        } else if (IsWaveformRegister(reg) && enabled_) {
            waveforms_[reg - OplGroupWaveform] = value & OplWaveformBits;
        }
    }

    // The waveform (0-3) of the operator whose waveform register is reg.
    uint8_t Waveform(uint8_t reg) const { return waveforms_[reg - OplGroupWaveform]; }

    static bool IsWaveformRegister(uint8_t reg) {
        return reg >= OplGroupWaveform && reg <= OplGroupWaveform + OplSlotOffsets.back();
    }

private:
    bool enabled_ = false;
    // By slot offset, gaps included: the chip drops writes to those.
    std::array<uint8_t, OplSlotOffsets.back() + 1> waveforms_{};
};
