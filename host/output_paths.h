#pragma once

#include <string>
#include <vector>

#include "host/options.h"

// The files the program writes besides savedata.dat, each with the option
// that names it. A new output option joins the table in output_paths.cpp,
// and with it the check below.
struct OutputPath {
    std::string option;
    std::string path;
};

std::vector<OutputPath> OutputPaths(const HostOptions& options);

// Run before any output is opened. Empty when every output is a file of its
// own; otherwise why not, naming both sides: an output that is the settings
// file or another output (the same device and inode when the file exists,
// the same path with every symbolic link followed when it does not yet), or
// one that is no plain file (a FIFO with no reader, a socket, a directory)
// and could block the program or take nothing. Character devices such as
// /dev/null pass.
std::string CheckOutputPaths(const std::vector<OutputPath>& outputs, const std::string& settingsPath);
