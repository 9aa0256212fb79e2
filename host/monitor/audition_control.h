#pragma once

// What the chip monitor's piano, channel list and PLAY mode ask of whoever
// plays notes on the chip. The monitor calls every method on the program's
// thread, from a front end's Pump (a click on the panel, a key in PLAY
// mode); the implementer owes quick calls that never wait for the chip,
// and the sound of each note from the next audio period on.
class AuditionControl {
public:
    // A key the front end took in PLAY mode before the emulated PC could see it.
    struct PlayKeyEvent {
        char32_t key = 0;             // the character it types, letters in upper case ('Z', 'S', '2' ...)
        bool pressed = true;          // false: its release
        bool releaseReported = false; // a press whose release the front end will report
        int octaveShift = 0;          // octaves the piano has been moved from its first C4
    };

    virtual ~AuditionControl() = default;

    // A press on a piano key, and its release; midiNote 60 is middle C
    // (C4, 261.63 Hz at A4 = 440 Hz). A release may come for a note the
    // implementer has already ended (a newer note took the channel).
    virtual void NoteOn(int midiNote) = 0;
    virtual void NoteOff(int midiNote) = 0;

    // The channel (0-8) the user chose in the channel list: notes play
    // there from now on. Until a choice the implementer follows the voice
    // the screen shows by itself, as it must where no monitor is in sight.
    virtual void SetChannel(int channel) = 0;

    // PLAY mode's keys. The window reports every release; a terminal only
    // while kitty's release reports are on. A press whose release will not
    // be reported is the implementer's to end (the next note, or a gate
    // time). True when the key played or ended a note.
    virtual bool PlayKey(const PlayKeyEvent& event) = 0;
};
