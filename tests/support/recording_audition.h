#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/monitor/audition_control.h"

// Plays nothing; keeps every call as a line ("on 60", "off 60",
// "channel 3", "key Z down", "key Z up") in the order made.
class RecordingAudition : public AuditionControl {
public:
    void NoteOn(int midiNote) override { calls.push_back("on " + std::to_string(midiNote)); }
    void NoteOff(int midiNote) override { calls.push_back("off " + std::to_string(midiNote)); }
    void SetChannel(int channel) override { calls.push_back("channel " + std::to_string(channel)); }
    bool PlayKey(char32_t key, bool pressed) override {
        calls.push_back("key " + std::string(1, static_cast<char>(key)) + (pressed ? " down" : " up"));
        return true;
    }

    // The calls so far, and none kept after.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
};
