/*
 * Maps typed keys to notes and parses the kitty keyboard protocol's escape sequences. The parser
 * takes the final character off the end, then consumes the fields from the front with Take and
 * TakeNumber; whatever is left over makes the sequence invalid.
 */
#include "host/audition/play_keys.h"

#include <array>
#include <charconv>
#include <utility>

namespace {

constexpr int SemitonesPerOctave = 12;
// MIDI's limit, not the chip's: 115 to 127 are still returned here, and NoteOverlay::NoteOn
// ignores them.
constexpr int HighestMidiNote = 127;

// Key and semitones above the lower row's C.
constexpr std::array<std::pair<char, int>, 24> PlayKeys = {{
    {'z', 0},  {'s', 1},  {'x', 2},  {'d', 3},  {'c', 4},  {'v', 5},  {'g', 6},  {'b', 7},
    {'h', 8},  {'n', 9},  {'j', 10}, {'m', 11}, {'q', 12}, {'2', 13}, {'w', 14}, {'3', 15},
    {'e', 16}, {'r', 17}, {'5', 18}, {'t', 19}, {'6', 20}, {'y', 21}, {'7', 22}, {'u', 23},
}};

constexpr std::string_view LegacyFinals = "~ABCDFHPQRS";
constexpr int EventPress = 1;
constexpr int EventRepeat = 2;
constexpr int EventRelease = 3;

// A decimal number at the start of text, which it then skips.
bool TakeNumber(std::string_view& text, int& number) {
    // Without digits, or on overflow, from_chars leaves number alone, so a caller's default
    // survives a field left empty.
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (failure != std::errc{} || number < 0) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

bool Take(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

int PlayKeyNote(char32_t key, int octaveShift) {
    if (key >= 'A' && key <= 'Z') key += 'a' - 'A';
    for (const auto& [playKey, semitones] : PlayKeys) {
        if (static_cast<char32_t>(playKey) != key) continue;
        // With octaveShift 1, 'q' is 12 + 12 = 24 semitones above PlayLowerC.
        const long note = PlayLowerC + long{octaveShift} * SemitonesPerOctave + semitones;
        return note >= 0 && note <= HighestMidiNote ? static_cast<int>(note) : -1;
    }
    return -1;
}

bool DecodeKittyKey(std::string_view sequence, KittyKey& key) {
    if (!Take(sequence, '\x1b') || !Take(sequence, '[') || sequence.empty()) return false;
    const char final = sequence.back();
    if (final != 'u' && LegacyFinals.find(final) == std::string_view::npos) return false;
    sequence.remove_suffix(1);
    // Cleared before the fields are checked, so key may be partly filled when the result is false.
    key = {};
    key.final = final;
    if (final == 'u' && Take(sequence, '?')) {
        key.kind = KittyKey::Kind::FlagsReply;
        return TakeNumber(sequence, key.flags) && sequence.empty();
    }
    // A cursor key's 1 may be left out; the others need their number.
    int code = 1;
    // ESC [ A has nothing before its final and keeps code 1; ESC [ u is refused.
    if (!TakeNumber(sequence, code) && (final == 'u' || final == '~' || !sequence.empty())) return false;
    key.code = static_cast<char32_t>(code);
    // The shifted and base-layout codes, either of which may be left out.
    for (int alternates = 0; final == 'u' && Take(sequence, ':'); ++alternates) {
        int ignored = 0;
        if (alternates == 2) return false;
        // The result is not checked because the field may be empty, as in 97::99.
        TakeNumber(sequence, ignored);
    }
    int modifiers = 1;
    int event = EventPress;
    if (Take(sequence, ';')) {
        TakeNumber(sequence, modifiers);
        if (Take(sequence, ':') && !TakeNumber(sequence, event)) return false;
    }
    if (modifiers < 1 || event < EventPress || event > EventRelease) return false;
    // The sequence carries the modifier bits plus one: ESC [ 97;5:3 u is code 97, modifiers 4, a
    // release.
    key.modifiers = modifiers - 1;
    key.kind = event == EventRelease  ? KittyKey::Kind::Release
               : event == EventRepeat ? KittyKey::Kind::Repeat
                                      : KittyKey::Kind::Press;
    // The text field, when asked for: code points joined by colons.
    if (final == 'u' && Take(sequence, ';')) {
        // The text is only checked for form; its code points are not kept.
        int codePoint = 0;
        do {
            if (!TakeNumber(sequence, codePoint)) return false;
        } while (Take(sequence, ':'));
    }
    return sequence.empty();
}
