#pragma once

#include <cstdint>
#include <string_view>

// The computer keyboard as a piano, two tracker rows of it:
//
//    2 3   5 6 7          S D   G H J
//   Q W E R T Y U        Z X C V B N M
//   upper octave          lower octave
//
// Z is C, S C#, X D ... M B; Q is the C an octave above Z, 2 its C#, ...
// U its B. Letters count in either case, so Shift or Caps Lock changes
// nothing.
constexpr int PlayLowerC = 60; // Z with no octave shift: middle C, C4

// The note of a key with the octave shift (in octaves, either way), or -1
// for a key that plays none or a note past MIDI's 0-127.
int PlayKeyNote(char32_t key, int octaveShift);

// The kitty keyboard protocol's key reports, for a terminal that offers
// them; asked for with KittyReportReleases they tell presses from releases:
//
//   CSI code [: shifted [: base]] [; modifiers [: event] [; text]] u
//     code       the key's Unicode code point, unshifted ('z' = 122,
//                Esc 27, Enter 13); the keypad and function keys have
//                private-use codes
//     modifiers  1 + shift 1, alt 2, ctrl 4, super 8, hyper 16, meta 32,
//                caps lock 64, num lock 128 (1 when left out)
//     event      1 press, 2 repeat, 3 release (1 when left out)
//   CSI n [; modifiers [: event]] ~        Ins, Del, PgUp, PgDn, F5-F12 as ever
//   CSI [1 ; modifiers [: event]] A-D H F P-S
//                                          cursor keys, Home, End, F1-F4
//   CSI ? flags u   the answer to KittyQueryFlags: the protocol is there
//
// The keys that keep their old sequences get the event too, so a release
// of a cursor key is no second press.
//
constexpr std::string_view KittyReportReleases = "\x1b[>10u";
// Undoes KittyReportReleases: the terminal's keys as before.
constexpr std::string_view KittyRestoreKeys = "\x1b[<u";
constexpr std::string_view KittyQueryFlags = "\x1b[?u";

struct KittyKey {
    enum class Kind : uint8_t { Press, Repeat, Release, FlagsReply };
    Kind kind = Kind::Press;
    char final = 'u';  // the sequence's last byte: which of the forms above
    char32_t code = 0; // u: the key's code point; ~: its number; A-S: 1
    int modifiers = 0; // the modifier bits (value - 1)
    int flags = 0;     // FlagsReply: the flags in force
};

// One whole sequence, ESC included. False for anything that is not a
// well-formed kitty key report or flags answer.
bool DecodeKittyKey(std::string_view sequence, KittyKey& key);
