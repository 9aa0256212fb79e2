#pragma once

// The program's globals as a new process has them, and the screen its
// start-up leaves, for fixtures that must not depend on the tests before them.

// The console, the register model and the mouse services' press positions to
// their program-start state; a test running several programs calls it before each.
void ResetProgramState();

// The start-up order of the program: record the display, 80 × 50, light grey
// on blue, clear. Needs a host whose machine is installed.
void StartConsole();

// The editor as its start-up leaves it before the first refresh: a reset,
// the console started, the model initialised and the global panel drawn.
void StartEditorScreen();
