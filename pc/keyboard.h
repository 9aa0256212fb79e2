#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "pc/host_interface.h"

// The keyboard BIOS (int 16h) and its type-ahead buffer.
//
// A BIOS key is 16 bits:
//   xxxxxxxx-------- scan code (set 1, as the BIOS reports it)
//   --------xxxxxxxx character code; 00h for keys without one (F1..F12,
//                    cursor block, Alt+letter), E0h for the enhanced
//                    keyboard's duplicate cursor and editing keys
//   0000h            Ctrl+Break, which the BIOS puts into the buffer
//
// Functions modelled (AH):
//   00h  wait for a key and take it; an E0h character reads as 00h
//   01h  is a key waiting (ZF clear) and which; an E0h character reads as 00h
//   10h  enhanced: wait and take, E0h kept
//   11h  enhanced: is a key waiting, E0h kept
// Bit 4 of 0040h:0096h tells that an enhanced (101/102-key) keyboard is there.
//
// The buffer in the BIOS data area holds 15 keys; a key typed into a full
// buffer is lost (the BIOS beeps).

class KeyboardBuffer {
public:
    static constexpr std::size_t Capacity = 15;
    static constexpr uint8_t EnhancedKeyboardFlag = 0x10; // 0040h:0096h bit 4
    static constexpr uint16_t CtrlBreakKey = 0x0000;
    // How long one wait for a key lets the host block before looking again.
    static constexpr int WaitMs = 50;

    explicit KeyboardBuffer(Host& host);

    // Host side: a key typed. Returns false when the buffer was full.
    bool Push(uint16_t key);
    void SetEnhanced(bool enhanced) { enhanced_ = enhanced; }
    std::size_t Count() const { return count_; }

    // 0040h:0096h.
    uint8_t KeyboardFlags3() const { return enhanced_ ? EnhancedKeyboardFlag : 0; }

    uint16_t Function00TakeKey();
    std::optional<uint16_t> Function01KeyWaiting();
    uint16_t Function10TakeKey();
    std::optional<uint16_t> Function11KeyWaiting();

private:
    std::optional<uint16_t> Peek();
    uint16_t Take();

    Host& host_;
    uint16_t keys_[Capacity] = {};
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool enhanced_ = true;
};

// Host keys named by what a PC keyboard has, so that every front end turns
// its own events into the same BIOS keys.
enum class PcKey : uint8_t {
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Up,
    Down,
    Left,
    Right,
    Home,
    End,
    PageUp,
    PageDown,
    Insert,
    Delete,
};

// Character codes of the keys that make a control code rather than a glyph.
constexpr uint8_t BackspaceCharacter = 0x08;
constexpr uint8_t EscapeCharacter = 0x1B;
constexpr uint8_t CtrlBackspaceCharacter = 0x7F; // DEL, what terminals send for Backspace

// BIOS key for a character typed (ASCII 0..127, control codes included):
// the character with the scan code of the key that makes it on a US layout.
uint16_t BiosKeyForCharacter(uint8_t character);
// BIOS key for Alt with a letter or digit; nullopt for other characters.
std::optional<uint16_t> BiosKeyForAlt(uint8_t character);
// BIOS key for a key without a character; the cursor block keys come from
// the enhanced keyboard's separate block (character E0h).
uint16_t BiosKeyFor(PcKey key);
