/*
 * Wires the units to one host through a wrapper that flushes the ports before a pump that may
 * wait, and holds the machine ThePc returns.
 */
#include "pc/pc.h"

#include <cassert>

namespace {
Pc* machine = nullptr;
}

void Pc::WaitingHost::Pump(int waitMs) {
    if (waitMs > 0) ports_.Flush();
    host_.Pump(waitMs);
}

// The bus is only named here, not used, before it is built.
Pc::Pc(Host& host, bool mouseDriverLoaded)
    : waitingHost_(host, ports), display(waitingHost_), keyboard(waitingHost_), mouse(display, waitingHost_) {
    if (mouseDriverLoaded) dos.InstallHandler(MouseInterrupt, MouseDriverEntry, MouseDriverFirstByte);
}

void Pc::EndEditing() {
    mouse.HostButton(MouseDriver::RightButton, true);
    // The release leaves the press counted, but the button no longer reads as down.
    mouse.HostButton(MouseDriver::RightButton, false);
    if (keyboard.Count() == 0) keyboard.Push(BiosKeyForCharacter(EscapeCharacter));
}

Pc& ThePc() {
    assert(machine && "no PC installed");
    return *machine;
}

void SetThePc(Pc* pc) { machine = pc; }
