#include "host/options.h"

#include "host/chip/board_names.h"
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
constexpr std::string_view MidiChoices[] = {"alsa", "jack", "none"};
constexpr int MinGateMs = 10;
constexpr int MaxGateMs = 10000;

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
    {"--midi", &HostOptions::midi},
};

// The options that take a whole number, each with its range.
struct NumberOption {
    std::string_view name;
    int HostOptions::*member;
    int min;
    int max;
};
constexpr NumberOption Numbers[] = {
    {"--scale", &HostOptions::scale, MinScale, MaxScale},
    {"--gate", &HostOptions::gateMs, MinGateMs, MaxGateMs},
};

const NumberOption* FindNumber(std::string_view name) {
    for (const NumberOption& number : Numbers) {
        if (number.name == name) return &number;
    }
    return nullptr;
}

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

// A board is named with the device it hangs on: NAME:/dev/....
std::string InvalidBoard(const BoardName& board, const std::string& value) {
    const std::size_t separator = value.find(BoardDeviceSeparator);
    const std::string example = "--chip " + std::string(board.name) + BoardDeviceSeparator + std::string(board.device);
    if (separator == std::string::npos || separator + 1 == value.size()) {
        return "--chip " + std::string(board.name) + " needs the board's device, such as " + example;
    }
    if (value[separator + 1] != '/') {
        return "--chip " + value + ": the device is a path, such as " + example;
    }
    return {};
}

// Checks a value against what its option allows; empty when it is fine.
std::string Invalid(std::string_view name, const std::string& value) {
    if (name == "--chip" && FindBoard(value)) return InvalidBoard(*FindBoard(value), value);
    if (name == "--chip" &&
        std::find(std::begin(ChipChoices), std::end(ChipChoices), value) == std::end(ChipChoices)) {
        return "unknown chip '" + value +
               "' (choose nuked, mame, dosbox, ken, hardware or none, or a board as NAME:DEVICE)";
    }
    if (name == "--capture" && std::none_of(std::begin(CaptureExtensions), std::end(CaptureExtensions),
                                            [&](std::string_view end) { return EndsWith(value, end); })) {
        return "--capture FILE must end in .dro or .vgm: '" + value + "'";
    }
    if (name == "--midi" &&
        std::find(std::begin(MidiChoices), std::end(MidiChoices), value) == std::end(MidiChoices)) {
        return "unknown MIDI system '" + value + "' (choose alsa, jack or none)";
    }
    return {};
}

bool ParseNumber(const NumberOption& option, const std::string& value, int& number) {
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
    return failure == std::errc{} && end == value.data() + value.size() && number >= option.min &&
           number <= option.max;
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

        if (const auto flag = Find(Flags, name)) {
            if (equals != std::string_view::npos) {
                error = quoted + " takes no value";
                return false;
            }
            options.*(*flag) = true;
            continue;
        }
        const auto text = Find(Texts, name);
        const NumberOption* number = FindNumber(name);
        if (!text && !number) {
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
        if (number) {
            if (!ParseNumber(*number, value, options.*(number->member))) {
                error = std::string(name) + " takes a whole number from " + std::to_string(number->min) + " to " +
                        std::to_string(number->max) + ": '" + value + "'";
                return false;
            }
            continue;
        }
        error = Invalid(name, value);
        if (!error.empty()) return false;
        options.*(*text) = value;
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
        "                     'none' runs silent (default: the system's default device;\n"
        "                     with a real chip, none)\n"
        "  --chip CORE        the chip that plays the registers (default nuked):\n";
    text += chipCores;
    if (!chipCores.empty() && chipCores.back() != '\n') text += '\n';
    text +=
        "  --wav FILE         record what the chip plays to a WAV file (for a real chip,\n"
        "                     the nuked core's rendering of its writes)\n"
        "  --capture FILE     record the register writes to FILE.dro or FILE.vgm\n"
        "  --window           show the screen in a window instead of the terminal\n"
        "  --font FILE        the window's 8 x 8 PSF console font (default\n"
        "                     " +
        std::string(PsfFont::DefaultPath) +
        ")\n"
        "  --scale N          the window's size, in screen pixels per font pixel (1-8,\n"
        "                     default 2)\n"
        "  --midi SYSTEM      take test notes from a MIDI input port named 'reggrid':\n"
        "                     alsa, jack or none (default alsa where the ALSA sequencer\n"
        "                     is, /dev/snd/seq; otherwise none)\n"
        "  --gate MS          how long a note from a key whose release the terminal\n"
        "                     does not report sounds, unless the next note comes first\n"
        "                     (10-10000, default 400)\n"
        "\n"
        "Exit status: 0 whenever the editor ran, whatever it reported; 1 when it had\n"
        "no terminal, or no font for the window, to run on; 2 for a usage error or an\n"
        "option it cannot honour (a port log or recording that cannot be created, a\n"
        "real chip that cannot be reached). A sound device that cannot be opened ends\n"
        "nothing: the editor runs silently and says why at the end. See reggrid(1).\n";
    return text;
}
