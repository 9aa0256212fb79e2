#pragma once

#include <memory>
#include <string>

#include "host/options.h"
#include "pc/host_interface.h"

class ChipMonitor;
class Pc;

// A front end presents the emulated PC to the user (a terminal, a window)
// and feeds it the user's input. main opens it, builds the PC over it,
// runs the program, and closes it at every end.
class FrontEnd : public Host {
public:
    // Takes hold of the terminal or display. False with a message for the
    // user when there is none to be had.
    virtual bool Open(std::string& error) = 0;
    // Whether a pointing device can reach the program (the mouse driver is
    // then loaded).
    virtual bool HasMouse() const = 0;
    // The PC to feed; set before the program starts.
    virtual void Attach(Pc& pc) = 0;
    // The chip monitor to show beside the screen, set before Open when the
    // options want one. It takes the clicks that land on it, never the PC.
    virtual void AttachMonitor(ChipMonitor& monitor) = 0;
    // Gives the terminal or display back as it was found. Safe to call twice.
    virtual void Close() = 0;
    // Lines for standard error once the screen is given back (why the
    // screen could not be set up, and the like); empty when all went well.
    virtual std::string Notes() const { return {}; }
};

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options);
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options);
