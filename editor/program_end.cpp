#include "editor/program_end.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "console/text_console.h"
#include "pc/pc.h"

namespace {

constexpr const char* ModuleName = "REGGRID "; // seven letters and a space
constexpr const char* KeyPromptText = "Hit any key to return to system";
constexpr const char* StopMessage = "STOP";
constexpr const char* LineEndBytes = "\r\n";
constexpr uint8_t ExitStatus = 0;

// Ctrl+Break checking as the system had it when the program started.
bool BreakCheckAtStart = true;

bool IsConsole(uint16_t handle, uint16_t consoleBit) {
    const auto info = ThePc().dos.Function44DeviceInformation(handle);
    return info.error == DosError::None && (info.value & DosServices::DeviceInfoIsDevice) != 0 &&
           (info.value & consoleBit) != 0;
}

bool OutputIsConsole() { return IsConsole(DosServices::StandardOutput, DosServices::DeviceInfoConsoleOut); }

bool InputIsConsole() { return IsConsole(DosServices::StandardInput, DosServices::DeviceInfoConsoleIn); }

// Standard output: the screen from the console's cursor when it is the
// console, else whatever handle 1 was redirected to. A failing redirected
// write is not checked: the program is already ending and has nowhere left
// to say so.
void WriteOutput(const std::string& text, bool lineEnd) {
    if (OutputIsConsole()) {
        PrintText(text, lineEnd);
        return;
    }
    const std::string bytes = lineEnd ? text + LineEndBytes : text;
    ThePc().dos.Function40Write(DosServices::StandardOutput, reinterpret_cast<const uint8_t*>(bytes.data()),
                                static_cast<uint16_t>(bytes.size()));
}

// A code address for a call site: one segment per source file, taken from
// its name, and the line as the offset, so that every failing step has its
// own address and keeps it from build to build.
std::string LocationText(const CodeLocation& where) {
    std::string_view file = where.file;
    file.remove_prefix(std::min(file.size(), file.find_last_of('/') + 1));
    uint32_t hash = 2166136261u; // FNV-1a
    for (char c : file) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    const auto segment = static_cast<uint16_t>(hash ^ (hash >> 16));
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", segment, static_cast<uint16_t>(where.line));
    return text;
}

// Keys typed before the prompt appeared are discarded, so that one meant for
// the editor does not dismiss the report unread.
void KeyPrompt() {
    PrintText("", true);
    PrintText(KeyPromptText, false);
    KeyboardBuffer& keyboard = ThePc().keyboard;
    while (keyboard.Function01KeyWaiting()) keyboard.Function00TakeKey();
    keyboard.Function00TakeKey();
    PrintText("", true);
}

[[noreturn]] void RunExitSequence(bool afterFailure) {
    DosServices& dos = ThePc().dos;
    dos.CloseAllFiles();
    if (afterFailure && InputIsConsole() && OutputIsConsole()) KeyPrompt();
    RestoreDisplay();
    dos.Function33SetBreakCheck(BreakCheckAtStart);
    dos.Function4CTerminate(ExitStatus);
}

} // namespace

void SwitchBreakCheckOff() {
    DosServices& dos = ThePc().dos;
    BreakCheckAtStart = dos.Function33GetBreakCheck();
    dos.Function33SetBreakCheck(false);
}

void EndProgram() { RunExitSequence(false); }

void StopProgram() {
    WriteOutput("", true);
    ReportRunTimeError(StopMessage);
}

void ReportRunTimeError(const std::string& message, CodeLocation where) {
    WriteOutput("", true);
    WriteOutput(message + " in module " + ModuleName + " at address " + LocationText(where), true);
    RunExitSequence(true);
}
