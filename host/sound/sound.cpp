#include "host/sound/sound.h"

#include <array>
#include <chrono>
#include <thread>

#include "host/chip/chip_core.h"
#include "host/chip/chip_hardware.h"

namespace {

// How long a write waits for room when the player has fallen behind;
// after that the player is taken to have stopped and writes are dropped.
constexpr auto FullQueueWait = std::chrono::milliseconds(100);

}  // namespace

bool Sound::Open(const HostOptions& options, std::string& error) {
    const bool emulated = IsEmulatedChip(options.chip);
    if (!options.wav.empty() && !emulated) {
        error = "--wav records an emulated chip; --chip " + options.chip + " has no sound to record";
        return false;
    }
    if (options.chip == "hardware" && !(hardware_ = OpenHardwareChip(error))) return false;
    if (!options.capture.empty() && !(capture_ = CreateCapture(options.capture, error))) return false;
    if (!options.wav.empty() && !(wav_ = WavRecording::Create(options.wav, ChipCore::SampleRateHz, error))) {
        return false;
    }
    if (emulated) StartStream(options);
    return true;
}

// Sound is made only for a device or a recording: with neither, no one
// would hear it.
void Sound::StartStream(const HostOptions& options) {
    const bool wantDevice = options.audio != "none";
    if (!wantDevice && !wav_) return;
    stream_ = std::make_unique<ChipStream>(MakeChipCore(options.chip), wav_.get());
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
void Sound::PlayInRealTime() {
    constexpr int64_t Frames = AudioDevice::PeriodFrames;
    std::array<int16_t, Frames> block{};
    const auto start = std::chrono::steady_clock::now();
    for (int64_t periods = 1; !stopPlayer_.load(std::memory_order_acquire); ++periods) {
        const auto elapsed = std::chrono::nanoseconds(periods * Frames * 1'000'000'000 / ChipCore::SampleRateHz);
        std::this_thread::sleep_until(start + elapsed);
        stream_->Render(block.data(), Frames);
    }
}

void Sound::WriteRegister(uint8_t reg, uint8_t value) {
    const int64_t now = SteadyNowNs();
    if (hardware_) hardware_->WriteRegister(reg, value);
    if (stream_) Post({now, reg, value});
    if (capture_) capture_->Write(now - startNs_, reg, value);
}

void Sound::Post(const ChipWrite& write) {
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

void Sound::Flush() {
    if (capture_) capture_->Commit();
}

void Sound::Finish() {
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

std::string Sound::Notes() const {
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

std::unique_ptr<Sound> Sound::Start(const HostOptions& options, std::string& error) {
    std::unique_ptr<Sound> sound(new Sound);
    if (!sound->Open(options, error)) return nullptr;
    return sound;
}
