#include "host/chip/chip_core.h"

#include "host/chip/chip_registers.h"

#include <adplug/emuopl.h>
#include <adplug/kemuopl.h>
#include <adplug/nemuopl.h>
#include <adplug/wemuopl.h>

#include <algorithm>
#include <array>

namespace {

bool IsWaveformRegister(uint8_t reg) {
    return reg >= OplGroupWaveform && reg <= OplGroupWaveform + OplSlotOffsets.back();
}

// One of AdPlug's emulators behind the OPL2 layer. Nuked renders stereo
// (both sides alike in OPL2 mode); the others are asked for mono.
class AdplugCore : public ChipCore {
public:
    AdplugCore(std::unique_ptr<Copl> opl, int channels) : opl_(std::move(opl)), channels_(channels) {
        // MAME's adapter grows its mix buffers on the first render of a
        // size; render the largest chunk once here, not on the audio thread.
        opl_->update(scratch_.data(), ChunkFrames);
    }

    void WriteRegister(uint8_t reg, uint8_t value) override {
        const bool wasEnabled = registers_[OplRegisterTest] & OplWaveformSelectEnable;
        registers_[reg] = value;
        if (IsWaveformRegister(reg)) {
            SendWaveform(reg);
            return;
        }
        Send(reg, value);
        const bool enabled = registers_[OplRegisterTest] & OplWaveformSelectEnable;
        if (reg == OplRegisterTest && enabled != wasEnabled) {
            for (uint8_t offset : OplSlotOffsets) SendWaveform(OplGroupWaveform + offset);
        }
    }

    void Render(int16_t* samples, int frames) override {
        while (frames > 0) {
            const int chunk = std::min(frames, ChunkFrames);
            if (channels_ == 1) {
                opl_->update(samples, chunk);
            } else {
                opl_->update(scratch_.data(), chunk);
                for (int i = 0; i < chunk; ++i) samples[i] = scratch_[2 * i];
            }
            samples += chunk;
            frames -= chunk;
        }
    }

private:
    static constexpr int ChunkFrames = 512;

    // A real YM3812 ignores waveform bits until WSE is set.
    void SendWaveform(uint8_t reg) {
        const bool enabled = registers_[OplRegisterTest] & OplWaveformSelectEnable;
        const uint8_t value = registers_[reg];
        Send(reg, enabled ? value : value & ~OplWaveformBits);
    }

    // Writing a register the value it holds does nothing on a YM3812 (key-on
    // and the rhythm keys act on a change of their bit). Nuked applies
    // buffered writes two samples apart, so passing on all 150 writes of a
    // refresh would hold the one that changed up to 6 ms; only changes go on.
    void Send(uint8_t reg, uint8_t value) {
        if (sent_[reg] == value) return;
        sent_[reg] = value;
        opl_->write(reg, value);
    }

    std::unique_ptr<Copl> opl_;
    int channels_;
    // As written, and as passed on; both start as the chip's reset state, 0.
    std::array<uint8_t, 256> registers_{};
    std::array<uint8_t, 256> sent_{};
    std::array<int16_t, 2 * ChunkFrames> scratch_{};
};

constexpr int Rate = ChipCore::SampleRateHz;
// The arguments of AdPlug's emulator constructors: 16-bit samples, mono.
constexpr bool SixteenBit = true;
constexpr bool StereoOutput = false;
constexpr int NukedChannels = 2;  // CNemuopl always renders stereo
constexpr int MonoChannels = 1;

struct CoreEntry {
    const char* name;
    std::unique_ptr<ChipCore> (*make)();
};

std::unique_ptr<ChipCore> Adapt(std::unique_ptr<Copl> opl, int channels) {
    return std::make_unique<AdplugCore>(std::move(opl), channels);
}

const CoreEntry Cores[] = {
    {"nuked", [] { return Adapt(std::make_unique<CNemuopl>(Rate), NukedChannels); }},
    {"mame", [] {
         auto opl = std::make_unique<CEmuopl>(Rate, SixteenBit, StereoOutput);
         opl->settype(Copl::TYPE_OPL2);
         return Adapt(std::move(opl), MonoChannels);
     }},
    {"dosbox", [] { return Adapt(std::make_unique<CWemuopl>(Rate, SixteenBit, StereoOutput), MonoChannels); }},
    {"ken", [] { return Adapt(std::make_unique<CKemuopl>(Rate, SixteenBit, StereoOutput), MonoChannels); }},
};

}  // namespace

std::unique_ptr<ChipCore> MakeChipCore(const std::string& name) {
    for (const CoreEntry& core : Cores) {
        if (name == core.name) return core.make();
    }
    return nullptr;
}

bool IsEmulatedChip(const std::string& name) {
    return std::any_of(std::begin(Cores), std::end(Cores), [&](const CoreEntry& core) { return name == core.name; });
}
