#pragma once

#include "pc/display.h"
#include "pc/dos.h"
#include "pc/host_interface.h"
#include "pc/keyboard.h"
#include "pc/mouse_driver.h"
#include "pc/port_bus.h"

// The emulated PC the program runs on: one of each unit, wired to one host.
//
// Every wait for input with time to spare (the mouse driver polled with
// nothing new, a key read that must wait) flushes the port bus first: the
// program has nothing more queued for the chip then, so logs and captures
// are complete up to the last refresh, whichever front end is in use.
//
// Interrupt vectors installed at power-on:
//   33h  0 when no mouse driver is loaded, else the driver's entry
//        (C800h:0010h, first byte 55h, a real handler's push bp)
class Pc {
    class WaitingHost : public Host {
    public:
        WaitingHost(Host& host, PortBus& ports) : host_(host), ports_(ports) {}
        VideoAdapter ProbeAdapter() override { return host_.ProbeAdapter(); }
        void Pump(int waitMs) override;

    private:
        Host& host_;
        PortBus& ports_;
    };

    // Declared first: the units below are built over it.
    WaitingHost waitingHost_;

public:
    static constexpr DosServices::FarPointer MouseDriverEntry{0xC800, 0x0010};
    static constexpr uint8_t MouseDriverFirstByte = 0x55;
    static constexpr uint8_t MouseInterrupt = 0x33;

    explicit Pc(Host& host, bool mouseDriverLoaded = true);

    // What a front end does when the user wants out some other way than the
    // mouse (a signal, a closed window): press the right button, which ends
    // editing with the cells saved, and type Escape unless a key is already
    // waiting, which answers a key prompt. A mouse reset clears the press,
    // so a front end that must be sure calls it on every wait.
    void EndEditing();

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
