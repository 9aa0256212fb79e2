#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// UTF-8 as RFC 3629 has it, the one rule for every byte stream we read:
// typed text in the terminal and the window, and PSF font tables.
//
//   00-7F  one byte, the code point itself; control codes are characters
//          like any other (Ctrl+C is 03h), whose meaning the reader decides
//   80-BF  continuation byte: six more bits of the code point; never first
//   C0-C1  would start a 2-byte form of 00-7F, which has a shorter one
//   C2-DF  start of 2 bytes, 0080-07FF
//   E0-EF  start of 3 bytes, 0800-FFFF
//   F0-F4  start of 4 bytes, 10000-10FFFF
//   F5-FF  would encode beyond 10FFFF, where Unicode ends
//
// A sequence is valid only in its shortest form, and never encodes a
// surrogate (D800-DFFF). Anything else encodes nothing: a reader drops it
// and goes on with the next byte, so one damaged character costs only
// itself.
class Utf8Decoder {
public:
    enum class Step : uint8_t {
        More,     // the byte began or continued a sequence
        Done,     // CodePoint() is complete
        Invalid,  // the byte, and the sequence it ended, encode nothing
        CutShort, // the byte cannot continue the sequence so far, which
                  // is dropped; the byte itself is not taken: feed it again
    };

    Step Feed(uint8_t byte);
    char32_t CodePoint() const { return codePoint_; }
    // Drops a sequence begun.
    void Reset() { remaining_ = 0; }

private:
    char32_t codePoint_ = 0;
    char32_t minimum_ = 0;
    int remaining_ = 0;
};

// Appends a code point, encoded in UTF-8, to text.
void AppendUtf8(std::string& text, char32_t c);

// Takes the first UTF-8 encoded code point off the front of text. A malformed
// or cut-off one gives nullopt and takes its first byte only, so that a
// caller can resynchronise on the next.
std::optional<char32_t> TakeUtf8(std::string_view& text);
