#pragma once

#include <string>
#include <termios.h>

// The signals that matter while the program holds the terminal.
//
//   SIGTERM SIGHUP SIGINT   end editing the way the right button does; a
//                           second one ends the process at once
//   SIGWINCH                the terminal changed its size
//   SIGTSTP                 the front end gives the terminal back and stops
//                           the process (see Stop); left ignored when the
//                           program was started with it ignored
//   SIGCONT                 the process goes on after a stop: the front end
//                           takes the terminal again and redraws it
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
// SIGTSTP since the last call.
bool TakeStop();
// SIGCONT since the last call.
bool TakeContinue();
// Stops the process as SIGTSTP's default action does; returns once it goes
// on, or at once when the system refuses to stop an orphaned process group.
void Stop();

} // namespace TerminalSignals
