#pragma once

#include <string>

#include "host/options.h"

// Runs one of the command-line operations on savedata.dat in the current
// directory. Returns the exit status: 0 when done, 2 when it could not be
// done, and then savedata.dat is as it was. What it has to say goes to out
// (the result) and notes (warnings and errors).
int RunInstrumentOperation(const InstrumentOperation& operation, std::string& out, std::string& notes);
