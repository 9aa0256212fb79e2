#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class Audition;

// MIDI channel voice messages, as far as test notes need them:
//
//   9n kk vv   note on, key kk (0-127), velocity vv; velocity 0 is a note off
//   8n kk vv   note off
//   (n: MIDI channel 0-15, every one plays; other messages are ignored)
struct MidiNote {
    bool on = false;
    int note = 0;
};

// False for a message that is no note on or off.
bool DecodeMidiNote(const uint8_t* bytes, std::size_t count, MidiNote& note);

// A virtual MIDI input port named "reggrid" that any keyboard or sequencer
// can be connected to; its notes play on the audition channel.
//
// Threads: RtMidi calls back on a thread of its own (for JACK, the server's
// real-time process thread), which only pushes the note into a lock-free
// queue and wakes the note thread; the note thread hands it to the
// Audition, whose lock it may have to wait for.
class MidiInput {
public:
    static constexpr const char* PortName = "reggrid";
    // Where the ALSA sequencer lives when the kernel has one.
    static constexpr const char* AlsaSequencerDevice = "/dev/snd/seq";

    virtual ~MidiInput() = default;

    // system is "alsa" or "jack". Null with a message for the user when the
    // port cannot be opened (no sequencer, no JACK server).
    static std::unique_ptr<MidiInput> Open(const std::string& system, Audition& audition, std::string& why);
};

// The --midi option: "alsa", "jack", "none", or empty for alsa where the
// ALSA sequencer is and none elsewhere. Null when no port is open, with
// note saying why for the end of the run (empty for "none").
std::unique_ptr<MidiInput> StartMidiInput(const std::string& option, Audition& audition, std::string& note);
