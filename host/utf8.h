#pragma once

#include <optional>
#include <string_view>

// Takes the first UTF-8 encoded code point off the front of text. A malformed
// or cut-off one gives nullopt and takes its first byte only, so that a
// caller can resynchronise on the next.
std::optional<char32_t> TakeUtf8(std::string_view& text);
