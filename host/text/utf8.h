#pragma once

#include <optional>
#include <string>
#include <string_view>

// Appends a code point, encoded in UTF-8, to text.
void AppendUtf8(std::string& text, char32_t c);

// Takes the first UTF-8 encoded code point off the front of text. A malformed
// or cut-off one gives nullopt and takes its first byte only, so that a
// caller can resynchronise on the next.
std::optional<char32_t> TakeUtf8(std::string_view& text);
