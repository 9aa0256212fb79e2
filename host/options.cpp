#include "host/options.h"

#include "host/window/psf_font.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view ChipChoices[] = {"nuked", "mame", "dosbox", "ken", "hardware", "none"};
constexpr std::string_view CaptureExtensions[] = {".dro", ".vgm"};
constexpr std::string_view MonitorChoices[] = {"auto", "on", "off"};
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
    {"--monitor", &HostOptions::monitor},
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
    if (name == "--monitor" &&
        std::find(std::begin(MonitorChoices), std::end(MonitorChoices), value) == std::end(MonitorChoices)) {
        return "--monitor takes auto, on or off: '" + value + "'";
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
        "  --monitor WHEN     the chip monitor beside the screen: auto (default: in a\n"
        "                     terminal of 100 columns or more, in a window where the\n"
        "                     desktop has room), on (a terminal too narrow ends the\n"
        "                     program), or off\n"
        "  --window           show the screen in a window instead of the terminal\n"
        "  --font FILE        the window's 8 x 8 PSF console font (default\n"
        "                     " +
        std::string(PsfFont::DefaultPath) +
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
