/*
 * Turns the bytes or port calls sent to a board back into register writes, so that they can be
 * compared with the writes that were meant. Each decoder walks its input once, keeps the address
 * latch and line states it needs in locals, and appends to a result. A fault does not throw: it is
 * a text in the result, a later one replaces an earlier one, and decoding mostly goes on.
 * PortLogWrites gives the same kind of list from a log, and Describe makes such lists readable.
 */
#include "tests/support/board_wire.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// MCP23S17 GPIOA lines as the RetroWave wires them to the chip.
constexpr uint8_t Ic = 0x01, A0 = 0x02, A1 = 0x04, Wr = 0x08, Cs = 0x10;

// Takes an unsigned so that a byte prints as a number, not as a character; 5 gives "05".
std::string Hex(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// The bytes between 00 and 02, seven bits from each, most significant first.
std::vector<uint8_t> Unpack(const std::vector<uint8_t>& groups) {
    // Bits gather at the low end of an accumulator, and a byte leaves from its top once eight are
    // there. Groups 43 09 81 give 42 after the second group and 12 after the third; the five bits
    // left over are padding and are dropped.
    std::vector<uint8_t> payload;
    unsigned bits = 0;
    int count = 0;
    for (uint8_t group : groups) {
        bits = (bits << 7) | (group >> 1);
        count += 7;
        if (count >= 8) {
            count -= 8;
            payload.push_back(static_cast<uint8_t>(bits >> count));
            bits &= (1u << count) - 1;
        }
    }
    return payload;
}

// The latch and the last GPIOA value belong to the caller, since an address and its data may come
// in different payloads.
void Expander(const std::vector<uint8_t>& payload, uint16_t& latch, uint8_t& gpioa, DecodedWire& decoded) {
    if (payload.size() < 2) {
        decoded.fault = "a payload of " + std::to_string(payload.size()) + " bytes";
        return;
    }
    decoded.payloads.push_back(payload);
    // Other payloads are kept in the list above but drive no chip lines.
    if (payload[0] != 0x42 || payload[1] != 0x12) return;
    if (payload.size() % 2 != 0) decoded.fault = "GPIOA without GPIOB";
    for (std::size_t i = 2; i + 1 < payload.size(); i += 2) {
        const uint8_t a = payload[i], b = payload[i + 1];
        // Only the fall of Ic counts, so a reset held low over several pairs is one reset.
        if (!(a & Ic) && (gpioa & Ic)) ++decoded.resets;
        gpioa = a;
        // The chip takes a pair only with Ic high and both Cs and Wr low. Then a = 05, b = 20
        // latches 120, and a = 07, b = 01 writes 01 there.
        if (!(a & Ic) || (a & Cs) || (a & Wr)) continue;
        if (a & A0) {
            decoded.writes.push_back({latch, b});
        } else {
            latch = static_cast<uint16_t>(((a & A1) ? 0x100 : 0) | b);
        }
    }
}

} // namespace

DecodedWire DecodeRetroWave(const std::vector<uint8_t>& wire) {
    DecodedWire decoded;
    uint16_t latch = 0;
    // All lines start high, so a first pair with Ic low already counts as a reset.
    uint8_t gpioa = 0xFF;
    bool open = false;
    std::vector<uint8_t> groups;
    for (uint8_t byte : wire) {
        if (byte == 0x00) {
            // A repeated 00 with nothing after it is accepted.
            if (open && !groups.empty()) decoded.fault = "a transaction cut short";
            open = true;
            groups.clear();
        } else if (byte == 0x02) {
            if (!open) decoded.fault = "an end without a start";
            Expander(Unpack(groups), latch, gpioa, decoded);
            open = false;
        } else if (!open || !(byte & 1)) {
            // Packed bytes carry bit 0 set, which keeps them distinct from the 00 and 02 markers.
            decoded.fault = "byte " + Hex(byte) + " outside a transaction or without its bit 0";
        } else {
            groups.push_back(byte);
        }
    }
    if (open) decoded.fault = "a transaction left open";
    return decoded;
}

DecodedWire DecodeOpl2Board(const std::vector<uint8_t>& wire) {
    DecodedWire decoded;
    if (wire.size() % 2 != 0) decoded.fault = "an odd number of bytes";
    for (std::size_t i = 0; i + 1 < wire.size(); i += 2) {
        // This pair is the reset, so a write of A5 to register FF cannot be told from it.
        if (wire[i] == 0xFF && wire[i + 1] == 0xA5) {
            ++decoded.resets;
        } else {
            decoded.writes.push_back({wire[i], wire[i + 1]});
        }
    }
    return decoded;
}

DecodedWire DecodeOpl3Duo(const std::vector<uint8_t>& wire) {
    DecodedWire decoded;
    if (wire.size() % 3 != 0) decoded.fault = "not a whole number of writes";
    for (std::size_t i = 0; i + 2 < wire.size(); i += 3) {
        const uint8_t first = wire[i], second = wire[i + 1], third = wire[i + 2];
        // Only the first byte of a write has its top bit set. Once that fails, the later
        // boundaries are unknown, so decoding stops.
        if ((first & 0xF8) != 0x80 || (second & 0x80) || (third & 0x80)) {
            decoded.fault = "out of step at byte " + std::to_string(i);
            break;
        }
        // Nine address bits and eight value bits are spread over 3 + 7 + 7 bits: 84 0B 01 is
        // address 105, value 81.
        decoded.writes.push_back({static_cast<uint16_t>(((first & 0x07) << 6) | (second >> 1)),
                                  static_cast<uint8_t>(((second & 1) << 7) | third)});
    }
    return decoded;
}

DecodedParallel DecodeParallel(const std::vector<PortCall>& calls) {
    constexpr uint8_t AddressCycle = 0x01, Strobe = 0x04, Bank0 = 0x08;
    DecodedParallel decoded;
    uint8_t data = 0;
    uint8_t control = Strobe;
    uint16_t latch = 0;
    bool strobing = false;
    bool lastWasAddress = false;
    // Negative until a strobe has ended, so data set up before the first one is not measured.
    int64_t strobeEndNs = -1;
    for (const PortCall& call : calls) {
        if (!call.control) {
            if (strobing) decoded.wire.fault = "the data lines changed during a strobe";
            if (strobeEndNs >= 0) {
                int64_t& shortest = lastWasAddress ? decoded.shortestAfterAddressNs : decoded.shortestAfterDataNs;
                shortest = std::min(shortest, call.ns - strobeEndNs);
            }
            data = call.value;
            continue;
        }
        const bool falling = (control & Strobe) && !(call.value & Strobe);
        const bool rising = !(control & Strobe) && (call.value & Strobe);
        // Compared before control is updated; a call that moves these lines while it ends the
        // strobe is a fault too.
        if (strobing && ((call.value ^ control) & (AddressCycle | Bank0))) {
            decoded.wire.fault = "A0 or A1 changed during a strobe";
        }
        control = call.value;
        if (falling) {
            // The cycle is taken when the strobe falls, so data and the address lines must be set
            // by then. Data 05 with control 01 latches 105, with control 09 it latches 005.
            strobing = true;
            lastWasAddress = control & AddressCycle;
            if (lastWasAddress) {
                latch = static_cast<uint16_t>(((control & Bank0) ? 0 : 0x100) | data);
            } else {
                decoded.wire.writes.push_back({latch, data});
            }
        } else if (rising) {
            strobing = false;
            strobeEndNs = call.ns;
        }
    }
    return decoded;
}

std::vector<BoardWrite> PortLogWrites(const std::string& path) {
    std::vector<BoardWrite> writes;
    std::ifstream log(path);
    std::string line;
    unsigned latched = 0;
    while (std::getline(log, line)) {
        unsigned port = 0, value = 0;
        // Both fields are hexadecimal; lines without two numbers are skipped, and a file that does
        // not open gives an empty list.
        if (std::sscanf(line.c_str(), "%x %x", &port, &value) != 2) continue;
        if (port == 0x388) latched = value;
        if (port == 0x389) writes.push_back({static_cast<uint16_t>(latched), static_cast<uint8_t>(value)});
    }
    return writes;
}

std::string Describe(const std::vector<BoardWrite>& writes) {
    std::ostringstream text;
    for (const BoardWrite& write : writes) {
        text << (write.address >> 8) << Hex(write.address & 0xFF) << "<-" << Hex(write.value) << " ";
    }
    return text.str();
}
