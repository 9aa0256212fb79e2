#include "editor/settings_format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char Quote = '"';
constexpr char Comma = ',';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char Space = ' ';
constexpr char Tab = '\t';
constexpr char Nul = '\0';
// DOS text files may end in a Ctrl+Z; nothing after the first one is text.
constexpr char EndOfText = '\x1A';
constexpr std::size_t ChunkBytes = 32768;

// Where reading stands in the readable text, which comes from the source a
// chunk at a time: a file far longer than its 1,200 items, or a device that
// never ends, is read no further than the items need.
class Reader {
public:
    explicit Reader(const SettingsSource& source) : source_(source) {}

    bool AtEnd() { return !Fill(); }
    bool Next(char c) { return Fill() && chunk_[at_] == c; }
    void Take() { ++at_; }
    void SkipSpaces() {
        while (Next(Space)) Take();
    }
    // A 0x0D ends a line, with the 0x0A that usually follows it.
    void TakeCarriageReturn() {
        Take();
        if (Next(LineFeed)) Take();
    }
    // The rest of the current chunk, at least one byte unless at the end.
    std::string_view Rest() {
        if (!Fill()) return {};
        return std::string_view(chunk_ + at_, size_ - at_);
    }
    void Skip(std::size_t count) { at_ += count; }

private:
    bool Fill() {
        if (at_ < size_) return true;
        if (ended_) return false;
        at_ = 0;
        size_ = source_(chunk_, ChunkBytes);
        if (const void* end = std::memchr(chunk_, EndOfText, size_)) {
            size_ = static_cast<std::size_t>(static_cast<const char*>(end) - chunk_);
            ended_ = true;
        }
        if (size_ == 0) ended_ = true;
        return size_ > 0;
    }

    const SettingsSource& source_;
    char chunk_[ChunkBytes];
    std::size_t at_ = 0;
    std::size_t size_ = 0;
    bool ended_ = false;
};

void Keep(std::string& item, char c) {
    if (c != Nul && item.size() < SettingsItemMaxBytes) item.push_back(c);
}

// Called after the opening quote.
std::string ReadQuoted(Reader& reader) {
    std::string item;
    for (std::string_view rest = reader.Rest(); !rest.empty(); rest = reader.Rest()) {
        const std::size_t close = rest.find(Quote);
        for (char c : rest.substr(0, close)) Keep(item, c);
        if (close == std::string_view::npos) {
            reader.Skip(rest.size());
            continue;
        }
        reader.Skip(close + 1);
        reader.SkipSpaces();
        if (reader.Next(Comma)) {
            reader.Take();
        } else if (reader.Next(CarriageReturn)) {
            reader.TakeCarriageReturn();
        }
        break;
    }
    return item;
}

// A lone 0x0A (with a 0x0D right after it) ends nothing: it is dropped, so a
// file of Unix lines reads as one long item. Leading tabs and spaces are
// dropped as they come, since the item loses them anyway.
std::string ReadUnquotedRaw(Reader& reader) {
    std::string raw;
    for (std::string_view rest = reader.Rest(); !rest.empty(); rest = reader.Rest()) {
        std::size_t i = 0;
        for (; i < rest.size(); ++i) {
            const char c = rest[i];
            if (c == Comma || c == CarriageReturn || c == LineFeed) break;
            if (!raw.empty() || (c != Space && c != Tab)) Keep(raw, c);
        }
        reader.Skip(i);
        if (i == rest.size()) continue;
        const char c = rest[i];
        if (c == Comma) {
            reader.Take();
            break;
        }
        if (c == CarriageReturn) {
            reader.TakeCarriageReturn();
            break;
        }
        reader.Take();
        if (reader.Next(CarriageReturn)) reader.Take();
    }
    return raw;
}

std::string TrimUnquoted(const std::string& raw) {
    const std::string_view rest = raw;
    if (!rest.empty() && rest.front() == Quote) {
        const std::string_view inner = rest.substr(1);
        return std::string(inner.substr(0, inner.find(Quote)));
    }
    const std::size_t end = rest.find_last_not_of(Space);
    return std::string(rest.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

} // namespace

std::string SettingsLine(char character) { return std::string{Quote, character, Quote, CarriageReturn, LineFeed}; }

std::optional<std::vector<std::string>> ReadSettingsItems(const SettingsSource& source, std::size_t count) {
    Reader reader(source);
    std::vector<std::string> items;
    items.reserve(count);
    while (items.size() < count) {
        reader.SkipSpaces();
        if (reader.AtEnd()) return std::nullopt;
        if (reader.Next(Quote)) {
            reader.Take();
            items.push_back(ReadQuoted(reader));
        } else {
            items.push_back(TrimUnquoted(ReadUnquotedRaw(reader)));
        }
    }
    return items;
}

std::optional<std::vector<std::string>> ReadSettingsItems(std::string_view bytes, std::size_t count) {
    const SettingsSource source = [&bytes](char* buffer, std::size_t size) {
        const std::size_t n = std::min(size, bytes.size());
        if (n > 0) std::memcpy(buffer, bytes.data(), n);
        bytes.remove_prefix(n);
        return n;
    };
    return ReadSettingsItems(source, count);
}
