#pragma once

// What the chip monitor's piano, channel list and PLAY mode ask of whoever
// plays notes on the chip. The monitor calls every method on the program's
// thread, from a front end's Pump (a click on the panel, a key in PLAY
// mode) or from its own Render (the audition channel following the voice
// shown); the implementer owes quick calls that never wait for the chip,
// and the sound of each note from the next audio period on.
class AuditionControl {
public:
    virtual ~AuditionControl() = default;

    // A press on a piano key, and its release; midiNote 60 is middle C
    // (C4, 261.63 Hz at A4 = 440 Hz). A release may come for a note the
    // implementer has already ended (a newer note took the channel).
    virtual void NoteOn(int midiNote) = 0;
    virtual void NoteOff(int midiNote) = 0;

    // The channel (0-8) notes play on from now on: the user's choice in
    // the channel list, or until there is one, the channel of the voice
    // the screen shows. Called whenever it changes, once before any note.
    virtual void SetChannel(int channel) = 0;

    // PLAY mode: a key the front end took before the emulated PC could see
    // it. key is the character the key types, letters in upper case
    // ('Z', 'S', '2' ...); pressed false is its release. Terminals that
    // report no releases deliver presses only: the implementer ends those
    // notes itself (the next note, or a gate time). True when the key
    // played or ended a note.
    virtual bool PlayKey(char32_t key, bool pressed) = 0;
};
