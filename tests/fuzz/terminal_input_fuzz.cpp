// The terminal input decoder over arbitrary bytes: it must neither crash nor
// hang, must decode the same however the bytes are split into reads, must
// give only pointer positions and buttons that exist, must never turn mouse
// reports into keys, must never turn a kitty key release into a key, and
// must be ready for the next report after garbage.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/terminal/terminal_input.h"

namespace {

using Kind = TerminalEvent::Kind;

std::vector<TerminalEvent> Decode(const uint8_t* data, size_t size, size_t chunk) {
    TerminalInputDecoder decoder;
    std::vector<TerminalEvent> events;
    for (size_t at = 0; at < size; at += chunk) {
        decoder.Feed(data + at, std::min(chunk, size - at), events);
    }
    decoder.Expire(events);
    if (decoder.Pending()) std::abort();
    return events;
}

// Mouse reports in both encodings, their numbers taken from the data.
std::string Reports(const uint8_t* data, size_t size) {
    std::string reports;
    for (size_t at = 0; at + 3 < size; at += 4) {
        const int cb = data[at];
        const int column = 1 + data[at + 1];
        const int row = 1 + data[at + 2];
        if (data[at + 3] & 1) {
            reports += "\x1b[<" + std::to_string(cb) + ";" + std::to_string(column) + ";" + std::to_string(row) +
                       ((data[at + 3] & 2) ? "m" : "M");
        } else if (column <= 223 && row <= 223) {
            reports += "\x1b[M";
            reports += static_cast<char>(32 + (cb & 0xDF));
            reports += static_cast<char>(32 + column);
            reports += static_cast<char>(32 + row);
        }
    }
    return reports;
}

// kitty key releases, their codes, modifiers and forms taken from the data.
std::string KittyReleases(const uint8_t* data, size_t size) {
    static constexpr char Finals[] = "u~ABCDHFPQRS";
    std::string releases;
    for (size_t at = 0; at + 2 < size; at += 3) {
        const int code = data[at] | (data[at + 1] & 0x7F) << 8;
        const char final = Finals[data[at + 2] % (sizeof Finals - 1)];
        releases += "\x1b[" + std::to_string(code) + ";" + std::to_string(1 + (data[at + 1] >> 7) * data[at + 2]) +
                    ":3" + final;
    }
    return releases;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<TerminalEvent> whole = Decode(data, size, size == 0 ? 1 : size);
    const size_t chunk = size == 0 ? 1 : 1 + data[0] % 7;
    if (Decode(data, size, chunk) != whole) std::abort();
    for (const TerminalEvent& event : whole) {
        if (event.kind == Kind::Move && (event.column < 1 || event.row < 1)) std::abort();
        if (event.kind == Kind::Button && (event.button < 0 || event.button > 2)) std::abort();
    }

    const std::string reports = Reports(data, size);
    for (const TerminalEvent& event : Decode(reinterpret_cast<const uint8_t*>(reports.data()), reports.size(), chunk)) {
        if (event.kind == Kind::Key) std::abort();
    }
    const std::string releases = KittyReleases(data, size);
    for (const TerminalEvent& event :
         Decode(reinterpret_cast<const uint8_t*>(releases.data()), releases.size(), chunk)) {
        if (event.kind != Kind::KeyRelease) std::abort();
    }

    TerminalInputDecoder decoder;
    std::vector<TerminalEvent> events;
    decoder.Feed(data, size, events);
    decoder.Expire(events);
    events.clear();
    const std::string press = "\x1b[<0;7;6M";
    decoder.Feed(reinterpret_cast<const uint8_t*>(press.data()), press.size(), events);
    if (events.size() != 2 || events[0].kind != Kind::Move || events[0].column != 7 || events[1].kind != Kind::Button ||
        !events[1].down) {
        std::abort();
    }
    return 0;
}
