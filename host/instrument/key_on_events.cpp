#include "host/instrument/key_on_events.h"

#include <cmath>
#include <utility>

namespace {

constexpr uint8_t KeyOnBase = 0xB0;
constexpr uint8_t FNumberLowBase = 0xA0;
constexpr uint8_t Rhythm = 0xBD;
constexpr uint8_t KeyOn = 0x20;
constexpr uint8_t RhythmMode = 0x20;
constexpr int Channels = 9;
constexpr double ChipSampleRateHz = 49'716.0;
constexpr int FNumberBits = 20;
constexpr double A4Hz = 440.0;
constexpr int A4Midi = 69;

struct Drum {
    uint8_t bit;
    int channel;
    const char* name;
};
constexpr Drum Drums[] = {
    {0x10, 6, "bass drum"}, {0x08, 7, "snare"}, {0x04, 8, "tom-tom"}, {0x02, 8, "cymbal"}, {0x01, 7, "hi-hat"},
};

constexpr const char* NoteNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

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
    if (write.reg == Rhythm && (write.value & RhythmMode)) {
        const uint8_t rising = static_cast<uint8_t>(write.value & ~(before & RhythmMode ? before : 0));
        for (const Drum& drum : Drums) {
            if (rising & drum.bit) found_(pitchOf(drum.channel, {write.tick, drum.channel, drum.name, 0, 0}));
        }
    }
}

double PitchHz(uint16_t fNumber, int block) {
    return fNumber * ChipSampleRateHz / std::ldexp(1.0, FNumberBits - block);
}

std::string NoteName(double hz) {
    if (hz <= 0) return "-";
    const long midi = std::lround(A4Midi + 12 * std::log2(hz / A4Hz));
    const long index = ((midi % 12) + 12) % 12;
    // Octaves below MIDI note 0 count down from -1 too: floor, not truncation.
    const long octave = (midi - index) / 12 - 1;
    return NoteNames[index] + std::to_string(octave);
}
