#include "host/chip/chip_core.h"

#include "host/chip/board_names.h"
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

// The boards, each with the device it is usually found at.
std::string BoardsHelp() {
    constexpr std::size_t DeviceColumn = 24;
    std::string text = "                       NAME:DEVICE, a board (not yet tried on a real one):\n";
    for (const BoardName& board : BoardNames) {
        std::string spec = std::string(board.name) + BoardDeviceSeparator + std::string(board.device);
        spec.resize(std::max(DeviceColumn, spec.size() + 1), ' ');
        text += "                         " + spec + std::string(board.description) + "\n";
    }
    return text;
}

// Set under the --chip option of --help, at its description's indent.
std::string ChipCoresHelp() {
    return std::string() +
           "                       nuked     Nuked OPL3 in its OPL2 mode, at 49,716 Hz\n"
           "                       mame      MAME's YM3812\n"
           "                       dosbox    DOSBox's OPL emulator\n"
           "                       ken       the ADLIBEMU emulator\n"
           "                       hardware  a real OPL2 or OPL3 card at port 388h\n"
           "                                 (needs root or CAP_SYS_RAWIO)\n" +
           BoardsHelp() +
           "                       none      no chip; the port log and captures still\n"
           "                                 get every write\n"
           "                     Of the global registers, every core honours WSE (01 bit\n"
           "                     5; reggrid holds waveforms back from the cores that\n"
           "                     would not), NOTE-SEL (08 bit 6) and the AM depth, VIB\n"
           "                     depth and rhythm bits of BD. No emulated core models\n"
           "                     the timers (02, 03, 04), the CSM bit of 08 or the test\n"
           "                     bits of 01: setting them changes nothing that is heard.\n"
           "                     ken has no tremolo or vibrato at all (BD bits 7 and 6\n"
           "                     and the AM and VIB bits of 20-35 do nothing) and takes\n"
           "                     a new waveform only at the next key-on. A real card\n"
           "                     honours every bit.\n";
}
