#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/monitor/audition_control.h"

// Plays nothing; keeps every call as a line ("on 60", "off 60",
// "channel 3", "key Z down", "key Z down held" for a press whose release
// will come, "key Z up", " octave -1" after a key when the piano is moved)
// in the order made.
class RecordingAudition : public AuditionControl {
public:
    void NoteOn(int midiNote) override { calls.push_back("on " + std::to_string(midiNote)); }
    void NoteOff(int midiNote) override { calls.push_back("off " + std::to_string(midiNote)); }
    void SetChannel(int channel) override { calls.push_back("channel " + std::to_string(channel)); }
    bool PlayKey(const PlayKeyEvent& event) override {
        std::string call = "key " + std::string(1, static_cast<char>(event.key)) + (event.pressed ? " down" : " up");
        if (event.pressed && event.releaseReported) call += " held";
        if (event.octaveShift != 0) call += " octave " + std::to_string(event.octaveShift);
        calls.push_back(call);
        return true;
    }

    // The calls so far, and none kept after.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
};
