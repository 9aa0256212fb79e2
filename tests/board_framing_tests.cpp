/*
 * Turns register writes into the byte streams and port cycles of each supported board, decodes
 * them with the test decoders and compares the result with what went in. Fixed byte sequences pin
 * the format itself, so an encoder and decoder that were wrong in the same way would still be
 * caught. The remaining cases look at what a board receives before and after normal use: set-up,
 * reset, and the silencing and clearing writes. Those are replayed into a register array and into
 * an emulated chip.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "host/chip/board_framing.h"
#include "host/chip/chip_core.h"
#include "tests/support/board_wire.h"
#include "tests/support/sound_signal.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pairs an encoder with the decoder for the same wire format. Where bank1 is false the encoder
// emits nothing for addresses from 0x100 up, so bank 1 round trips are left out for it.
struct Framing {
    const char* name;
    std::function<void(Bytes&, BoardWrite)> append;
    std::function<DecodedWire(const Bytes&)> decode;
    bool bank1;
};

const Framing Framings[] = {
    {"retrowave", AppendRetroWaveWrite, DecodeRetroWave, true},
    {"opl2board", AppendOpl2BoardWrite, DecodeOpl2Board, false},
    {"opl3duo", AppendOpl3DuoWrite, DecodeOpl3Duo, true},
};

// The name has to be in the table: the result of the search is dereferenced without a check for
// the end.
const Framing& FramingNamed(const std::string& name) {
    return *std::find_if(std::begin(Framings), std::end(Framings), [&](const Framing& f) { return f.name == name; });
}

Bytes Encode(const Framing& framing, const std::vector<BoardWrite>& writes) {
    Bytes wire;
    for (const BoardWrite& write : writes) framing.append(wire, write);
    return wire;
}

// The parallel boards' cycles as the port would see them, one call apart.
std::vector<PortCall> ParallelCalls(const std::vector<BoardWrite>& writes) {
    std::vector<PortCall> calls;
    for (const BoardWrite& write : writes) {
        for (const ParallelCycle& cycle : ParallelWrite(write)) {
            // A write gives two cycles of one data call and three control calls, eight calls in
            // all. The time field stays 0 because nothing is timed here.
            calls.push_back({0, false, cycle.data});
            for (uint8_t control : cycle.control) calls.push_back({0, true, control});
        }
    }
    return calls;
}

TEST(BoardFraming, OneWriteOnTheWire) {
    struct Case {
        const char* framing;
        BoardWrite write;
        Bytes wire;
    };
    // The opl3duo rows show the packing: 0x80 plus the top three address bits, then the low six
    // address bits with the value's top bit, then the value's low seven bits. For {0x1F5, 0x80}
    // that is 0x80 | 7 = 0x87, then 0x35 << 1 | 1 = 0x6B, then 0x00. Only the first byte has its
    // top bit set, which marks where a write starts.
    const Case cases[] = {
        {"retrowave", {0x020, 0x01}, {0x00, 0x43, 0x09, 0xB9, 0x25, 0x0F, 0x19, 0x07, 0xF7, 0x01, 0x81, 0x02}},
        {"retrowave", {0x105, 0x01}, {0x00, 0x43, 0x09, 0xB9, 0xA1, 0x5F, 0x39, 0x07, 0xF7, 0x01, 0x81, 0x02}},
        {"retrowave", {0x0B0, 0xFF}, {0x00, 0x43, 0x09, 0xB9, 0x37, 0x0F, 0x1F, 0xFF, 0xF7, 0xFF, 0x81, 0x02}},
        {"opl2board", {0x020, 0x01}, {0x20, 0x01}},
        {"opl2board", {0x0FF, 0xA5}, {}}, // would be the reset command
        {"opl2board", {0x105, 0x01}, {}}, // an OPL2 has no bank 1
        {"opl3duo", {0x020, 0x01}, {0x80, 0x40, 0x01}},
        {"opl3duo", {0x105, 0x01}, {0x84, 0x0A, 0x01}},
        {"opl3duo", {0x1F5, 0x80}, {0x87, 0x6B, 0x00}},
        {"opl3duo", {0x0BD, 0xFF}, {0x82, 0x7B, 0x7F}},
    };
    for (const Case& c : cases) {
        const Framing& framing = FramingNamed(c.framing);
        const Bytes wire = Encode(framing, {c.write});
        EXPECT_EQ(wire, c.wire) << c.framing << " " << Describe({c.write});
        const DecodedWire decoded = framing.decode(wire);
        EXPECT_EQ(decoded.fault, "");
        // A write the framing drops leaves an empty wire, which must decode to no writes at all
        // and without a fault.
        EXPECT_EQ(Describe(decoded.writes), c.wire.empty() ? "" : Describe({c.write})) << c.framing;
    }
}

TEST(BoardFraming, ParallelCyclesStrobeAddressThenData) {
    struct Case {
        BoardWrite write;
        std::array<uint8_t, 8> calls; // data, 3 control, data, 3 control
    };
    // Within a cycle the middle control byte differs from its neighbours by 0x04 alone, and that
    // is the strobe. Bit 0x01 is set for the address cycle and clear for the data cycle; the
    // address cycle for bank 1 lacks 0x08, as 0x0D against 0x05 shows.
    const Case cases[] = {
        {{0x020, 0x01}, {0x20, 0x0D, 0x09, 0x0D, 0x01, 0x0C, 0x08, 0x0C}},
        {{0x105, 0x00}, {0x05, 0x05, 0x01, 0x05, 0x00, 0x0C, 0x08, 0x0C}},
    };
    for (const Case& c : cases) {
        const std::vector<PortCall> calls = ParallelCalls({c.write});
        ASSERT_EQ(calls.size(), c.calls.size());
        for (std::size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].value, c.calls[i]) << Describe({c.write}) << " call " << i;
            // Calls 0 and 4 carry the data lines, the other six the control lines.
            EXPECT_EQ(calls[i].control, i % 4 != 0);
        }
        EXPECT_EQ(Describe(DecodeParallel(calls).wire.writes), Describe({c.write}));
        const auto cycles = ParallelWrite(c.write);
        EXPECT_GE(cycles[0].hold, std::chrono::nanoseconds(3300));
        EXPECT_GE(cycles[1].hold, std::chrono::nanoseconds(23000));
    }
}

// A refresh in the order the editor writes it, and the same in bank 1 for
// the framings that carry one.
TEST(BoardFraming, AFullRefreshComesBackWriteForWrite) {
    const std::vector<BoardWrite> refresh = PortLogWrites(REGGRID_FIXTURES "/refresh_voice1.log");
    // Guards the comparisons below: a log that failed to load would compare empty with empty and
    // pass.
    ASSERT_EQ(refresh.size(), 150u);
    std::vector<BoardWrite> bank1Writes = refresh;
    for (BoardWrite& write : bank1Writes) write.address |= OplBank1;
    // The loops list the addresses of both vectors in braces, which compiles only if the two
    // pointers have the same type; refresh is const, so this one has to be seen as const too.
    const std::vector<BoardWrite>& bank1 = bank1Writes;
    for (const Framing& framing : Framings) {
        for (const auto* writes : {&refresh, &bank1}) {
            if (writes == &bank1 && !framing.bank1) continue;
            const DecodedWire decoded = framing.decode(Encode(framing, *writes));
            EXPECT_EQ(decoded.fault, "") << framing.name;
            EXPECT_EQ(Describe(decoded.writes), Describe(*writes)) << framing.name;
        }
    }
    for (const auto* writes : {&refresh, &bank1}) {
        const DecodedParallel decoded = DecodeParallel(ParallelCalls(*writes));
        EXPECT_EQ(decoded.wire.fault, "");
        EXPECT_EQ(Describe(decoded.wire.writes), Describe(*writes)) << "parallel";
    }
}

TEST(BoardFraming, RetroWaveSetsUpEveryExpanderThenPulsesReset) {
    const Bytes init = RetroWaveInit();
    ASSERT_GE(init.size(), 2u);
    EXPECT_EQ(init[0], 0x00) << "the sync byte";
    const DecodedWire setup = DecodeRetroWave(init);
    EXPECT_EQ(setup.fault, "");
    std::vector<Bytes> expected;
    // Eight expanders, their opcodes two apart, get three payloads apiece, 24 in total. Their
    // order matters to the comparison, and no chip register is written.
    for (uint8_t op : {0x40, 0x42, 0x44, 0x46, 0x48, 0x4A, 0x4C, 0x4E}) {
        expected.push_back({op, 0x0A, 0x28, 0x28});
        expected.push_back({op, 0x00, 0x00, 0x00});
        expected.push_back({op, 0x12, 0xFF, 0xFF});
    }
    EXPECT_EQ(setup.payloads, expected);
    EXPECT_TRUE(setup.writes.empty());
    EXPECT_EQ(setup.resets, 0);

    // Between the 0x00 and the 0x02 each byte carries seven payload bits above a low bit of 1, so
    // no byte inside a frame can pass for either marker. 43 09 BF C1 01 gives 35 bits, of which
    // the first 32 are 42 12 FE 00. The two frames take one output bit low and then high again.
    EXPECT_EQ(RetroWaveReset(), (Bytes{0x00, 0x43, 0x09, 0xBF, 0xC1, 0x01, 0x02,    // 42 12 FE 00
                                       0x00, 0x43, 0x09, 0xBF, 0xE1, 0x01, 0x02})); // 42 12 FF 00
    const DecodedWire reset = DecodeRetroWave(RetroWaveReset());
    EXPECT_EQ(reset.resets, 1);
    EXPECT_TRUE(reset.writes.empty());
    EXPECT_EQ(DecodeOpl2Board(Opl2BoardReset()).resets, 1);
}

// The boards without a reset line: the register file ends as at power-on,
// in both banks of an OPL3, with the waveforms cleared while a YM3812
// takes them.
TEST(BoardFraming, ClearingLeavesEveryRegisterZero) {
    for (const bool opl3 : {false, true}) {
        std::array<uint8_t, 512> file;
        // The filler is not zero, so a register nobody writes shows up in the count. It also has
        // bit 0x20 clear in register 0x01, so on an OPL2 the waveform registers can be cleared
        // only after the writes have set that bit themselves.
        file.fill(0x5A);
        for (const auto& writes : {SilenceWrites(opl3), ClearWrites(opl3)}) {
            for (const BoardWrite& write : writes) {
                ASSERT_TRUE(opl3 || write.address < OplBank1) << Describe({write});
                const bool waveform = (write.address & 0xFF) >= 0xE0;
                if (waveform && !opl3 && !(file[0x01] & 0x20)) continue; // WSE clear: ignored
                file[write.address] = write.value;
            }
        }
        const std::size_t used = opl3 ? 512 : 256;
        EXPECT_EQ(std::count(file.begin(), file.begin() + used, 0), static_cast<long>(used)) << "opl3 " << opl3;
        const BoardWrite oplMode{Opl3ModeRegister, 0};
        EXPECT_EQ(ClearWrites(opl3).front() == oplMode, opl3) << "OPL2 mode first";
    }
}

// Writing 0 to the sustain/release registers of a sounding channel leaves
// release rate 0: after the key-off the note would hold its level, and a
// refresh that sets the channel up without keying it on would be heard.
// The reset keys off with the fastest release and lets it end first.
TEST(BoardFraming, AResetSilencesANoteThatWasSounding) {
    constexpr int Rate = ChipCore::SampleRateHz;
    const auto play = [](ChipCore& core, const std::vector<BoardWrite>& writes) {
        for (const BoardWrite& write : writes) {
            if (write.address < OplBank1) core.WriteRegister(static_cast<uint8_t>(write.address), write.value);
        }
    };
    // Sounds a tone for a quarter of a second, clears the registers with or without the silencing
    // step, sets the tone up again without its key-on and returns the peak of the next tenth of a
    // second.
    const auto afterReset = [&](bool releaseFirst) {
        auto core = MakeChipCore("nuked");
        for (const ToneWrite& write : Channel8Tone()) core->WriteRegister(write.reg, write.value);
        std::vector<int16_t> samples(Rate / 4);
        core->Render(samples.data(), Rate / 4);
        if (releaseFirst) {
            play(*core, SilenceWrites(false));
            // The buffer holds a quarter of a second, so ReleaseTime must not exceed 250 ms.
            core->Render(samples.data(), Rate * ReleaseTime.count() / 1000);
        }
        play(*core, ClearWrites(false));
        for (const ToneWrite& write : Channel8Tone()) {
            core->WriteRegister(write.reg, write.reg == Channel8KeyOff.reg ? Channel8KeyOff.value : write.value);
        }
        core->Render(samples.data(), Rate / 10);
        return Peak(samples, 0, Rate / 10);
    };
    // The run without the silencing proves that a held note would be noticed; without it the quiet
    // result below would say little.
    EXPECT_GT(afterReset(false), 1000) << "zeros alone leave the note held";
    EXPECT_LT(afterReset(true), 10);
}

} // namespace
