// The capture readers over arbitrary bytes, read as a DRO or VGM (by their
// magic) and as IMF of both conventions: they must neither crash nor read
// out of bounds, and what they give back must be in time order within the
// length they report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/capture/capture_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const char* name : {"capture.dro", "capture.imf", "capture.wlf"}) {
        CaptureSummary summary;
        std::string error;
        uint64_t last = 0;
        bool ordered = true;
        const bool read = ReadCaptureBytes(
            name, data, size, 0,
            [&](const CaptureWrite& write) {
                ordered = ordered && write.tick >= last;
                last = write.tick;
            },
            summary, error);
        if (!ordered) std::abort();
        if (read && (summary.format.empty() || summary.lengthTicks < last || summary.ticksPerSecond == 0)) std::abort();
        if (!read && error.empty()) std::abort();
    }
    return 0;
}
