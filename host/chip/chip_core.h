#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pc/port_bus.h"

// An emulated YM3812. The chip has no clock of its own: whoever owns the
// core decides time by how many samples it pulls, and register writes
// land between two pulls. A core is used from one thread at a time.
//
// Every core sits behind an OPL2 layer of ours that keeps all 256
// registers and passes the waveform registers (E0-F5) on as a YM3812 hears
// them: a sine while WSE (01 bit 5) is 0. Nuked in OPL2 mode and DOSBox's
// core play any waveform at once, and MAME's forgets waveforms written
// while WSE was 0; so the layer sends E0-F5 with the waveform bits cleared
// while WSE is 0, and all of them again, as written, whenever WSE changes.
// It passes on only writes that change what the core holds.
class ChipCore : public ChipSink {
public:
    // The chip's own rate, 14.31818 MHz / 288: no core resamples.
    static constexpr int SampleRateHz = 49716;

    // Whoever owns the core calls it (the sound stream, on the audio thread;
    // the tests and benchmarks directly), between register writes from that
    // same thread. Renders the next frames samples, mono 16-bit, in the order
    // played; the core owes never to allocate, lock or block.
    virtual void Render(int16_t* samples, int frames) = 0;
};

// The emulated cores by --chip name: nuked (the default), mame, dosbox,
// ken. Null for any other name. Ken's emulator keeps its state in globals,
// so at most one "ken" core may exist at a time.
std::unique_ptr<ChipCore> MakeChipCore(const std::string& name);
bool IsEmulatedChip(const std::string& name);
