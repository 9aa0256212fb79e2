#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "host/chip_core.h"
#include "host/sound.h"
#include "host/sound_stream.h"
#include "host/spsc_queue.h"
#include "pc/port_bus.h"
#include "tests/support/sound_signal.h"
#include "tests/support/temporary_directory.h"

namespace {

using namespace std::chrono_literals;
constexpr int Rate = ChipCore::SampleRateHz;

TEST(SpscQueue, WritesPushedWhileTheOtherThreadPopsArriveCompleteAndInOrder) {
    constexpr int64_t Count = 2'000'000;
    SpscQueue<ChipWrite, 256> queue;
    std::thread producer([&] {
        for (int64_t i = 0; i < Count; ++i) {
            const ChipWrite write{i, static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)};
            while (!queue.TryPush(write)) std::this_thread::yield();
        }
    });
    int64_t expected = 0;
    bool inOrder = true;
    ChipWrite batch[64];
    while (expected < Count) {
        const std::size_t popped = queue.PopMany(batch, std::size(batch));
        for (std::size_t i = 0; i < popped; ++i, ++expected) {
            inOrder = inOrder && batch[i].stampNs == expected && batch[i].reg == static_cast<uint8_t>(expected) &&
                      batch[i].value == static_cast<uint8_t>(expected >> 8);
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(queue.Size(), 0u);
    ChipWrite extra;
    EXPECT_FALSE(queue.TryPop(extra));
}

TEST(SpscQueue, RefusesWhenFullAndTakesAgainOncePopped) {
    SpscQueue<int, 4> queue;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.TryPush(i));
    EXPECT_FALSE(queue.TryPush(4));
    int first = -1;
    EXPECT_TRUE(queue.TryPop(first));
    EXPECT_EQ(first, 0);
    EXPECT_TRUE(queue.TryPush(4));
}

// Writes taken in one pull keep the spacing they were made with.
TEST(ChipStream, PlacesWritesInTheBlockAsTheyWereSpaced) {
    ChipStream stream(MakeChipCore("nuked"), nullptr);
    const int64_t keyOnNs = 5'000'000'000;
    for (const ToneWrite& write : Channel8Tone()) stream.Post({keyOnNs, write.reg, write.value});
    const int64_t silentAfterNs = 80'000'000;
    stream.Post({keyOnNs + silentAfterNs, 0x55, 0x3F});  // carrier fully attenuated
    std::vector<int16_t> block(Rate / 5);
    stream.Render(block.data(), static_cast<int>(block.size()));
    const std::size_t silentAt = silentAfterNs * Rate / 1'000'000'000;
    EXPECT_GT(Peak(block, silentAt - Rate / 100, Rate / 100), 1000) << "sounding until the write";
    EXPECT_LT(Peak(block, silentAt + Rate / 100, Rate / 50), 100) << "silent after it";
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }

    std::unique_ptr<Sound> Start(const HostOptions& options) {
        std::string error;
        std::unique_ptr<Sound> sound = Sound::Start(options, error);
        EXPECT_NE(sound, nullptr) << error;
        if (sound) sound->Attach(bus);
        return sound;
    }

    void Write(uint8_t reg, uint8_t value) {
        bus.Out(PortBus::OplAddressPort, reg);
        bus.Out(PortBus::OplDataPort, value);
    }

    // Holds the tone for about holdMs; returns how long it was really held.
    double PlayTone(std::chrono::milliseconds hold) {
        for (const ToneWrite& write : Channel8Tone()) Write(write.reg, write.value);
        bus.Flush();
        const auto keyOn = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(hold);
        Write(Channel8KeyOff.reg, Channel8KeyOff.value);
        bus.Flush();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - keyOn).count();
    }

    TemporaryDirectory directory;
    PortBus bus;
};

// Samples at more than half the tone's level.
std::size_t LoudSamples(const std::vector<int16_t>& samples, int level) {
    std::size_t loud = 0;
    for (std::size_t i = 0; i + 32 <= samples.size(); i += 32) {
        if (Peak(samples, i, 32) > level / 2) loud += 32;
    }
    return loud;
}

TEST_F(SoundTest, WithNoDeviceTheWavRecordingHoldsWhatAListenerWouldHaveHeard) {
    HostOptions options;
    options.audio = "none";
    options.wav = (directory.Path() / "heard.wav").string();
    std::unique_ptr<Sound> sound = Start(options);
    ASSERT_NE(sound, nullptr);
    // The recording spans the stream's run: making the chip and writing the
    // file out, which a loaded machine can stretch, take no part in it.
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(100ms);
    const double heldSeconds = PlayTone(300ms);
    std::this_thread::sleep_for(300ms);
    const double runSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    sound->Finish();
    EXPECT_EQ(sound->Notes(), "");

    const std::vector<uint8_t> file = FileBytes(options.wav);
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), file.size() - 8);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(Le32(file, 0x14), 1u | 1u << 16) << "PCM, mono";
    EXPECT_EQ(Le32(file, 0x18), static_cast<uint32_t>(Rate));
    EXPECT_EQ(Le32(file, 0x20), 2u | 16u << 16) << "16-bit";
    EXPECT_EQ(Le32(file, 0x28), file.size() - 44);

    const std::vector<int16_t> samples = Le16Samples(file, 44);
    const double recordedSeconds = static_cast<double>(samples.size()) / Rate;
    EXPECT_NEAR(recordedSeconds, runSeconds, 0.05) << "rendered in real time";
    const int level = Peak(samples, 0, samples.size());
    EXPECT_GT(level, 1000);
    EXPECT_NEAR(static_cast<double>(LoudSamples(samples, level)) / Rate, heldSeconds, 0.025);
    const std::vector<int16_t> tone(samples.begin() + Rate * 15 / 100, samples.begin() + Rate * 35 / 100);
    EXPECT_NEAR(ZeroCrossingFrequencyHz(tone, Rate), 440.0, 2.2);
}

// The disk driver writes what the device would have played.
TEST_F(SoundTest, TheDefaultDevicePlaysTheTone) {
    const std::string played = (directory.Path() / "played.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    std::unique_ptr<Sound> sound = Start(HostOptions{});
    ASSERT_NE(sound, nullptr);
    PlayTone(300ms);
    sound->Finish();
    EXPECT_EQ(sound->Notes(), "");
    const std::vector<int16_t> samples = Le16Samples(FileBytes(played), 0);
    ASSERT_GT(samples.size(), static_cast<std::size_t>(Rate / 4));
    const int level = Peak(samples, 0, samples.size());
    EXPECT_GT(level, 1000);
    std::size_t onset = 0;
    while (std::abs(samples[onset]) < level / 2) ++onset;
    const std::vector<int16_t> tone(samples.begin() + onset, samples.begin() + onset + Rate / 5);
    EXPECT_NEAR(ZeroCrossingFrequencyHz(tone, Rate), 440.0, 2.2);
}

TEST_F(SoundTest, ADeviceThatCannotBeOpenedLeavesTheEditorSilentAndSaysWhy) {
    HostOptions options;
    options.audio = "no-such-device";
    std::unique_ptr<Sound> sound = Start(options);
    ASSERT_NE(sound, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (int refresh = 0; refresh < 100; ++refresh) {
        for (int i = 0; i < 150; ++i) Write(static_cast<uint8_t>(0x20 + i), 0);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "writes never wait for a player that is not there";
    sound->Finish();
    const std::string notes = sound->Notes();
    EXPECT_NE(notes.find("\"no-such-device\" could not be opened"), std::string::npos) << notes;
    EXPECT_NE(notes.find("silently"), std::string::npos) << notes;
}

TEST_F(SoundTest, OptionsThatCannotBeHonouredStopTheStartWithAMessage) {
    const struct {
        const char* chip;
        const char* wav;
        const char* capture;
        const char* said;
    } cases[] = {
        {"opl4", "", "", "--chip opl4"},
        {"none", "x.wav", "", "--wav"},
        {"nuked", "no-such-directory/x.wav", "", "no-such-directory/x.wav"},
        {"nuked", "", "no-such-directory/x.vgm", "no-such-directory/x.vgm"},
        {"nuked", "", "x.wav", ".dro or .vgm"},
    };
    for (const auto& c : cases) {
        HostOptions options;
        options.audio = "none";
        options.chip = c.chip;
        options.wav = c.wav;
        options.capture = c.capture;
        std::string error;
        EXPECT_EQ(Sound::Start(options, error), nullptr) << c.said;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

// Makes writes past a size fail with EFBIG, as on a full disk, until it
// goes, so that a failed assertion cannot leave the limit on the tests after.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : savedSignal_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, savedSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*savedSignal_)(int);
};

// A full disk stops the recording, is told at the end, and editing goes
// on. A file size limit stands in for the disk that fills while recording.
TEST_F(SoundTest, AFullDiskStopsTheRecordingAndSaysSoAtTheEnd) {
    std::filesystem::create_symlink("/dev/full", directory.Path() / "full.vgm");
    HostOptions options;
    options.audio = "none";
    options.wav = (directory.Path() / "long.wav").string();
    options.capture = (directory.Path() / "full.vgm").string();
    std::unique_ptr<Sound> sound;
    {
        const FileSizeLimit limit(32 * 1024);
        sound = Start(options);
        ASSERT_NE(sound, nullptr);
        PlayTone(400ms);
        sound->Finish();
    }

    const std::string notes = sound->Notes();
    EXPECT_NE(notes.find("WAV recording " + options.wav + " stopped: File too large"), std::string::npos) << notes;
    EXPECT_NE(notes.find("capture " + options.capture + " stopped: No space left on device"), std::string::npos)
        << notes;
    const std::vector<uint8_t> file = FileBytes(options.wav);
    ASSERT_GT(file.size(), 44u);
    EXPECT_EQ(Le32(file, 0x28), file.size() - 44) << "the header counts what was written";
}

}  // namespace
