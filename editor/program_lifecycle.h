#pragma once

// The program's entry: the start-up, the main loop, the save and the normal
// end (editor/program_end.h has the ends). It does not return: the process
// ends through DOS function 4Ch with status 0.
[[noreturn]] void RunEditor();
