#include "host/chip/board_framing.h"

#include "host/chip/chip_registers.h"

namespace {

// RetroWave: the MCP23S17 and the chip's pins on its GPIOA.
constexpr uint8_t ExpanderWrite = 0x42; // opcode: write, hardware address 1
constexpr uint8_t FirstExpander = 0x40;
constexpr uint8_t LastExpander = 0x4E;
constexpr uint8_t ExpanderIocon = 0x0A;
constexpr uint8_t ExpanderIodir = 0x00;
constexpr uint8_t ExpanderGpioa = 0x12;
constexpr uint8_t IoconByteModeHardwareAddress = 0x28; // SEQOP | HAEN
constexpr uint8_t PinIc = 0x01;
constexpr uint8_t PinA0 = 0x02;
constexpr uint8_t PinA1 = 0x04;
constexpr uint8_t PinWr = 0x08;
constexpr uint8_t PinCs = 0x10;
constexpr uint8_t PinsUnused = 0xE0;
constexpr uint8_t SelectAddress = PinsUnused | PinIc;                    // E1
constexpr uint8_t SelectData = PinsUnused | PinIc | PinA0;               // E3
constexpr uint8_t Deselect = PinsUnused | PinCs | PinWr | PinA0 | PinIc; // FB
constexpr uint8_t ResetLow = 0xFF & ~PinIc;                              // FE
constexpr uint8_t ResetHigh = 0xFF;
constexpr uint8_t TransactionStart = 0x00;
constexpr uint8_t TransactionEnd = 0x02;
constexpr int BitsPerGroup = 7;

// Arduino OPL2 Audio Board
constexpr uint8_t Opl2BoardCommand = 0xFF;
constexpr uint8_t Opl2BoardResetCommand = 0xA5;

// Arduino OPL3 Duo
constexpr uint8_t Opl3DuoFirstByte = 0x80;

// OPL2LPT / OPL3LPT control lines
constexpr uint8_t ControlAddressCycle = 0x01;
constexpr uint8_t ControlStrobe = 0x04;
constexpr uint8_t ControlBank0 = 0x08;

// Register file sweeps
constexpr uint8_t SustainLevel0ReleaseRate15 = 0x0F;
constexpr int OplRegistersPerBank = 256;

uint8_t Bank(uint16_t address) { return (address & OplBank1) ? 1 : 0; }

ParallelCycle Cycle(uint8_t data, uint8_t lines, std::chrono::nanoseconds hold) {
    const uint8_t idle = lines | ControlStrobe;
    return {data, {idle, lines, idle}, hold};
}

} // namespace

std::vector<uint8_t> RetroWaveTransaction(const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> wire{TransactionStart};
    unsigned bits = 0;
    int count = 0;
    for (uint8_t byte : payload) {
        bits = (bits << 8) | byte;
        count += 8;
        while (count >= BitsPerGroup) {
            count -= BitsPerGroup;
            wire.push_back(static_cast<uint8_t>(((bits >> count) << 1) | 1));
            bits &= (1u << count) - 1;
        }
    }
    if (count > 0) wire.push_back(static_cast<uint8_t>((bits << (BitsPerGroup - count) << 1) | 1));
    wire.push_back(TransactionEnd);
    return wire;
}

void AppendRetroWaveWrite(std::vector<uint8_t>& wire, BoardWrite write) {
    const uint8_t bank = Bank(write.address) ? PinA1 : 0;
    const uint8_t reg = write.address & 0xFF;
    const std::vector<uint8_t> packed =
        RetroWaveTransaction({ExpanderWrite, ExpanderGpioa, static_cast<uint8_t>(SelectAddress | bank), reg,
                              static_cast<uint8_t>(SelectData | bank), write.value, Deselect, write.value});
    wire.insert(wire.end(), packed.begin(), packed.end());
}

std::vector<uint8_t> RetroWaveInit() {
    std::vector<uint8_t> wire{TransactionStart};
    for (int op = FirstExpander; op <= LastExpander; op += 2) {
        const auto expander = static_cast<uint8_t>(op);
        for (const std::vector<uint8_t>& payload : {
                 std::vector<uint8_t>{expander, ExpanderIocon, IoconByteModeHardwareAddress,
                                      IoconByteModeHardwareAddress},
                 std::vector<uint8_t>{expander, ExpanderIodir, 0x00, 0x00},
                 std::vector<uint8_t>{expander, ExpanderGpioa, 0xFF, 0xFF},
             }) {
            const std::vector<uint8_t> packed = RetroWaveTransaction(payload);
            wire.insert(wire.end(), packed.begin(), packed.end());
        }
    }
    return wire;
}

std::vector<uint8_t> RetroWaveReset() {
    std::vector<uint8_t> wire = RetroWaveTransaction({ExpanderWrite, ExpanderGpioa, ResetLow, 0x00});
    const std::vector<uint8_t> release = RetroWaveTransaction({ExpanderWrite, ExpanderGpioa, ResetHigh, 0x00});
    wire.insert(wire.end(), release.begin(), release.end());
    return wire;
}

void AppendOpl2BoardWrite(std::vector<uint8_t>& wire, BoardWrite write) {
    if (Bank(write.address) != 0 || (write.address & 0xFF) == Opl2BoardCommand) return;
    wire.push_back(static_cast<uint8_t>(write.address));
    wire.push_back(write.value);
}

std::vector<uint8_t> Opl2BoardReset() { return {Opl2BoardCommand, Opl2BoardResetCommand}; }

void AppendOpl3DuoWrite(std::vector<uint8_t>& wire, BoardWrite write) {
    const uint16_t address = write.address & 0x1FF;
    wire.push_back(static_cast<uint8_t>(Opl3DuoFirstByte | (address >> 6)));
    wire.push_back(static_cast<uint8_t>(((address & 0x3F) << 1) | (write.value >> 7)));
    wire.push_back(write.value & 0x7F);
}

std::array<ParallelCycle, 2> ParallelWrite(BoardWrite write) {
    const uint8_t bank = Bank(write.address) ? 0 : ControlBank0;
    return {Cycle(static_cast<uint8_t>(write.address), ControlAddressCycle | bank, ParallelAddressHold),
            Cycle(write.value, ControlBank0, ParallelDataHold)};
}

std::vector<BoardWrite> SilenceWrites(bool opl3) {
    std::vector<BoardWrite> writes;
    if (opl3) writes.push_back({Opl3ModeRegister, 0});
    for (uint16_t bank : {uint16_t{0}, OplBank1}) {
        if (bank && !opl3) break;
        for (uint8_t offset : OplSlotOffsets) {
            writes.push_back(
                {static_cast<uint16_t>(bank | (OplGroupSustainRelease + offset)), SustainLevel0ReleaseRate15});
        }
        for (int channel = 0; channel < OplChannels; ++channel) {
            writes.push_back({static_cast<uint16_t>(bank | (OplGroupKeyOn + channel)), 0});
        }
    }
    writes.push_back({OplRegisterRhythm, 0});
    return writes;
}

std::vector<BoardWrite> ClearWrites(bool opl3) {
    std::vector<BoardWrite> writes;
    if (opl3) writes.push_back({Opl3ModeRegister, 0});
    writes.push_back({OplRegisterTest, OplWaveformSelectEnable});
    for (uint16_t bank : {uint16_t{0}, OplBank1}) {
        if (bank && !opl3) break;
        for (int reg = 0; reg < OplRegistersPerBank; ++reg) {
            const auto address = static_cast<uint16_t>(bank | reg);
            if (address != OplRegisterTest) writes.push_back({address, 0});
        }
    }
    writes.push_back({OplRegisterTest, 0});
    return writes;
}
