#include "host/wav_recording.h"

#include <bit>
#include <chrono>
#include <cstring>

namespace {

constexpr uint16_t FormatPcm = 1;
constexpr uint16_t Channels = 1;
constexpr uint16_t BitsPerSample = 16;
constexpr uint16_t BlockAlign = Channels * BitsPerSample / 8;
constexpr auto WriteInterval = std::chrono::milliseconds(20);

}  // namespace

std::unique_ptr<WavRecording> WavRecording::Create(const std::string& path, int sampleRateHz, std::string& error) {
    std::unique_ptr<WavRecording> recording(new WavRecording(sampleRateHz));
    if (!recording->file_.Create(path, HeaderBytes, error)) return nullptr;
    recording->file_.Commit(recording->Header());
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
        file_.Commit(Header());
    }
}

void WavRecording::Drain() {
    batch_.resize(queue_.Size());
    batch_.resize(queue_.PopMany(batch_.data(), batch_.size()));
    if (batch_.empty() || full_ || !file_.Open()) return;
    uint64_t bytes = batch_.size() * BlockAlign;
    if (dataBytes_ + bytes > MaxDataBytes) {
        full_ = true;
        bytes = (MaxDataBytes - dataBytes_) / BlockAlign * BlockAlign;
    }
    if constexpr (std::endian::native == std::endian::big) {
        for (int16_t& sample : batch_) {
            const auto bits = static_cast<uint16_t>(sample);
            sample = static_cast<int16_t>(static_cast<uint16_t>(bits << 8 | bits >> 8));
        }
    }
    file_.Append(batch_.data(), bytes);
    dataBytes_ += bytes;
}

void WavRecording::Finish() {
    if (!writer_.joinable()) return;
    stop_.store(true, std::memory_order_release);
    writer_.join();
    Drain();
    file_.Close(Header());
}

std::string WavRecording::Notes() const {
    std::string notes;
    if (!file_.Error().empty()) notes += file_.Error() + "\n";
    if (full_) notes += "WAV recording stopped at the 4 GiB limit of the format\n";
    if (const uint64_t lost = lost_.load(); lost > 0) {
        notes += "WAV recording lost " + std::to_string(lost) + " samples: the disk fell behind\n";
    }
    return notes;
}

std::vector<uint8_t> WavRecording::Header() const {
    std::vector<uint8_t> header(HeaderBytes, 0);
    std::memcpy(header.data() + 0x00, "RIFF", 4);
    PutLe32(header, 0x04, static_cast<uint32_t>(HeaderBytes - 8 + dataBytes_));
    std::memcpy(header.data() + 0x08, "WAVEfmt ", 8);
    PutLe32(header, 0x10, 16);
    PutLe16(header, 0x14, FormatPcm);
    PutLe16(header, 0x16, Channels);
    PutLe32(header, 0x18, static_cast<uint32_t>(sampleRateHz_));
    PutLe32(header, 0x1C, static_cast<uint32_t>(sampleRateHz_) * BlockAlign);
    PutLe16(header, 0x20, BlockAlign);
    PutLe16(header, 0x22, BitsPerSample);
    std::memcpy(header.data() + 0x24, "data", 4);
    PutLe32(header, 0x28, static_cast<uint32_t>(dataBytes_));
    return header;
}
