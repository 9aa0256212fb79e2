#include "host/instrument/key_on_events.h"

#include <utility>

#include "host/monitor/chip_decode.h"

namespace {

constexpr uint8_t KeyOnBase = 0xB0;
constexpr uint8_t FNumberLowBase = 0xA0;
constexpr uint8_t Rhythm = 0xBD;
constexpr uint8_t KeyOn = 0x20;
constexpr uint8_t RhythmOn = 0x20;
constexpr int Channels = 9;

struct Drum {
    uint8_t bit;
    int channel;
    const char* name;
};
constexpr Drum Drums[] = {
    {0x10, 6, "bass drum"}, {0x08, 7, "snare"}, {0x04, 8, "tom-tom"}, {0x02, 8, "cymbal"}, {0x01, 7, "hi-hat"},
};

} // namespace

void KeyOnTracker::Write(const CaptureWrite& write) {
    const uint8_t before = registers_[write.reg];
    registers_[write.reg] = write.value;
    const auto pitchOf = [this](int channel, KeyOnEvent event) {
        const uint8_t high = registers_[KeyOnBase + channel];
        event.fNumber = static_cast<uint16_t>(registers_[FNumberLowBase + channel] | (high & 0x03) << 8);
        event.block = (high >> 2) & 0x07;
        return event;
    };
    if (write.reg >= KeyOnBase && write.reg < KeyOnBase + Channels && !(before & KeyOn) && (write.value & KeyOn)) {
        const int channel = write.reg - KeyOnBase;
        found_(pitchOf(channel, {write.tick, channel, {}, 0, 0}));
    }
    if (write.reg == Rhythm && (write.value & RhythmOn)) {
        const uint8_t rising = static_cast<uint8_t>(write.value & ~(before & RhythmOn ? before : 0));
        for (const Drum& drum : Drums) {
            if (rising & drum.bit) found_(pitchOf(drum.channel, {write.tick, drum.channel, drum.name, 0, 0}));
        }
    }
}

std::string NoteName(double hz) {
    std::string name = PitchOf(hz).name;
    return name.empty() ? "-" : name;
}
