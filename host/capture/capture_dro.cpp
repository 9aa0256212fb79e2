#include <algorithm>
#include <array>
#include <cstring>

#include "host/capture/capture_file.h"
#include "host/capture/capture_writer.h"
#include "host/capture/dro_format.h"
#include "host/chip/chip_registers.h"

// DOSBox Raw OPL 2.0, all fields little-endian:
//
//   00  "DBRAWOPL"
//   08  u16 major version 2, u16 minor version 0
//   0C  u32 length in pairs     10  u32 length in milliseconds
//   14  u8 hardware type (0: OPL2)   15  u8 format (0: interleaved)
//   16  u8 compression (0)           17  u8 short delay code
//   18  u8 long delay code           19  u8 codemap length n
//   1A  n codemap bytes: the register that each code stands for
//   then pairs (code, value): a register write, or with the short delay
//   code a pause of value + 1 ms, with the long one (value + 1) * 256 ms.
//
// The codemap holds every register an OPL2 has; writes to other numbers
// leave a YM3812 as it was and are not captured.

namespace {

constexpr std::size_t HeaderFixedBytes = 0x1A;
constexpr std::size_t HeaderBytes = HeaderFixedBytes + OplRegisters.size();
constexpr uint8_t ShortDelayCode = OplRegisters.size();
constexpr uint8_t LongDelayCode = ShortDelayCode + 1;
constexpr uint8_t HardwareOpl2 = 0;
constexpr int64_t NsPerMs = 1'000'000;
constexpr uint8_t NoCode = 0xFF;
static_assert(OplRegisters.size() < Dro::SecondChip, "DRO codes above 7Fh select a second chip");

class DroCapture : public CaptureWriter {
public:
    bool Create(const std::string& path, std::string& error) {
        codes_.fill(NoCode);
        for (std::size_t code = 0; code < OplRegisters.size(); ++code) {
            codes_[OplRegisters[code]] = static_cast<uint8_t>(code);
        }
        return file_.Create(path, HeaderBytes, error);
    }

    void Write(int64_t atNs, uint8_t reg, uint8_t value) override {
        if (codes_[reg] == NoCode) return;
        DelayTo(atNs);
        Pair(codes_[reg], value);
    }

    void Commit() override { file_.Commit(Header()); }

    void Finish(int64_t endNs) override {
        if (!file_.Open()) return;
        DelayTo(endNs);
        file_.Close(Header());
    }

    std::string Error() const override { return file_.Error(); }

private:
    void Pair(uint8_t code, uint8_t value) {
        const uint8_t pair[2] = {code, value};
        file_.Append(pair, sizeof pair);
        ++pairs_;
    }

    void DelayTo(int64_t atNs) {
        int64_t gap = atNs / NsPerMs - lengthMs_;
        if (gap <= 0) return;
        lengthMs_ += gap;
        while (gap >= Dro::LongDelayUnitMs) {
            const int64_t units = std::min<int64_t>(gap / Dro::LongDelayUnitMs, 256);
            Pair(LongDelayCode, static_cast<uint8_t>(units - 1));
            gap -= units * Dro::LongDelayUnitMs;
        }
        if (gap > 0) Pair(ShortDelayCode, static_cast<uint8_t>(gap - 1));
    }

    std::vector<uint8_t> Header() const {
        std::vector<uint8_t> header(HeaderBytes, 0);
        std::memcpy(header.data(), Dro::Magic, sizeof Dro::Magic);
        PutLe16(header, 0x08, 2);
        PutLe16(header, 0x0A, 0);
        PutLe32(header, 0x0C, static_cast<uint32_t>(pairs_));
        PutLe32(header, 0x10, static_cast<uint32_t>(lengthMs_));
        header[0x14] = HardwareOpl2;
        header[0x17] = ShortDelayCode;
        header[0x18] = LongDelayCode;
        header[0x19] = static_cast<uint8_t>(OplRegisters.size());
        std::memcpy(header.data() + HeaderFixedBytes, OplRegisters.data(), OplRegisters.size());
        return header;
    }

    CaptureFile file_;
    std::array<uint8_t, 256> codes_{};
    uint64_t pairs_ = 0;
    int64_t lengthMs_ = 0;
};

} // namespace

std::unique_ptr<CaptureWriter> CreateDroCapture(const std::string& path, std::string& error) {
    auto capture = std::make_unique<DroCapture>();
    if (!capture->Create(path, error)) return nullptr;
    return capture;
}
