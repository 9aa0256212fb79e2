#include "host/capture/capture_source.h"

// IMF, the music format of early-1990s PC games, little-endian, no magic:
//
//   type 0:  records from offset 0 to the end of the file
//   type 1:  00  u16 length of the records in bytes
//            02  records; after them, tags the reader ignores
//   record:  u8 register, u8 value, u16 ticks to wait after the write
//
// Which type a file is has to be guessed: a first word of 0 is a type-0
// file's usual opening (a write of 0 to register 0); a first word that is
// a whole number of records and fits the file is a type-1 length; else the
// file must be whole records of type 0.

namespace {

constexpr uint64_t RecordBytes = 4;
constexpr uint64_t Type1Header = 2;

} // namespace

bool ReadImfCapture(CaptureSource& source, int rateHz, const CaptureWriteVisitor& visit, CaptureSummary& summary,
                    std::string& error) {
    if (rateHz <= 0) {
        error = "an IMF rate of " + std::to_string(rateHz) + " Hz";
        return false;
    }
    // No magic tells an empty file from an IMF of no records: taken as a
    // capture, it would set every row to 0 when imported.
    if (source.Size() == 0) {
        error = "the file is empty";
        return false;
    }
    uint16_t first = 0;
    source.Le16(first);
    uint64_t start = 0;
    uint64_t end = source.Size();
    int type = 0;
    if (first != 0 && first % RecordBytes == 0 && first + Type1Header <= source.Size()) {
        type = 1;
        start = Type1Header;
        end = Type1Header + first;
    } else if (source.Size() % RecordBytes != 0) {
        error = "neither IMF type 0 (the file is not whole 4-byte records) nor type 1 (its length, " +
                std::to_string(first) + " bytes, " +
                (first % RecordBytes != 0 ? "is not whole records)" : "runs past the end of the file)");
        return false;
    }
    source.Seek(start);
    summary.ticksPerSecond = static_cast<uint64_t>(rateHz);
    uint64_t ticks = 0;
    while (source.Position() + RecordBytes <= end) {
        uint8_t reg = 0;
        uint8_t value = 0;
        uint16_t wait = 0;
        if (!source.Byte(reg) || !source.Byte(value) || !source.Le16(wait)) break;
        visit({ticks, reg, value});
        ticks += wait;
    }
    summary.format = "IMF type " + std::to_string(type) + " at " + std::to_string(rateHz) + " Hz";
    summary.lengthTicks = ticks;
    return true;
}
