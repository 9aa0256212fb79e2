#pragma once

#include <string>

// Where a failing step called for the report: the source file and line of
// the call, which the report turns into its "segment:offset" location.
struct CodeLocation {
    const char* file;
    unsigned line;
    static constexpr CodeLocation Here(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) {
        return {file, line};
    }
};

// The program's entry and its three ways to end. None of them returns: the
// process ends through DOS function 4Ch with status 0.
[[noreturn]] void RunEditor();
[[noreturn]] void StopProgram();
[[noreturn]] void ReportRunTimeError(const std::string& message,
                                     CodeLocation where = CodeLocation::Here());
