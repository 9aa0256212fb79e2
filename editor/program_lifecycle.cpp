#include "editor/program_lifecycle.h"

#include <string>

#include "console/text_console.h"
#include "editor/panels.h"
#include "editor/pointer_editing.h"
#include "editor/program_end.h"
#include "editor/refresh.h"
#include "editor/register_model.h"
#include "editor/settings_file.h"

namespace {

constexpr int16_t LightGrey = 7;
constexpr int16_t Blue = 1;
constexpr int16_t CurrentVoiceRow = 3;
// Channel 0's key-on, block and F-number high bits (group B0 of voice 1):
// cleared once the sweep is over, and written from the cells again by the
// first refresh of the main loop.
constexpr int16_t Voice1KeyOnRegister = 0xB0;
constexpr int16_t KeyOff = 0;

// One mouse event a pass; a key typed at any time ends the loop after the
// next press has been applied and shown.
void EditUntilDone() {
    CurrentVoice = 1;
    std::string key;
    do {
        WaitForClick(CurrentVoice);
        if (CurrentVoice > 0) RefreshAll(CurrentVoice);
        SetCursor(CurrentVoiceRow, StatusColumn);
        PrintNumber(CurrentVoice, true);
        key = PollKey();
    } while (key.empty() && CurrentVoice > 0);
}

} // namespace

void RunEditor() {
    RecordDisplay();
    SwitchBreakCheckOff();

    InitialiseModel();
    SetTextMode();
    SetColours(LightGrey, Blue);
    ClearScreen();
    LoadSettings();
    SetUpMouse();
    DrawGlobalPanel();
    for (int16_t voice = 1; voice <= VoiceCount; ++voice) {
        DrawVoicePanel(voice);
        RefreshAll(voice);
    }
    WriteChipRegister(Voice1KeyOnRegister, KeyOff);

    EditUntilDone();
    SaveSettings();
    EndProgram();
}
