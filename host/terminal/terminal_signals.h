#pragma once

#include <string>
#include <termios.h>

// The signals that matter while the program holds the terminal.
//
//   requests to end         (host/signals/end_signals.h) end editing the way
//                           the right button does, with one second's grace;
//                           the terminal is given back when the process ends
//                           by one
//   SIGWINCH                the terminal changed its size
//   SIGTSTP                 the front end gives the terminal back and stops
//                           the process (see Stop); left ignored when the
//                           program was started with it ignored
//   SIGCONT                 the process goes on after a stop: the front end
//                           takes the terminal again and redraws it
//   crashes                 (host/signals/end_signals.h) the terminal is
//                           given back, then the signal takes its usual course
//
// Handlers only set flags and wake the front end through the wake pipe of
// host/signals/end_signals.h, except where the process ends, where they
// write a prepared restore sequence straight to the terminal: nothing else
// is safe inside a signal handler.
namespace TerminalSignals {

// Installs the handlers for the terminal on ttyFd, whose modes are to go
// back to original. False with a message when the wake pipe cannot be made.
bool Install(int ttyFd, const termios& original, std::string& error);
// Puts the handlers back as they were, and leaves SIGINT and SIGQUIT ignored
// (see EndSignals::Uninstall).
void Uninstall();

// What a crash writes to the terminal to give it back.
void SetRestoreSequence(const std::string& bytes);

// A size change since the last call.
bool TakeResize();
// SIGTSTP since the last call.
bool TakeStop();
// SIGCONT since the last call.
bool TakeContinue();
// Stops the process as SIGTSTP's default action does; returns once it goes
// on, or at once when the system refuses to stop an orphaned process group.
void Stop();

} // namespace TerminalSignals
