#pragma once

#include <memory>
#include <string>

#include "host/options.h"
#include "pc/host_interface.h"

class ChipMonitor;
class Pc;

// A front end presents the emulated PC to the user (a terminal, a window)
// and feeds it the user's input. main opens it, builds the PC over it,
// runs the program, and closes it at every end; every call comes from the
// program's one thread. A user who wants out other than by the mouse (a
// signal, a closed window) is answered with Pc::EndEditing, so that the
// cells are saved.
class FrontEnd : public Host {
public:
    // main calls it first. Takes hold of the terminal or display; false with
    // a message for the user when there is none to be had, and main then
    // ends with status 1.
    virtual bool Open(std::string& error) = 0;
    // main asks it after Open: whether a pointing device can reach the
    // program (the mouse driver is then loaded).
    virtual bool HasMouse() const = 0;
    // main calls it once the PC is built, before the program starts. The
    // front end keeps the PC to feed, and owes the DOS services the answer
    // to which standard handles are the console (the key prompt waits for a
    // key only then).
    virtual void Attach(Pc& pc) = 0;
    // The chip monitor to show beside the screen, set before Open when the
    // options want one. It takes the clicks that land on it, never the PC.
    virtual void AttachMonitor(ChipMonitor& monitor) = 0;
    // main calls it at every end. Gives the terminal or display back as it
    // was found. Safe to call twice.
    virtual void Close() = 0;
    // main prints them after Close: lines for standard error (why the
    // screen could not be set up, and the like); empty when all went well.
    virtual std::string Notes() const { return {}; }
};

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd(const HostOptions& options);
std::unique_ptr<FrontEnd> MakeWindowFrontEnd(const HostOptions& options);
