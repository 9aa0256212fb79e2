#include "pc/keyboard.h"

#include <array>

namespace {

constexpr uint8_t EnhancedPrefix = 0xE0;

uint16_t Key(uint8_t scan, uint8_t character) { return static_cast<uint16_t>(scan << 8 | character); }

// Scan codes of the US layout's keys for ASCII 20h..7Eh.
constexpr std::array<uint8_t, 95> PrintableScanCodes = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, // space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35, // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // 0..7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35, // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // @ A..G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // H..O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // P..W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C, // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, // ` a..g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18, // h..o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, // p..w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,       // x y z { | } ~
};

// Alt+letter and Alt+digit have no character: their scan codes alone, the
// digits' from 78h up (Alt+1 = 78h .. Alt+0 = 81h).
constexpr uint8_t AltDigitScanBase = 0x78;

struct NamedKey {
    uint8_t scan;
    uint8_t character;
};

constexpr std::array<NamedKey, 22> NamedKeys = {{
    {0x3B, 0},              // F1
    {0x3C, 0},              // F2
    {0x3D, 0},              // F3
    {0x3E, 0},              // F4
    {0x3F, 0},              // F5
    {0x40, 0},              // F6
    {0x41, 0},              // F7
    {0x42, 0},              // F8
    {0x43, 0},              // F9
    {0x44, 0},              // F10
    {0x85, 0},              // F11
    {0x86, 0},              // F12
    {0x48, EnhancedPrefix}, // Up
    {0x50, EnhancedPrefix}, // Down
    {0x4B, EnhancedPrefix}, // Left
    {0x4D, EnhancedPrefix}, // Right
    {0x47, EnhancedPrefix}, // Home
    {0x4F, EnhancedPrefix}, // End
    {0x49, EnhancedPrefix}, // PgUp
    {0x51, EnhancedPrefix}, // PgDn
    {0x52, EnhancedPrefix}, // Ins
    {0x53, EnhancedPrefix}, // Del
}};

// The original functions know only the 84-key keyboard: its separate cursor
// block reads like the numeric pad's keys, character 00h.
uint16_t Conventional(uint16_t key) { return (key & 0xFF) == EnhancedPrefix && (key >> 8) != 0 ? key & 0xFF00 : key; }

} // namespace

KeyboardBuffer::KeyboardBuffer(Host& host) : host_(host) {}

bool KeyboardBuffer::Push(uint16_t key) {
    if (count_ == Capacity) return false;
    keys_[(head_ + count_) % Capacity] = key;
    ++count_;
    return true;
}

std::optional<uint16_t> KeyboardBuffer::Peek() {
    if (count_ == 0) host_.Pump(0);
    if (count_ == 0) return std::nullopt;
    return keys_[head_];
}

uint16_t KeyboardBuffer::Take() {
    while (count_ == 0) host_.Pump(WaitMs);
    const uint16_t key = keys_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return key;
}

uint16_t KeyboardBuffer::Function00TakeKey() { return Conventional(Take()); }

std::optional<uint16_t> KeyboardBuffer::Function01KeyWaiting() {
    const auto key = Peek();
    if (!key) return std::nullopt;
    return Conventional(*key);
}

uint16_t KeyboardBuffer::Function10TakeKey() { return Take(); }

std::optional<uint16_t> KeyboardBuffer::Function11KeyWaiting() { return Peek(); }

uint16_t BiosKeyForCharacter(uint8_t character) {
    switch (character) {
    case BackspaceCharacter: return Key(0x0E, character);
    case 0x09: return Key(0x0F, character); // Tab
    case 0x0D: return Key(0x1C, character); // Enter
    case EscapeCharacter: return Key(0x01, character);
    case CtrlBackspaceCharacter: return Key(0x0E, character);
    default: break;
    }
    if (character >= 0x20 && character <= 0x7E) {
        return Key(PrintableScanCodes[character - 0x20], character);
    }
    if (character >= 0x01 && character <= 0x1A) {
        // Ctrl+letter: the letter's key, the letter's control code.
        return Key(PrintableScanCodes['a' - 0x20 + character - 1], character);
    }
    // Ctrl+@ gives 00h with the 2 key's scan code; the rest of the control
    // codes (Ctrl+\ ] ^ _) sit on their punctuation keys.
    switch (character) {
    case 0x00: return Key(0x03, 0);
    case 0x1C: return Key(0x2B, character);
    case 0x1D: return Key(0x1B, character);
    case 0x1E: return Key(0x07, character);
    case 0x1F: return Key(0x0C, character);
    default: return Key(0, character);
    }
}

std::optional<uint16_t> BiosKeyForAlt(uint8_t character) {
    if (character >= 'A' && character <= 'Z') character = static_cast<uint8_t>(character - 'A' + 'a');
    if (character >= 'a' && character <= 'z') return Key(PrintableScanCodes[character - 0x20], 0);
    if (character >= '1' && character <= '9') {
        return Key(static_cast<uint8_t>(AltDigitScanBase + character - '1'), 0);
    }
    if (character == '0') return Key(AltDigitScanBase + 9, 0);
    return std::nullopt;
}

uint16_t BiosKeyFor(PcKey key) {
    const NamedKey named = NamedKeys[static_cast<std::size_t>(key)];
    return Key(named.scan, named.character);
}
