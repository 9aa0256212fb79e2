#pragma once

#include <string>
#include <termios.h>

// The signals that matter while the program holds the terminal.
//
//   SIGTERM SIGHUP SIGINT   end editing the way the right button does; a
//                           second one ends the process at once
//   SIGWINCH                the terminal changed its size
//   SIGSEGV SIGBUS SIGFPE   a crash: the terminal is given back, then the
//   SIGABRT                 signal takes its usual course (core dump)
//
// Handlers only set flags and wake the front end through a pipe, except on
// a crash, where they write a prepared restore sequence straight to the
// terminal: nothing else is safe inside a signal handler.
namespace TerminalSignals {

// Installs the handlers for the terminal on ttyFd, whose modes are to go
// back to original. False with a message when the wake pipe cannot be made.
bool Install(int ttyFd, const termios& original, std::string& error);
void Uninstall();

// What a crash writes to the terminal to give it back.
void SetRestoreSequence(const std::string& bytes);

// Readable when a signal has arrived; drained by TakeWakeUps.
int WakeFd();
void TakeWakeUps();
// A size change since the last call.
bool TakeResize();
// SIGTERM, SIGHUP or SIGINT has arrived.
bool EndRequested();

} // namespace TerminalSignals
