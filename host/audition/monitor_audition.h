#pragma once

#include <map>

#include "host/audition/audition.h"
#include "host/monitor/audition_control.h"

// The chip monitor's piano, channel list and PLAY mode, played through the
// Audition. A PLAY-mode key plays PlayKeyNote's note with the piano's octave
// shift, so the key rows are the piano's two octaves wherever [-] and [+]
// have moved it. A press whose release will be reported holds its note until
// that release (a repeat of it changes nothing); one whose release will not,
// the plain terminal's, is gated. The channel follows the voice shown in the
// Audition alone; the monitor tells only the user's choice.
class MonitorAudition final : public AuditionControl {
public:
    explicit MonitorAudition(Audition& audition) : audition_(audition) {}

    void NoteOn(int midiNote) override { audition_.NoteOn(midiNote); }
    void NoteOff(int midiNote) override { audition_.NoteOff(midiNote); }
    void SetChannel(int channel) override { audition_.SetChannel(channel); }
    bool PlayKey(const PlayKeyEvent& event) override;

private:
    Audition& audition_;
    // The note each key held down started, which its release ends even
    // after the octave has moved.
    std::map<char32_t, int> held_;
};
