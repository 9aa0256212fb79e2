#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "editor/program_lifecycle.h"
#include "host/audition/audition.h"
#include "host/audition/midi_input.h"
#include "host/front_end.h"
#include "host/options.h"
#include "host/capture/port_log.h"
#include "host/sound/sound.h"
#include "pc/pc.h"

namespace {

// Options the program cannot honour end it before the screen is set up, as
// a usage error does; a missing terminal or display is a failure to start.
constexpr int UsageStatus = 2;
constexpr int StartFailureStatus = 1;

void WriteStandardOutput(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = write(STDOUT_FILENO, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void PrintNotes(const std::string& notes) {
    if (notes.empty()) return;
    std::fputs(notes.c_str(), stderr);
    if (notes.back() != '\n') std::fputc('\n', stderr);
}

} // namespace

int main(int argc, char** argv) {
    HostOptions options;
    std::string error;
    if (!ParseHostOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "reggrid: %s\nTry 'reggrid --help' for the options.\n", error.c_str());
        return UsageStatus;
    }
    if (options.help) {
        std::fputs(HostHelp(ChipCoresHelp()).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("reggrid " REGGRID_VERSION);
        return 0;
    }
    if (options.audio == "list") {
        std::fputs(AudioDeviceList().c_str(), stdout);
        return 0;
    }
    // A reader of standard output that goes away must not take the unsaved
    // cells with it.
    std::signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<PortLog> portLog;
    if (!options.portLog.empty()) {
        portLog = std::make_unique<PortLog>(options.portLog);
        if (!portLog->Error().empty()) {
            std::fprintf(stderr, "reggrid: %s\n", portLog->Error().c_str());
            return UsageStatus;
        }
    }
    std::unique_ptr<Sound> sound = Sound::Start(options, error);
    if (!sound) {
        std::fprintf(stderr, "reggrid: %s\n", error.c_str());
        return UsageStatus;
    }
    // Test notes lie over the editor's writes on their way to the chip; the
    // port log, a listener on the bus, sees the editor's alone.
    Audition audition(sound->Chip(), options.gateMs);
    std::string midiNote;
    std::unique_ptr<MidiInput> midi = StartMidiInput(options.midi, audition, midiNote);
    std::unique_ptr<FrontEnd> frontEnd =
        options.window ? MakeWindowFrontEnd(options) : MakeTerminalFrontEnd(options);
    if (!frontEnd->Open(error)) {
        sound->Finish();
        std::fprintf(stderr, "reggrid: %s\n", error.c_str());
        return StartFailureStatus;
    }

    Pc pc(*frontEnd, !options.noMouse && frontEnd->HasMouse());
    SetThePc(&pc);
    pc.dos.SetConsoleHandles(isatty(STDIN_FILENO), isatty(STDOUT_FILENO));
    pc.dos.SetStandardOutput(WriteStandardOutput);
    frontEnd->Attach(pc);
    if (portLog) pc.ports.Attach(*portLog);
    pc.ports.Attach(audition);

    int status = 0;
    try {
        RunEditor();
    } catch (const ProcessEnded& ended) {
        status = ended.status;
    }
    frontEnd->Close();
    midi.reset();
    audition.EndNotes();
    pc.ports.Flush();
    sound->Finish();
    SetThePc(nullptr);

    PrintNotes(frontEnd->Notes());
    PrintNotes(sound->Notes());
    PrintNotes(midiNote);
    if (portLog) PrintNotes(portLog->Error());
    return status;
}
