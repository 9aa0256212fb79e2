/*
 * Finds a note's block and F-number by trying the blocks upward from 0.
 */
#include "host/audition/note_pitch.h"

#include <cmath>

#include "host/monitor/chip_decode.h"

namespace {

constexpr int MaxFNumber = 1023;
constexpr int MaxBlock = 7;

} // namespace

double NoteFrequencyHz(int midiNote) { return OplFacts::A4Hz * std::exp2((midiNote - OplFacts::A4Note) / 12.0); }

bool MidiNotePitch(int midiNote, NotePitch& pitch) {
    if (midiNote < LowestMidiNote || midiNote > HighestMidiNote) return false;
    const double hz = NoteFrequencyHz(midiNote);
    for (int block = 0; block <= MaxBlock; ++block) {
        // ChannelFrequencyHz(1, block) is the size of one F-number step. Note 69 would need 1160
        // in block 3, too many for ten bits, and gets 580 in block 4.
        const long fNumber = std::lround(hz / ChannelFrequencyHz(1, block));
        if (fNumber <= MaxFNumber) {
            pitch = {static_cast<uint16_t>(fNumber), static_cast<uint8_t>(block)};
            return true;
        }
    }
    return false;
}
