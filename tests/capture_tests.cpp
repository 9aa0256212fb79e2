/*
 * Checks the capture writers from the outside: writes go in with nanosecond times, and the
 * resulting files are replayed through AdPlug's players or have their headers examined. The
 * parameterized fixture runs the same tests for DRO and VGM, with a Format entry holding what
 * differs: time unit, permitted earliness and which registers are kept. A capture is created,
 * written in time order, perhaps committed, and finished before its final length is checked.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/capture/capture_writer.h"
#include "host/chip/chip_registers.h"
#include "pc/port_bus.h"
#include "tests/support/capture_replay.h"
#include "tests/support/sound_signal.h"
#include "tests/support/temporary_directory.h"

namespace {

constexpr int64_t NsPerMs = 1'000'000;

bool IsOpl2Register(int reg) { return std::find(OplRegisters.begin(), OplRegisters.end(), reg) != OplRegisters.end(); }

// A start-up's worth of refresh-like writes (every number 01-F5, real
// registers or not), then single writes at gaps from under a millisecond
// to over a minute.
std::vector<TimedWrite> SessionWrites() {
    // The 245 writes are 200 ns apart, so the whole burst is over after 49 microseconds and falls
    // on tick 0 in DRO.
    std::vector<TimedWrite> writes;
    for (int reg = 0x01; reg <= 0xF5; ++reg) writes.push_back({reg * 200, reg, reg ^ 0x5A});
    // The gaps straddle the limits of the delay codes. A short DRO delay reaches 256 ms and a long
    // one 65,536 ms, so 300 ms needs the long code and 70 s needs several. In VGM 70 s is
    // 3,087,000 samples, more than one 16-bit wait can hold.
    const int64_t gapsNs[] = {300'000,       700'000,         2 * NsPerMs,      45 * NsPerMs,
                              300 * NsPerMs, 1'600 * NsPerMs, 70'000 * NsPerMs, 3'000};
    int64_t at = writes.back().at;
    int value = 0;
    for (int64_t gap : gapsNs) {
        at += gap;
        writes.push_back({at, 0xB8, value++});
    }
    return writes;
}

// What the shared tests need to know about one file format. The lambdas below capture nothing, so
// they convert to these plain function pointers.
struct Format {
    const char* extension;
    std::unique_ptr<CPlayer> (*player)(Copl*);
    // Where a write made at a time lands in the replay.
    int64_t (*expectedAt)(int64_t ns);
    // How early a write may land: VGM carries gaps under 40 samples forward.
    int64_t earliness;
    bool (*captured)(int reg);
};

// Both conversions round down: the write at 0.349 ms belongs to DRO tick 0 and VGM sample 15. DRO
// keeps just the registers in OplRegisters, while VGM keeps every number.
const Format Formats[] = {
    {"dro", MakeDroPlayer, [](int64_t ns) { return ns / NsPerMs; }, 0, IsOpl2Register},
    {"vgm", MakeVgmPlayer, [](int64_t ns) { return ns * 44'100 / 1'000'000'000; }, 39, [](int) { return true; }},
};

class CaptureFormat : public ::testing::TestWithParam<Format> {
protected:
    std::string Path() const { return (directory.Path() / (std::string("capture.") + GetParam().extension)).string(); }

    std::unique_ptr<CaptureWriter> Create() {
        std::string error;
        auto capture = CreateCapture(Path(), error);
        EXPECT_NE(capture, nullptr) << error;
        return capture;
    }

    // The replayed writes with their times in the format's own unit.
    std::vector<TimedWrite> Replayed() {
        const RecordingOpl opl = Replay(Path(), GetParam().player);
        const double unitsPerSecond = std::string(GetParam().extension) == "dro" ? 1000.0 : 44'100.0;
        std::vector<TimedWrite> writes = opl.writes;
        // The player reports seconds as floating point; rounding to the nearest unit removes the
        // small error that truncation would turn into a whole tick.
        for (std::size_t i = 0; i < writes.size(); ++i) writes[i].at = std::llround(opl.times[i] * unitsPerSecond);
        return writes;
    }

    TemporaryDirectory directory;
};

// Names each instance after its extension, so a failure shows the format.
INSTANTIATE_TEST_SUITE_P(Formats, CaptureFormat, ::testing::ValuesIn(Formats),
                         [](const auto& info) { return std::string(info.param.extension); });

TEST_P(CaptureFormat, AdPlugReplaysTheWritesWithTheirTiming) {
    const Format& format = GetParam();
    auto capture = Create();
    std::vector<TimedWrite> expected;
    for (const TimedWrite& write : SessionWrites()) {
        capture->Write(write.at, static_cast<uint8_t>(write.reg), static_cast<uint8_t>(write.value));
        if (format.captured(write.reg)) expected.push_back({format.expectedAt(write.at), write.reg, write.value});
    }
    capture->Finish(SessionWrites().back().at + 5 * NsPerMs);
    EXPECT_TRUE(capture->Error().empty()) << capture->Error();

    const std::vector<TimedWrite> replayed = Replayed();
    // Equal counts show that DRO dropped the unreal registers and that neither format added writes
    // of its own.
    ASSERT_EQ(replayed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(replayed[i].reg, expected[i].reg) << i;
        EXPECT_EQ(replayed[i].value, expected[i].value) << i;
        // A write may come early by the format's allowance, but never late.
        EXPECT_LE(replayed[i].at, expected[i].at) << i;
        EXPECT_GE(replayed[i].at, expected[i].at - format.earliness) << i;
    }
}

// A program that dies between two refreshes leaves a capture that plays.
TEST_P(CaptureFormat, IsCompleteAfterEveryCommit) {
    auto capture = Create();
    capture->Write(0, 0xA8, 0x44);
    capture->Write(10 * NsPerMs, 0xB8, 0x32);
    capture->Commit();
    // The capture is still open here, so the replay sees just what Commit left in the file.
    EXPECT_EQ(Replayed().size(), 2u);
    capture->Write(500 * NsPerMs, 0xB8, 0x12);
    capture->Commit();
    const std::vector<TimedWrite> replayed = Replayed();
    ASSERT_EQ(replayed.size(), 3u);
    // Exact even for VGM: the 490 ms gap is far above 40 samples, so the write lands on 22,050.
    EXPECT_EQ(replayed[2], (TimedWrite{GetParam().expectedAt(500 * NsPerMs), 0xB8, 0x12}));
    capture->Finish(600 * NsPerMs);
}

// The file of a capture with two writes, a second apart, that ends at endMs.
std::vector<uint8_t> TwoWriteCapture(const std::string& extension, int64_t endMs) {
    TemporaryDirectory directory;
    const std::string path = (directory.Path() / ("c." + extension)).string();
    std::string error;
    auto capture = CreateCapture(path, error);
    if (!capture) {
        // An ASSERT would return nothing, which a function with a result cannot do. The empty
        // vector then fails the callers' size checks before they index it.
        ADD_FAILURE() << error;
        return {};
    }
    capture->Write(0, 0x20, 1);
    capture->Write(1'000 * NsPerMs, 0x20, 2);
    // The end lies after the last write at 1,000 ms, so the header must count the silence as well.
    capture->Finish(endMs * NsPerMs);
    return FileBytes(path);
}

TEST(DroCapture, HeaderDescribesAnOpl2CaptureOfItsLength) {
    const std::vector<uint8_t> file = TwoWriteCapture("dro", 2'500);
    ASSERT_GE(file.size(), 0x1Au);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 8), "DBRAWOPL");
    EXPECT_EQ(Le32(file, 0x08), 2u) << "version 2.0";
    EXPECT_EQ(Le32(file, 0x10), 2'500u) << "milliseconds";
    EXPECT_EQ(file[0x14], 0) << "OPL2";
    EXPECT_LE(file[0x19], 127);
    // The 1Ah fixed bytes, the codemap and two bytes for each pair must add up to the file, so
    // delays have to be counted as pairs too.
    EXPECT_EQ(file.size(), 0x1Au + file[0x19] + 2 * Le32(file, 0x0C)) << "pairs counted";
}

TEST(VgmCapture, HeaderHoldsEndOfFileTotalSamplesAndTheYm3812Clock) {
    const std::vector<uint8_t> file = TwoWriteCapture("vgm", 3'500);
    ASSERT_GE(file.size(), 0x80u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "Vgm ");
    EXPECT_EQ(Le32(file, 0x04), file.size() - 4);
    EXPECT_GE(Le32(file, 0x08), 0x151u);
    // 3,500 ms make 154,350 samples.
    EXPECT_EQ(Le32(file, 0x18), 3'500u * 44'100 / 1'000);
    EXPECT_EQ(Le32(file, 0x50), 3'579'545u);
    EXPECT_EQ(file.back(), 0x66) << "end of data";
}

TEST(CreateCapture, NamesWhatIsWrong) {
    TemporaryDirectory directory;
    // The capital .VGM must get past the check of the extension, since its error has to be about
    // the missing directory.
    const struct {
        std::string path;
        const char* said;
    } cases[] = {
        {"capture.mp3", ".dro or .vgm"},
        {"no-such-directory/capture.dro", "no-such-directory/capture.dro"},
        {"no-such-directory/capture.VGM", "No such file or directory"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(CreateCapture(c.path, error), nullptr) << c.path;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

} // namespace
