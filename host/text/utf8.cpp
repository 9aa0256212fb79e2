#include "host/text/utf8.h"

namespace {

constexpr uint8_t ContinuationMask = 0xC0;
constexpr uint8_t ContinuationBits = 0x80;
constexpr uint8_t PayloadBits = 0x3F;
constexpr uint8_t FirstNonAscii = 0x80;
constexpr char32_t LastCodePoint = 0x10FFFF;
constexpr char32_t FirstSurrogate = 0xD800;
constexpr char32_t LastSurrogate = 0xDFFF;

struct LeadRange {
    uint8_t first, last;
    int continuations;
    char32_t minimum;
};

// The lead bytes that start a sequence, as in the table in the header.
constexpr LeadRange LeadRanges[] = {
    {0xC2, 0xDF, 1, 0x80},
    {0xE0, 0xEF, 2, 0x800},
    {0xF0, 0xF4, 3, 0x10000},
};

bool IsContinuation(uint8_t byte) { return (byte & ContinuationMask) == ContinuationBits; }

} // namespace

Utf8Decoder::Step Utf8Decoder::Feed(uint8_t byte) {
    if (remaining_ > 0) {
        if (!IsContinuation(byte)) {
            remaining_ = 0;
            return Step::CutShort;
        }
        codePoint_ = codePoint_ << 6 | (byte & PayloadBits);
        if (--remaining_ > 0) return Step::More;
        const bool valid = codePoint_ >= minimum_ && codePoint_ <= LastCodePoint &&
                           !(codePoint_ >= FirstSurrogate && codePoint_ <= LastSurrogate);
        return valid ? Step::Done : Step::Invalid;
    }
    if (byte < FirstNonAscii) {
        codePoint_ = byte;
        return Step::Done;
    }
    for (const LeadRange& range : LeadRanges) {
        if (byte >= range.first && byte <= range.last) {
            remaining_ = range.continuations;
            minimum_ = range.minimum;
            codePoint_ = byte & (PayloadBits >> range.continuations);
            return Step::More;
        }
    }
    return Step::Invalid;
}

std::optional<char32_t> TakeUtf8(std::string_view& text) {
    Utf8Decoder decoder;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Utf8Decoder::Step step = decoder.Feed(static_cast<uint8_t>(text[i]));
        if (step == Utf8Decoder::Step::More) continue;
        if (step == Utf8Decoder::Step::Done) {
            text.remove_prefix(i + 1);
            return decoder.CodePoint();
        }
        break;
    }
    if (!text.empty()) text.remove_prefix(1);
    return std::nullopt;
}

void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | c >> 6));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | c >> 12));
        text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | c >> 18));
        text.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}
