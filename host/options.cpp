#include "host/options.h"

#include "host/capture/capture_writer.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

namespace {

constexpr ChipChoice Chips[] = {
    {"nuked", true, "Nuked OPL3 in its OPL2 mode, at 49,716 Hz"},
    {"mame", true, "MAME's YM3812"},
    {"dosbox", true, "DOSBox's OPL emulator"},
    {"ken", true, "the ADLIBEMU emulator"},
    {"hardware", false, "a real OPL2 or OPL3 card at port 388h\n(needs root or CAP_SYS_RAWIO)"},
    {"none", false, "no chip; the port log and captures still\nget every write"},
};

// What every choice honours, under the list of choices.
constexpr std::string_view ChipCoresNote =
    "                     Of the global registers, every core honours WSE (01 bit\n"
    "                     5; reggrid holds waveforms back from the cores that\n"
    "                     would not), NOTE-SEL (08 bit 6) and the AM depth, VIB\n"
    "                     depth and rhythm bits of BD. No emulated core models\n"
    "                     the timers (02, 03, 04), the CSM bit of 08 or the test\n"
    "                     bits of 01: setting them changes nothing that is heard.\n"
    "                     ken has no tremolo or vibrato at all (BD bits 7 and 6\n"
    "                     and the AM and VIB bits of 20-35 do nothing) and takes\n"
    "                     a new waveform only at the next key-on. A real card\n"
    "                     honours every bit.\n";
constexpr std::size_t ChipNameIndent = 23;
constexpr std::size_t ChipHelpIndent = 33;
constexpr int MinScale = 1;
constexpr int MaxScale = 8;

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

// "nuked, mame, ... or none".
std::string ChipNames() {
    std::string names;
    for (std::size_t i = 0; i < std::size(Chips); ++i) {
        if (i > 0) names += i + 1 < std::size(Chips) ? ", " : " or ";
        names += Chips[i].name;
    }
    return names;
}

// The choices with their descriptions, a column each.
std::string ChipCoresHelp() {
    std::string text;
    for (const ChipChoice& chip : Chips) {
        std::string line = std::string(ChipNameIndent, ' ') + std::string(chip.name);
        line.resize(ChipHelpIndent, ' ');
        for (std::size_t start = 0; start <= chip.help.size();) {
            const std::size_t end = std::min(chip.help.find('\n', start), chip.help.size());
            text += line + std::string(chip.help.substr(start, end - start)) + "\n";
            line = std::string(ChipHelpIndent, ' ');
            start = end + 1;
        }
    }
    return text + std::string(ChipCoresNote);
}

// Checks a value against what its option allows; empty when it is fine.
std::string Invalid(std::string_view name, const std::string& value) {
    if (name == "--chip" &&
        std::none_of(std::begin(Chips), std::end(Chips), [&](const ChipChoice& chip) { return chip.name == value; })) {
        return "unknown chip '" + value + "' (choose " + ChipNames() + ")";
    }
    if (name == "--capture") return CaptureNameError(value);
    return {};
}

bool ParseScale(const std::string& value, int& scale) {
    const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), scale);
    return failure == std::errc{} && end == value.data() + value.size() && scale >= MinScale &&
           scale <= MaxScale;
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
    return true;
}

std::span<const ChipChoice> ChipChoices() { return Chips; }

std::string HostHelp() {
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
    text += ChipCoresHelp();
    text +=
        "  --wav FILE         record what the chip plays to a WAV file\n"
        "  --capture FILE     record the register writes to FILE.dro or FILE.vgm\n"
        "  --window           show the screen in a window instead of the terminal\n"
        "  --font FILE        the window's 8 x 8 PSF console font (default\n"
        "                     " +
        std::string(DefaultFontPath) +
        ")\n"
        "  --scale N          the window's size, in screen pixels per font pixel (1-8,\n"
        "                     default 2)\n"
        "\n"
        "Exit status: 0 whenever the editor ran, whatever it reported; 1 when it had\n"
        "no terminal, or no font for the window, to run on; 2 for a usage error or an\n"
        "option it cannot honour (a port log or recording that cannot be created, a\n"
        "real chip that cannot be reached). A sound device that cannot be opened ends\n"
        "nothing: the editor runs silently and says why at the end. See reggrid(1).\n";
    return text;
}
