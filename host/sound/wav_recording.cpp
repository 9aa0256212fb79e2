#include "host/sound/wav_recording.h"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

constexpr auto WriteInterval = std::chrono::milliseconds(20);

// libsndfile's own words, or the system's when it only says "System error".
std::string Reason(SNDFILE* file) {
    return errno != 0 ? std::strerror(errno) : sf_strerror(file);
}

}  // namespace

std::unique_ptr<WavRecording> WavRecording::Create(const std::string& path, int sampleRateHz, std::string& error) {
    SF_INFO format{};
    format.samplerate = sampleRateHz;
    format.channels = 1;
    format.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    errno = 0;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &format);
    if (!file) {
        error = "cannot create WAV recording " + path + ": " + Reason(nullptr);
        return nullptr;
    }
    sf_command(file, SFC_SET_UPDATE_HEADER_AUTO, nullptr, SF_TRUE);
    std::unique_ptr<WavRecording> recording(new WavRecording(path, file));
    recording->writer_ = std::thread([r = recording.get()] { r->Run(); });
    return recording;
}

WavRecording::~WavRecording() { Finish(); }

void WavRecording::Take(const int16_t* samples, int count) {
    for (int i = 0; i < count; ++i) {
        if (!queue_.TryPush(samples[i])) {
            lost_.fetch_add(count - i, std::memory_order_relaxed);
            return;
        }
    }
}

void WavRecording::Run() {
    while (!stop_.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(WriteInterval);
        Drain();
    }
}

void WavRecording::Drain() {
    batch_.resize(queue_.Size());
    batch_.resize(queue_.PopMany(batch_.data(), batch_.size()));
    if (batch_.empty() || !file_) return;
    const auto count = static_cast<sf_count_t>(std::min<uint64_t>(batch_.size(), MaxSamples - written_));
    errno = 0;
    if (sf_write_short(file_, batch_.data(), count) != count) {
        error_ = "WAV recording " + path_ + " stopped: " + Reason(file_);
        Close();
        return;
    }
    written_ += static_cast<uint64_t>(count);
    if (written_ == MaxSamples) {
        full_ = true;
        Close();
    }
}

void WavRecording::Close() {
    if (file_ && sf_close(file_) != 0 && error_.empty()) error_ = "WAV recording " + path_ + " may be incomplete";
    file_ = nullptr;
}

void WavRecording::Finish() {
    if (writer_.joinable()) {
        stop_.store(true, std::memory_order_release);
        writer_.join();
        Drain();
    }
    Close();
}

std::string WavRecording::Notes() const {
    std::string notes;
    if (!error_.empty()) notes += error_ + "\n";
    if (full_) notes += "WAV recording " + path_ + " stopped at the 4 GiB limit of the format\n";
    if (const uint64_t lost = lost_.load(); lost > 0) {
        notes += "WAV recording " + path_ + " lost " + std::to_string(lost) + " samples: the disk fell behind\n";
    }
    return notes;
}
