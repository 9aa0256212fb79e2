#include "host/monitor/port_tap.h"

#include "host/chip/chip_registers.h"

namespace {

// Two passes of the grid, should the program write more than one.
constexpr std::size_t RefreshCapacity = 320;
constexpr uint8_t WaveformGroupEnd = OplGroupWaveform + 0x16;

} // namespace

int LatchWaveform(int playing, uint8_t written, bool waveformSelectEnabled) {
    return waveformSelectEnabled ? written & OplWaveformBits : playing;
}

PortTap::PortTap() { refresh_.reserve(RefreshCapacity); }

void PortTap::PortWritten(uint16_t port, uint8_t value) {
    if (port == PortBus::OplAddressPort) {
        latched_ = value;
    } else if (port == PortBus::OplDataPort) {
        Write(latched_, value);
    }
}

void PortTap::Flush() { waited_ = true; }

void PortTap::Write(uint8_t reg, uint8_t value) {
    if (waited_ || reg == OplRegisterTest) refresh_.clear();
    waited_ = false;
    refresh_.push_back({reg, value});
    registers_[reg] = value;
    if (reg >= OplGroupWaveform && reg < WaveformGroupEnd) {
        auto& playing = waveforms_[reg - OplGroupWaveform];
        playing =
            static_cast<uint8_t>(LatchWaveform(playing, value, registers_[OplRegisterTest] & OplWaveformSelectEnable));
    }
    ++generation_;
}
