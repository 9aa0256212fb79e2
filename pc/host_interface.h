#pragma once

// What a front end (terminal, window, test script) provides to the emulated PC.
//
// The PC never blocks on its own: when the program waits for input (the mouse
// driver polled with nothing new, a key read that must wait) it asks the host
// to present the display and to take pending input, waiting a bounded time.

enum class VideoAdapter { Monochrome, Cga, Ega, Mcga, Vga };

class Host {
public:
    virtual ~Host() = default;

    // The adapter that the screen behind this host amounts to: Vga when it can
    // show 80 columns by 50 rows. The display calls it when the program checks
    // for a VGA, so a front end may first try to make room (resize a terminal,
    // open a window); the answer then holds for the rest of the run.
    virtual VideoAdapter ProbeAdapter() = 0;

    // Presents display memory if it changed, then moves pending input into the
    // keyboard buffer and the mouse driver. The keyboard and the mouse driver
    // call it, on the program's thread, whenever the program looks for input;
    // with waitMs > 0 the port bus has been flushed first. With waitMs > 0 and
    // no input pending the host owes a wait of up to that long for some, and
    // a return as soon as input comes; with 0 it must never wait.
    virtual void Pump(int waitMs) = 0;
};
