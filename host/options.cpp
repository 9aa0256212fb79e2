#include "host/options.h"

#include "host/capture/capture_reader.h"
#include "host/window/psf_font.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view ChipChoices[] = {"nuked", "mame", "dosbox", "ken", "hardware", "none"};
constexpr std::string_view CaptureExtensions[] = {".dro", ".vgm"};
constexpr int MinScale = 1;
constexpr int MaxScale = 8;

bool EndsWith(std::string_view text, std::string_view end) {
    if (text.size() < end.size()) return false;
    return std::equal(end.begin(), end.end(), text.end() - static_cast<std::ptrdiff_t>(end.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

constexpr std::pair<std::string_view, bool HostOptions::*> Flags[] = {
    {"--help", &HostOptions::help},
    {"--version", &HostOptions::version},
    {"--no-mouse", &HostOptions::noMouse},
    {"--window", &HostOptions::window},
};

constexpr std::pair<std::string_view, std::string HostOptions::*> Texts[] = {
    {"--port-log", &HostOptions::portLog}, {"--audio", &HostOptions::audio},
    {"--chip", &HostOptions::chip},        {"--wav", &HostOptions::wav},
    {"--capture", &HostOptions::capture},  {"--font", &HostOptions::font},
};

constexpr std::string_view ScaleOption = "--scale";

// The one-letter forms everybody types.
constexpr std::pair<std::string_view, std::string_view> ShortForms[] = {
    {"-h", "--help"},
    {"-V", "--version"},
};

template <typename Member, std::size_t N>
const Member* Find(const std::pair<std::string_view, Member> (&table)[N], std::string_view name) {
    for (const auto& [option, member] : table) {
        if (option == name) return &member;
    }
    return nullptr;
}

// Checks a value against what its option allows; empty when it is fine.
std::string Invalid(std::string_view name, const std::string& value) {
    if (name == "--chip" &&
        std::find(std::begin(ChipChoices), std::end(ChipChoices), value) == std::end(ChipChoices)) {
        return "unknown chip '" + value + "' (choose nuked, mame, dosbox, ken, hardware or none)";
    }
    if (name == "--capture" && std::none_of(std::begin(CaptureExtensions), std::end(CaptureExtensions),
                                            [&](std::string_view end) { return EndsWith(value, end); })) {
        return "--capture FILE must end in .dro or .vgm: '" + value + "'";
    }
    return {};
}

bool ParseScale(const std::string& value, int& scale) {
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), scale);
    return failure == std::errc{} && end == value.data() + value.size() && scale >= MinScale &&
           scale <= MaxScale;
}

// The operations on savedata.dat, each value a separate argument:
// --export-sbi CHANNEL FILE, --import-sbi FILE CHANNEL, --import-capture
// FILE[@SECONDS], --list-capture FILE, and --imf-rate HZ beside the last two.
enum class Taken { No, Yes, Failed };

constexpr std::pair<std::string_view, InstrumentOperation::Kind> Operations[] = {
    {"--export-sbi", InstrumentOperation::Kind::ExportSbi},
    {"--import-sbi", InstrumentOperation::Kind::ImportSbi},
    {"--import-capture", InstrumentOperation::Kind::ImportCapture},
    {"--list-capture", InstrumentOperation::Kind::ListCapture},
};
constexpr std::string_view ImfRateOption = "--imf-rate";
constexpr int64_t UsPerSecond = 1'000'000;
constexpr int64_t MaxSeconds = 10'000'000;
constexpr int MicrosecondDigits = 6;

bool ParseWhole(std::string_view text, int& value) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    return failure == std::errc{} && end == text.data() + text.size();
}

// "12", "12.5", ".25": seconds to the microsecond.
bool ParseSeconds(std::string_view text, int64_t& us) {
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if ((whole.empty() && fraction.empty()) || !digits(whole) || !digits(fraction) ||
        fraction.size() > MicrosecondDigits || whole.size() > 8) {
        return false;
    }
    int64_t seconds = 0;
    for (char c : whole) seconds = seconds * 10 + (c - '0');
    if (seconds > MaxSeconds) return false;
    int64_t part = 0;
    for (std::size_t i = 0; i < MicrosecondDigits; ++i) part = part * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
    us = seconds * UsPerSecond + part;
    return true;
}

bool ParseChannel(const std::string& text, int& channel, std::string& error) {
    if (!ParseWhole(text, channel) || channel < 0 || channel > 8) {
        error = "the channel is a number from 0 to 8: '" + text + "'";
        return false;
    }
    return true;
}

Taken ParseInstrumentOption(int argc, char** argv, int& i, std::string_view argument, HostOptions& options,
                            std::string& error) {
    InstrumentOperation& operation = options.instrument;
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    if (name != ImfRateOption && !Find(Operations, name)) return Taken::No;
    if (equals != std::string_view::npos) {
        error = "option '" + std::string(name) + "' takes its values as separate arguments";
        return Taken::Failed;
    }
    const auto next = [&](std::string& value) {
        if (i + 1 >= argc || std::string_view(argv[i + 1]).empty()) {
            error = "option '" + std::string(name) + "' needs " +
                    (name == "--export-sbi" ? "CHANNEL FILE" : name == "--import-sbi" ? "FILE CHANNEL" :
                     name == ImfRateOption ? "a rate" : "a file");
            return false;
        }
        value = argv[++i];
        return true;
    };
    if (name == ImfRateOption) {
        std::string rate;
        if (!next(rate)) return Taken::Failed;
        if (!ParseWhole(rate, operation.imfRateHz) ||
            std::find(std::begin(ImfRatesHz), std::end(ImfRatesHz), operation.imfRateHz) == std::end(ImfRatesHz)) {
            error = "--imf-rate takes 280, 560 or 700 (Hz): '" + rate + "'";
            return Taken::Failed;
        }
        return Taken::Yes;
    }
    const auto kind = Find(Operations, name);
    if (operation.kind != InstrumentOperation::Kind::None) {
        error = "one of --export-sbi, --import-sbi, --import-capture and --list-capture at a time";
        return Taken::Failed;
    }
    operation.kind = *kind;
    std::string channel;
    bool parsed = false;
    switch (*kind) {
    case InstrumentOperation::Kind::ExportSbi:
        parsed = next(channel) && ParseChannel(channel, operation.channel, error) && next(operation.file);
        if (parsed && !EndsWith(operation.file, ".sbi")) {
            error = "--export-sbi CHANNEL FILE: the name must end in .sbi: '" + operation.file + "'";
            parsed = false;
        }
        break;
    case InstrumentOperation::Kind::ImportSbi:
        parsed = next(operation.file) && next(channel) && ParseChannel(channel, operation.channel, error);
        break;
    case InstrumentOperation::Kind::ImportCapture: {
        parsed = next(operation.file);
        const std::size_t at = operation.file.find_last_of('@');
        if (parsed && at != std::string::npos && ParseSeconds(std::string_view(operation.file).substr(at + 1), operation.atUs)) {
            operation.file.erase(at);
            parsed = !operation.file.empty();
            if (!parsed) error = "--import-capture FILE@SECONDS needs the file before the '@'";
        }
        break;
    }
    case InstrumentOperation::Kind::ListCapture: parsed = next(operation.file); break;
    case InstrumentOperation::Kind::None: break;
    }
    return parsed ? Taken::Yes : Taken::Failed;
}

} // namespace

bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        for (const auto& [shortForm, longForm] : ShortForms) {
            if (argument == shortForm) argument = longForm;
        }
        if (argument.substr(0, 2) != "--") {
            error = "unexpected argument '" + std::string(argument) + "' (reggrid takes options only)";
            return false;
        }
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const std::string quoted = "option '" + std::string(name) + "'";

        if (const Taken taken = ParseInstrumentOption(argc, argv, i, argument, options, error); taken != Taken::No) {
            if (taken == Taken::Failed) return false;
            continue;
        }

        if (const auto flag = Find(Flags, name)) {
            if (equals != std::string_view::npos) {
                error = quoted + " takes no value";
                return false;
            }
            options.*(*flag) = true;
            continue;
        }
        const auto text = Find(Texts, name);
        if (!text && name != ScaleOption) {
            error = "unknown option '" + std::string(name) + "'";
            return false;
        }
        std::string value;
        if (equals != std::string_view::npos) {
            value = std::string(argument.substr(equals + 1));
        } else if (i + 1 < argc) {
            value = argv[++i];
        }
        if (value.empty()) {
            error = quoted + " needs a value";
            return false;
        }
        if (!text) {
            if (!ParseScale(value, options.scale)) {
                error = "--scale takes a whole number from " + std::to_string(MinScale) + " to " +
                        std::to_string(MaxScale) + ": '" + value + "'";
                return false;
            }
            continue;
        }
        error = Invalid(name, value);
        if (!error.empty()) return false;
        options.*(*text) = value;
    }
    const InstrumentOperation::Kind kind = options.instrument.kind;
    if (options.instrument.imfRateHz != 0 && kind != InstrumentOperation::Kind::ImportCapture &&
        kind != InstrumentOperation::Kind::ListCapture) {
        error = "--imf-rate goes with --import-capture or --list-capture";
        return false;
    }
    return true;
}

std::string HostHelp(const std::string& chipCores) {
    std::string text =
        "Usage: reggrid [OPTION]...\n"
        "A full-screen, mouse-driven editor for the registers of an OPL2 (YM3812) FM\n"
        "sound chip on an 80 x 50 text screen. It reads savedata.dat from the current\n"
        "directory, sends every register to the chip after each click, and saves the\n"
        "file again when editing ends (right mouse button).\n"
        "\n"
        "Options:\n"
        "  --help, -h         show this help and exit\n"
        "  --version, -V      show the version and exit\n"
        "  --no-mouse         run as if no mouse driver were loaded\n"
        "  --port-log FILE    write every chip port write to FILE, one a line (\"388 B0\")\n"
        "  --audio DEVICE     play through this sound device; 'list' names the devices,\n"
        "                     'none' runs silent (default: the system's default device)\n"
        "  --chip CORE        the chip that plays the registers (default nuked):\n";
    text += chipCores;
    if (!chipCores.empty() && chipCores.back() != '\n') text += '\n';
    text +=
        "  --wav FILE         record what the chip plays to a WAV file\n"
        "  --capture FILE     record the register writes to FILE.dro or FILE.vgm\n"
        "  --window           show the screen in a window instead of the terminal\n"
        "  --font FILE        the window's 8 x 8 PSF console font (default\n"
        "                     " +
        std::string(PsfFont::DefaultPath) +
        ")\n"
        "  --scale N          the window's size, in screen pixels per font pixel (1-8,\n"
        "                     default 2)\n"
        "\n"
        "Instruments and captures, each done on savedata.dat before any screen:\n"
        "  --export-sbi CHANNEL FILE.sbi\n"
        "                     write channel 0-8's instrument, as the editor's start-up\n"
        "                     leaves it on the chip, to an SBI file\n"
        "  --import-sbi FILE.sbi CHANNEL\n"
        "                     set the rows that write channel 0-8's instrument, save\n"
        "  --import-capture FILE[@SECONDS]\n"
        "                     set every row to the register it writes as a DRO, VGM\n"
        "                     or IMF capture leaves it at that time (default: the\n"
        "                     end), save\n"
        "  --list-capture FILE  list a capture's key-on events: time, channel, note\n"
        "  --imf-rate HZ      an IMF capture's tick rate: 280, 560 or 700 (default:\n"
        "                     700 for .wlf, 560 for .imf)\n"
        "\n"
        "Exit status: 0 whenever the editor ran, whatever it reported; 1 when it had\n"
        "no terminal, or no font for the window, to run on; 2 for a usage error or an\n"
        "option it cannot honour (a port log or recording that cannot be created, a\n"
        "real chip that cannot be reached). A sound device that cannot be opened ends\n"
        "nothing: the editor runs silently and says why at the end. The instrument and\n"
        "capture operations end with 0 when done, 2 when they could not be done, and\n"
        "then leave savedata.dat as it was. See reggrid(1).\n";
    return text;
}
