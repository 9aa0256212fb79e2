#pragma once

#include <string>

// The program's ends: the normal end after saving, the stop after the
// missing-mouse message, and the run-time error report through which every
// failing file or screen step ends the program. None returns: the exit
// sequence closes every file, prompts for a key after a stop or a report
// (when standard input and output are both the console), restores the
// display and Ctrl+Break checking, and ends the process through DOS
// function 4Ch with status 0.
//
// The console ends the program through the report when the screen cannot be
// set up, and the report writes through the console: the two call each
// other, and no other unit joins them.

// Where a failing step called for the report: the source file and line of
// the call, which the report turns into its "segment:offset" location.
struct CodeLocation {
    const char* file;
    unsigned line;
    static constexpr CodeLocation Here(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return {file, line};
    }
};

// Records the system's Ctrl+Break checking, which the exit sequence
// restores, and switches it off for the run.
void SwitchBreakCheckOff();

[[noreturn]] void EndProgram();
[[noreturn]] void StopProgram();
[[noreturn]] void ReportRunTimeError(const std::string& message, CodeLocation where = CodeLocation::Here());
