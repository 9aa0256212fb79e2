#include <algorithm>
#include <cstring>

#include "host/capture/capture_file.h"
#include "host/capture/capture_writer.h"
#include "host/capture/vgm_format.h"

// VGM 1.51, all fields little-endian, offsets relative to their own field:
//
//   00  "Vgm "          04  u32 end of file - 04h
//   08  u32 version 151h                  18  u32 total samples
//   34  u32 data start - 34h              50  u32 YM3812 clock
//   80  commands:  5A aa dd  write dd to YM3812 register aa
//                  61 nn nn  wait nnnn samples at 44,100 Hz
//                  66        end of data
//
// Players skip waits under 40 samples, so shorter gaps are carried into
// the next wait: no write lands more than 39 samples (0.9 ms) early.

namespace {

constexpr std::size_t HeaderBytes = 0x80;
constexpr uint32_t Version151 = 0x151;
constexpr uint32_t Ym3812ClockHz = 3'579'545;
constexpr int64_t MinWaitSamples = 40;
constexpr int64_t MaxWaitSamples = 0xFFFF;

class VgmCapture : public CaptureWriter {
public:
    bool Create(const std::string& path, std::string& error) { return file_.Create(path, HeaderBytes, error); }

    void Write(int64_t atNs, uint8_t reg, uint8_t value) override {
        WaitTo(atNs);
        const uint8_t command[3] = {Vgm::Ym3812Write, reg, value};
        file_.Append(command, sizeof command);
    }

    void Commit() override { file_.Commit(Header(), Closing()); }

    void Finish(int64_t endNs) override {
        if (!file_.Open()) return;
        WaitTo(endNs);
        file_.Close(Header(), Closing());
    }

    std::string Error() const override { return file_.Error(); }

private:
    static int64_t SampleAt(int64_t atNs) { return atNs * Vgm::SampleRateHz / 1'000'000'000; }

    void WaitTo(int64_t atNs) {
        int64_t wait = SampleAt(atNs) - samples_;
        if (wait < MinWaitSamples) return;
        samples_ += wait;
        while (wait > 0) {
            int64_t chunk = std::min(wait, MaxWaitSamples);
            if (wait - chunk > 0 && wait - chunk < MinWaitSamples) chunk = wait - MinWaitSamples;
            const uint8_t command[3] = {Vgm::Wait, static_cast<uint8_t>(chunk), static_cast<uint8_t>(chunk >> 8)};
            file_.Append(command, sizeof command);
            wait -= chunk;
        }
    }

    static std::vector<uint8_t> Closing() { return {Vgm::End}; }

    std::vector<uint8_t> Header() const {
        std::vector<uint8_t> header(HeaderBytes, 0);
        std::memcpy(header.data(), Vgm::Magic, sizeof Vgm::Magic);
        PutLe32(header, 0x04, static_cast<uint32_t>(file_.Size() + Closing().size() - 0x04));
        PutLe32(header, 0x08, Version151);
        PutLe32(header, 0x18, static_cast<uint32_t>(samples_));
        PutLe32(header, Vgm::DataOffsetField, HeaderBytes - Vgm::DataOffsetField);
        PutLe32(header, 0x50, Ym3812ClockHz);
        return header;
    }

    CaptureFile file_;
    int64_t samples_ = 0;
};

} // namespace

std::unique_ptr<CaptureWriter> CreateVgmCapture(const std::string& path, std::string& error) {
    auto capture = std::make_unique<VgmCapture>();
    if (!capture->Create(path, error)) return nullptr;
    return capture;
}
