#pragma once

#include "pc/display.h"
#include "pc/dos.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/mouse_driver.h"
#include "pc/port_bus.h"

// The emulated PC the program runs on: one of each unit, wired to one host.
//
// Interrupt vectors installed at power-on:
//   33h  0 when no mouse driver is loaded, else the driver's entry
//        (C800h:0010h, first byte 55h, a real handler's push bp)
struct Pc {
    static constexpr DosServices::FarPointer MouseDriverEntry{0xC800, 0x0010};
    static constexpr uint8_t MouseDriverFirstByte = 0x55;
    static constexpr uint8_t MouseInterrupt = 0x33;

    explicit Pc(Host& host, bool mouseDriverLoaded = true);

    Display display;
    KeyboardBuffer keyboard;
    MouseDriver mouse;
    DosServices dos;
    PortBus ports;
};

// The machine the program's procedures run on. Front ends and test fixtures
// set it before running any of them.
Pc& ThePc();
void SetThePc(Pc* pc);
