#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Reads the register writes of an OPL capture back, in time order:
//
//   format  recognised by          time unit            what is kept
//   DRO     "DBRAWOPL", 1.0/2.0    1 ms                 the first OPL2 (bank 0)
//   VGM     "Vgm "                 1/44,100 s sample    YM3812, YM3526, Y8950,
//                                                       YMF262 port 0
//   IMF     .imf or .wlf name      1/rate s tick        every write
//
// Writes for a second chip or a second register bank, and other chips'
// commands, are skipped with a note. A file that ends inside a header or a
// command, whose lengths run past its end, or that holds a command the
// format does not define, is an error. The file is read through a bounded
// buffer whatever its size; only regular files are opened, so a FIFO or a
// device can neither hang nor feed it without end.

struct CaptureWrite {
    uint64_t tick; // since the capture began, in the summary's ticks
    uint8_t reg;
    uint8_t value;
};

struct CaptureSummary {
    std::string format;          // "DRO 2.0", "VGM 1.51", "IMF type 1 at 560 Hz"
    uint64_t ticksPerSecond = 1; // set before the first write is visited
    uint64_t lengthTicks = 0;    // the time of the last write or wait's end
    std::vector<std::string> notes;
};

using CaptureWriteVisitor = std::function<void(const CaptureWrite&)>;

// The rates IMF music was played at; 0 asks for the name's convention
// (.wlf 700 Hz, .imf 560 Hz).
inline constexpr int ImfRatesHz[] = {280, 560, 700};

// Calls visit for every write of the capture at path. False with a message
// naming the file and what is wrong with it.
bool ReadCapture(const std::string& path, int imfRateHz, const CaptureWriteVisitor& visit, CaptureSummary& summary,
                 std::string& error);

// The same over bytes in memory; name gives the extension for IMF.
bool ReadCaptureBytes(std::string_view name, const uint8_t* bytes, std::size_t size, int imfRateHz,
                      const CaptureWriteVisitor& visit, CaptureSummary& summary, std::string& error);
