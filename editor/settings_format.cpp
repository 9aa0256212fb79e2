#include "editor/settings_format.h"

#include <algorithm>

namespace {

constexpr char Quote = '"';
constexpr char Comma = ',';
constexpr char CarriageReturn = '\r';
constexpr char LineFeed = '\n';
constexpr char Space = ' ';
constexpr const char* SpaceOrTab = " \t";
constexpr char Nul = '\0';
// DOS text files may end in a Ctrl+Z; nothing after the first one is text.
constexpr char EndOfText = '\x1A';

// Where reading stands in the readable text.
struct Reader {
    std::string_view text;
    std::size_t at = 0;

    bool AtEnd() const { return at == text.size(); }
    bool Next(char c) const { return !AtEnd() && text[at] == c; }
    void SkipSpaces() {
        while (Next(Space)) ++at;
    }
    // A 0x0D ends a line, with the 0x0A that usually follows it.
    void TakeCarriageReturn() {
        ++at;
        if (Next(LineFeed)) ++at;
    }
};

std::string WithoutNuls(std::string_view text) {
    std::string item;
    item.reserve(text.size());
    for (char c : text) {
        if (c != Nul) item.push_back(c);
    }
    return item;
}

// Called after the opening quote.
std::string ReadQuoted(Reader& reader) {
    const std::size_t close = std::min(reader.text.find(Quote, reader.at), reader.text.size());
    std::string item = WithoutNuls(reader.text.substr(reader.at, close - reader.at));
    reader.at = std::min(close + 1, reader.text.size());
    reader.SkipSpaces();
    if (reader.Next(Comma)) {
        ++reader.at;
    } else if (reader.Next(CarriageReturn)) {
        reader.TakeCarriageReturn();
    }
    return item;
}

// A lone 0x0A (with a 0x0D right after it) ends nothing: it is dropped, so a
// file of Unix lines reads as one long item.
std::string ReadUnquotedRaw(Reader& reader) {
    std::string raw;
    while (!reader.AtEnd()) {
        const char c = reader.text[reader.at];
        if (c == Comma) {
            ++reader.at;
            break;
        }
        if (c == CarriageReturn) {
            reader.TakeCarriageReturn();
            break;
        }
        ++reader.at;
        if (c == LineFeed) {
            if (reader.Next(CarriageReturn)) ++reader.at;
        } else if (c != Nul) {
            raw.push_back(c);
        }
    }
    return raw;
}

std::string TrimUnquoted(const std::string& raw) {
    const std::size_t start = std::min(raw.find_first_not_of(SpaceOrTab), raw.size());
    const std::string_view rest = std::string_view(raw).substr(start);
    if (!rest.empty() && rest.front() == Quote) {
        const std::string_view inner = rest.substr(1);
        return std::string(inner.substr(0, inner.find(Quote)));
    }
    const std::size_t end = rest.find_last_not_of(Space);
    return std::string(rest.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

} // namespace

std::string SettingsLine(char character) {
    return std::string{Quote, character, Quote, CarriageReturn, LineFeed};
}

std::optional<std::vector<std::string>> ReadSettingsItems(std::string_view bytes, std::size_t count) {
    Reader reader{bytes.substr(0, bytes.find(EndOfText))};
    std::vector<std::string> items;
    items.reserve(count);
    while (items.size() < count) {
        reader.SkipSpaces();
        if (reader.AtEnd()) return std::nullopt;
        if (reader.Next(Quote)) {
            ++reader.at;
            items.push_back(ReadQuoted(reader));
        } else {
            items.push_back(TrimUnquoted(ReadUnquotedRaw(reader)));
        }
    }
    return items;
}
