#pragma once

#include <memory>
#include <string>

#include "host/options.h"

class ChipSink;
class PortBus;

// What the chip writes become: an emulated core behind a sound device, a
// real card, recordings and captures, as the options ask.
class Sound {
public:
    virtual ~Sound() = default;

    // Starts the chip and the sound device. Null, with a message, only when
    // the options cannot be honoured at all (a real card that is absent or
    // not permitted, a recording that cannot be created): the program then
    // ends before the screen is set up. A sound device that cannot be opened
    // is not such a failure: the editor runs silently and Notes() says why.
    static std::unique_ptr<Sound> Start(const HostOptions& options, std::string& error);

    // Connects the chip to the port bus; writes flow from then on.
    virtual void Attach(PortBus& ports) = 0;
    // The same chip for a stage laid between the port bus and it (test
    // notes): what the stage writes is played, recorded and captured as
    // the bus's writes are.
    virtual ChipSink& Chip() = 0;
    // Renders to the end, closes the device and finishes every file.
    virtual void Finish() = 0;
    // Lines for standard error after the end (a device that failed, ...).
    virtual std::string Notes() const = 0;
};

// For --audio list: the names of the sound devices, one a line, or a line
// that says why there are none. main prints it and ends.
std::string AudioDeviceList();

// For --help: the --chip choices and which global bits each one honours.
std::string ChipCoresHelp();
