#pragma once

#include <string>
#include <termios.h>

// The signals that matter while the program holds the terminal.
//
//   requests to end         (host/end_signals.h) end editing the way the
//                           right button does; a second one ends the process
//                           at once, and so does the end of one second's
//                           grace (SIGALRM), should a call that does not
//                           return hold the editor up
//   SIGWINCH                the terminal changed its size
//   SIGTSTP                 the front end gives the terminal back and stops
//                           the process (see Stop); left ignored when the
//                           program was started with it ignored
//   SIGCONT                 the process goes on after a stop: the front end
//                           takes the terminal again and redraws it
//   crashes                 (host/end_signals.h) the terminal is given back,
//                           then the signal takes its usual course
//
// Handlers only set flags and wake the front end through a pipe, except
// where the process ends, where they write a prepared restore sequence
// straight to the terminal: nothing else is safe inside a signal handler.
namespace TerminalSignals {

// Installs the handlers for the terminal on ttyFd, whose modes are to go
// back to original. False with a message when the wake pipe cannot be made.
bool Install(int ttyFd, const termios& original, std::string& error);
// Puts the handlers back as they were, and leaves SIGINT and SIGQUIT ignored:
// the process is ending, and Ctrl+C or Ctrl+\ typed once the terminal is
// back must not lose what it still has to say.
void Uninstall();

// What a crash writes to the terminal to give it back.
void SetRestoreSequence(const std::string& bytes);

// Readable when a signal has arrived; drained by TakeWakeUps.
int WakeFd();
void TakeWakeUps();
// A size change since the last call.
bool TakeResize();
// A request to end has arrived.
bool EndRequested();
// SIGTSTP since the last call.
bool TakeStop();
// SIGCONT since the last call.
bool TakeContinue();
// Stops the process as SIGTSTP's default action does; returns once it goes
// on, or at once when the system refuses to stop an orphaned process group.
void Stop();

} // namespace TerminalSignals
