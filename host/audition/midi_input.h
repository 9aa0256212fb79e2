#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "host/chip/spsc_queue.h"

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

// Notes from a thread that must not wait (a MIDI callback, which for JACK
// runs in the server's real-time cycle) to the Audition, whose lock a note
// may have to wait for: the MIDI thread pushes into a lock-free queue and
// wakes the note thread this object runs, which plays what it finds.
class MidiNoteHandOff {
public:
    // Far more than a player can press between two wake-ups of the note thread.
    static constexpr std::size_t QueueCapacity = 256;

    explicit MidiNoteHandOff(Audition& audition);
    ~MidiNoteHandOff();

    // The MIDI thread: no lock, no allocation. A flood that finds the queue
    // full cannot leave a note hanging for want of its lost note off: the
    // note thread then lets every note go and plays the latest pushed, if
    // it is a note on.
    void Push(const MidiNote& note);

private:
    void PlayNotes();

    Audition& audition_;
    SpscQueue<MidiNote, QueueCapacity> notes_;
    std::atomic<uint32_t> arrivals_{0};
    // The last note pushed (bit 8 set for a note on), and whether any was
    // lost since the note thread last looked.
    std::atomic<uint32_t> latest_{0};
    std::atomic<bool> overflowed_{false};
    std::atomic<bool> stop_{false};
    std::thread player_;
};

// A virtual MIDI input port named "reggrid" that any keyboard or sequencer
// can be connected to; its notes play on the audition channel.
// RtMidi calls back on a thread of its own, which hands the notes off.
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
