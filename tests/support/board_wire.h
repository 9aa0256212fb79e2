#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/chip/board_framing.h"

// What a board's far end makes of the bytes or port cycles it gets: the
// register writes the chip sees, and the resets. Written from the boards'
// wire protocols, independently of the encoders they check.

struct DecodedWire {
    std::vector<BoardWrite> writes;
    int resets = 0;
    // RetroWave: every SPI payload, in order.
    std::vector<std::vector<uint8_t>> payloads;
    // Empty when every byte made sense.
    std::string fault;
};

DecodedWire DecodeRetroWave(const std::vector<uint8_t>& wire);
DecodedWire DecodeOpl2Board(const std::vector<uint8_t>& wire);
DecodedWire DecodeOpl3Duo(const std::vector<uint8_t>& wire);

// One call a parallel port took, with when it came.
struct PortCall {
    int64_t ns;
    bool control; // else data
    uint8_t value;
};

struct DecodedParallel {
    DecodedWire wire;
    // From the end of a strobe to the next change of the data lines.
    int64_t shortestAfterAddressNs = INT64_MAX;
    int64_t shortestAfterDataNs = INT64_MAX;
};

DecodedParallel DecodeParallel(const std::vector<PortCall>& calls);

// The register writes of a port log ("388 20" / "389 01" lines), bank 0.
std::vector<BoardWrite> PortLogWrites(const std::string& path);

// "020<-01 105<-00 ...", for comparisons that show where they differ.
std::string Describe(const std::vector<BoardWrite>& writes);
