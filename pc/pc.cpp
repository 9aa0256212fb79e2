#include "pc/pc.h"

#include <cassert>

namespace {
Pc* machine = nullptr;
}

Pc::Pc(Host& host, bool mouseDriverLoaded)
    : display(host), keyboard(host), mouse(display, host) {
    if (mouseDriverLoaded) dos.InstallHandler(MouseInterrupt, MouseDriverEntry, MouseDriverFirstByte);
}

Pc& ThePc() {
    assert(machine && "no PC installed");
    return *machine;
}

void SetThePc(Pc* pc) { machine = pc; }
