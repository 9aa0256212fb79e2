#include "host/audition/note_pitch.h"

#include <cmath>

namespace {

constexpr double ChipSampleRateHz = 49716;
constexpr int MaxFNumber = 1023;
constexpr int MaxBlock = 7;

} // namespace

double NoteFrequencyHz(int midiNote) { return 440.0 * std::exp2((midiNote - 69) / 12.0); }

double PitchFrequencyHz(const NotePitch& pitch) {
    return pitch.fNumber * ChipSampleRateHz / std::exp2(20 - pitch.block);
}

bool MidiNotePitch(int midiNote, NotePitch& pitch) {
    if (midiNote < LowestMidiNote || midiNote > HighestMidiNote) return false;
    const double hz = NoteFrequencyHz(midiNote);
    for (int block = 0; block <= MaxBlock; ++block) {
        const long fNumber = std::lround(hz * std::exp2(20 - block) / ChipSampleRateHz);
        if (fNumber <= MaxFNumber) {
            pitch = {static_cast<uint16_t>(fNumber), static_cast<uint8_t>(block)};
            return true;
        }
    }
    return false;
}
