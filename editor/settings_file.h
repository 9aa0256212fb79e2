#pragma once

// savedata.dat in the current directory: the 1,200 used cells, one quoted
// item a line, global cells first, then voices 1..18.
inline constexpr const char* SettingsFileName = "savedata.dat";

void LoadSettings();
void SaveSettings();
