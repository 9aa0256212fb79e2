#pragma once

#include <string>

// What the command line asks of the host. With no options the program is
// the plain editor: terminal, default chip core, default sound device.
struct HostOptions {
    bool help = false;
    bool version = false;
    bool noMouse = false;
    bool window = false;
    std::string portLog;        // --port-log FILE
    std::string audio;          // --audio DEVICE|list|none; empty: default device
    std::string chip = "nuked"; // --chip nuked|mame|dosbox|ken|hardware|none
    std::string wav;            // --wav FILE
    std::string capture;        // --capture FILE.dro|FILE.vgm
    std::string font;           // --font FILE (window)
    int scale = 2;              // --scale N (window)
    // Test notes: where MIDI comes from, how long a key without a release sounds.
    std::string midi;           // --midi alsa|jack|none; empty: alsa where the sequencer exists
    int gateMs = 400;           // --gate MS
};

// Parses argv. On a usage error returns false and puts the message in error.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);

// The text of --help. chipCores, from the sound side, describes the --chip
// choices and goes under that option.
std::string HostHelp(const std::string& chipCores);
