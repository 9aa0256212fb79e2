#include "host/sound/sound.h"

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "host/sound/audio_device.h"
#include "host/capture/capture_writer.h"
#include "host/chip/chip_core.h"
#include "host/chip/chip_hardware.h"
#include "host/sound/chip_stream.h"
#include "host/sound/wav_recording.h"
#include "pc/port_bus.h"

namespace {

// How long a write waits for room when the player has fallen behind;
// after that the player is taken to have stopped and writes are dropped.
constexpr auto FullQueueWait = std::chrono::milliseconds(100);

class SoundSystem final : public Sound, private ChipSink {
public:
    ~SoundSystem() override { Finish(); }

    bool Start(const HostOptions& options, std::string& error);
    void Attach(PortBus& ports) override { ports.Attach(static_cast<ChipSink&>(*this)); }
    ChipSink& Chip() override { return *this; }
    void Finish() override;
    std::string Notes() const override;

private:
    // The editor thread's side: every write the port bus decodes.
    void WriteRegister(uint8_t reg, uint8_t value) override;
    void Flush() override;

    void Post(const ChipWrite& write);
    void PlayInRealTime();
    void StartStream(const HostOptions& options);

    int64_t startNs_ = SteadyNowNs();
    std::unique_ptr<ChipSink> hardware_;
    std::unique_ptr<CaptureWriter> capture_;
    std::unique_ptr<WavRecording> wav_;
    std::unique_ptr<ChipStream> stream_;
    AudioDevice device_;
    std::thread player_;
    std::atomic<bool> stopPlayer_{false};
    std::string deviceNote_;
    bool stalled_ = false;
    uint64_t droppedWrites_ = 0;
    bool finished_ = false;
};

bool SoundSystem::Start(const HostOptions& options, std::string& error) {
    const bool emulated = IsEmulatedChip(options.chip);
    const bool hardware = IsHardwareChip(options.chip);
    if (!emulated && !hardware && options.chip != "none") {
        error = "--chip " + options.chip + ": no such chip (nuked, mame, dosbox, ken, hardware or none)";
        return false;
    }
    if (!options.wav.empty() && !emulated && !hardware) {
        error = "--wav records an emulated chip; --chip " + options.chip + " has no sound to record";
        return false;
    }
    if (hardware && !(hardware_ = OpenHardwareChip(options.chip, error))) return false;
    if (!options.capture.empty() && !(capture_ = CreateCapture(options.capture, error))) return false;
    if (!options.wav.empty() && !(wav_ = WavRecording::Create(options.wav, ChipCore::SampleRateHz, error))) {
        return false;
    }
    if (emulated || hardware) StartStream(options);
    return true;
}

// Sound is made only for a device or a recording: with neither, no one
// would hear it. A real chip is heard from its own output; the default core
// renders beside it for a recording, and plays only on a device --audio
// names.
void SoundSystem::StartStream(const HostOptions& options) {
    const bool wantDevice = hardware_ ? !options.audio.empty() && options.audio != "none" : options.audio != "none";
    if (!wantDevice && !wav_) return;
    stream_ = std::make_unique<ChipStream>(MakeChipCore(hardware_ ? HostOptions{}.chip : options.chip), wav_.get());
    std::string why;
    if (wantDevice && !device_.Open(options.audio, *stream_, why)) {
        deviceNote_ = "sound: " + why + "; the editor ran silently" + (wav_ ? " (the WAV recording went on)" : "");
    }
    if (device_.IsOpen()) return;
    if (wav_) {
        player_ = std::thread([this] { PlayInRealTime(); });
    } else {
        stream_.reset();
    }
}

// Pulls the stream as a device would, one period at a time on the clock,
// so that a recording holds what a listener would have heard.
void SoundSystem::PlayInRealTime() {
    constexpr int64_t Frames = AudioDevice::PeriodFrames;
    std::array<int16_t, Frames> block{};
    const auto start = std::chrono::steady_clock::now();
    for (int64_t periods = 1; !stopPlayer_.load(std::memory_order_acquire); ++periods) {
        const auto elapsed = std::chrono::nanoseconds(periods * Frames * 1'000'000'000 / ChipCore::SampleRateHz);
        std::this_thread::sleep_until(start + elapsed);
        stream_->Render(block.data(), Frames);
    }
}

void SoundSystem::WriteRegister(uint8_t reg, uint8_t value) {
    const int64_t now = SteadyNowNs();
    if (hardware_) hardware_->WriteRegister(reg, value);
    if (stream_) Post({now, reg, value});
    if (capture_) capture_->Write(now - startNs_, reg, value);
}

void SoundSystem::Post(const ChipWrite& write) {
    if (stream_->Post(write)) {
        stalled_ = false;
        return;
    }
    const auto until = std::chrono::steady_clock::now() + FullQueueWait;
    while (!stalled_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stream_->Post(write)) return;
    }
    stalled_ = true;
    ++droppedWrites_;
}

void SoundSystem::Flush() {
    if (hardware_) hardware_->Flush();
    if (capture_) capture_->Commit();
}

void SoundSystem::Finish() {
    if (finished_) return;
    finished_ = true;
    device_.Close();
    if (player_.joinable()) {
        stopPlayer_.store(true, std::memory_order_release);
        player_.join();
    }
    if (stream_ && wav_) {
        // The writes made since the last pull, and what they sound like.
        std::array<int16_t, AudioDevice::PeriodFrames> block{};
        stream_->Render(block.data(), AudioDevice::PeriodFrames);
    }
    if (wav_) wav_->Finish();
    if (capture_) capture_->Finish(SteadyNowNs() - startNs_);
    hardware_.reset();
}

std::string SoundSystem::Notes() const {
    std::string notes;
    if (!deviceNote_.empty()) notes += deviceNote_ + "\n";
    if (droppedWrites_ > 0) {
        notes += "sound: " + std::to_string(droppedWrites_) +
                 " register writes did not reach the chip: the audio device stopped taking them\n";
    }
    if (wav_) notes += wav_->Notes();
    if (capture_ && !capture_->Error().empty()) notes += capture_->Error() + "\n";
    return notes;
}

}  // namespace

std::unique_ptr<Sound> Sound::Start(const HostOptions& options, std::string& error) {
    auto sound = std::make_unique<SoundSystem>();
    if (!sound->Start(options, error)) return nullptr;
    return sound;
}
