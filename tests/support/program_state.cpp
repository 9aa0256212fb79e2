/*
 * Runs the program's own reset and start-up functions in a fixed order: StartEditorScreen resets
 * first, so the console and the model start from reset globals.
 */
#include "tests/support/program_state.h"

#include "console/text_console.h"
#include "editor/panels.h"
#include "editor/register_model.h"
#include "support/mouse_services.h"

void ResetProgramState() {
    ResetModel();
    ResetConsole();
    ResetMouseServices();
}

void StartConsole() {
    RecordDisplay();
    SetTextMode();
    SetColours(7, 1);
    ClearScreen();
}

void StartEditorScreen() {
    ResetProgramState();
    StartConsole();
    InitialiseModel();
    DrawGlobalPanel();
}
