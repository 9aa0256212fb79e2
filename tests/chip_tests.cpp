#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/chip/chip_core.h"
#include "host/options.h"
#include "tests/support/sound_signal.h"

namespace {

constexpr int Rate = ChipCore::SampleRateHz;
constexpr uint8_t RegisterTest = 0x01;
constexpr uint8_t WaveformSelectEnable = 0x20;
constexpr uint8_t HalfSine = 1;

std::vector<int16_t> Render(ChipCore& core, int frames) {
    std::vector<int16_t> samples(frames);
    core.Render(samples.data(), frames);
    return samples;
}

void Play(ChipCore& core, const std::vector<ToneWrite>& writes) {
    for (const ToneWrite& write : writes) core.WriteRegister(write.reg, write.value);
}

class EveryCore : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        core = MakeChipCore(GetParam());
        ASSERT_NE(core, nullptr);
    }
    std::unique_ptr<ChipCore> core;
};

std::vector<std::string> EmulatedChoices() {
    std::vector<std::string> names;
    for (const ChipChoice& choice : ChipChoices()) {
        if (choice.emulated) names.emplace_back(choice.name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Cores, EveryCore, ::testing::ValuesIn(EmulatedChoices()),
                         [](const auto& info) { return info.param; });

TEST(ChipCores, ExactlyTheEmulatedChoicesHaveACore) {
    for (const ChipChoice& choice : ChipChoices()) {
        const std::string name(choice.name);
        EXPECT_EQ(IsEmulatedChip(name), choice.emulated) << name;
        EXPECT_EQ(MakeChipCore(name) != nullptr, choice.emulated) << name;
    }
}

TEST_P(EveryCore, Channel8ToneSoundsAt440Hz) {
    Play(*core, Channel8Tone());
    const std::vector<int16_t> second = Render(*core, Rate);
    EXPECT_NEAR(ZeroCrossingFrequencyHz(second, Rate), 440.0, 440.0 * 0.005);
    EXPECT_GT(Rms(second, Rate / 2, Rate / 2), 1000) << "a loud tone, held at sustain";
}

// Release rate 12 takes a YM3812 from full level to silence in about
// 150 ms at block 4; a core that cut the note at once or let it ring on
// would fail one of the two checks.
TEST_P(EveryCore, KeyOffSilencesTheToneWithinTheReleaseTime) {
    Play(*core, Channel8Tone());
    const std::vector<int16_t> held = Render(*core, Rate / 4);
    const int level = Peak(held, Rate / 8, Rate / 8);
    core->WriteRegister(Channel8KeyOff.reg, Channel8KeyOff.value);
    const std::vector<int16_t> released = Render(*core, Rate / 2);
    const int releaseStart = Peak(released, 0, Rate / 100);
    const int afterRelease = Peak(released, Rate / 5, Rate / 10);
    EXPECT_GT(releaseStart, level / 10) << "still sounding 10 ms after key-off";
    EXPECT_LT(afterRelease, level / 100) << "silent 200 ms after key-off";
}

// One core at a time: Ken's emulator keeps its state in globals.
std::vector<int16_t> RenderTone(const std::string& name, const std::vector<ToneWrite>& before) {
    auto core = MakeChipCore(name);
    Play(*core, before);
    Play(*core, Channel8Tone());
    return Render(*core, Rate / 10);
}

TEST_P(EveryCore, WaveformBitsAreHeardOnlyWithWaveformSelectEnabled) {
    core.reset();
    const ToneWrite sine = {Channel8CarrierWaveform, 0};
    const ToneWrite halfSine = {Channel8CarrierWaveform, HalfSine};
    const ToneWrite enable = {RegisterTest, WaveformSelectEnable};
    EXPECT_EQ(RenderTone(GetParam(), {halfSine}), RenderTone(GetParam(), {sine})) << "WSE 0: nothing changes";
    const std::vector<int16_t> heard = RenderTone(GetParam(), {enable, halfSine});
    EXPECT_NE(heard, RenderTone(GetParam(), {enable, sine})) << "WSE 1: the waveform is heard";
    EXPECT_GT(Peak(heard, 0, heard.size()), 1000);
}

// A YM3812 keeps the waveform bits written while WSE was 0 and plays them
// as soon as WSE is set, without a new key-on.
TEST(DefaultCore, SettingWaveformSelectEnablePlaysTheWaveformAlreadyWritten) {
    auto core = MakeChipCore("nuked");
    core->WriteRegister(Channel8CarrierWaveform, HalfSine);
    Play(*core, Channel8Tone());
    const auto negativeSamples = [&](const std::vector<int16_t>& samples) {
        return std::count_if(samples.begin(), samples.end(), [](int16_t s) { return s < -100; });
    };
    EXPECT_GT(negativeSamples(Render(*core, Rate / 10)), Rate / 40) << "a sine, both halves";
    core->WriteRegister(RegisterTest, WaveformSelectEnable);
    Render(*core, 64);
    EXPECT_EQ(negativeSamples(Render(*core, Rate / 10)), 0) << "the half-sine: no negative half";
    core->WriteRegister(RegisterTest, 0);
    Render(*core, 64);
    EXPECT_GT(negativeSamples(Render(*core, Rate / 10)), Rate / 40) << "a sine again";
}

}  // namespace
