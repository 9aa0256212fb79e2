#pragma once

#include <csignal>

// The signals whose default action ends the process, as the front ends take
// them. SIGPIPE and SIGXFSZ are not here: the program ignores them, so that a
// write fails instead (a vanished reader, a file-size limit: "Disk full").
//
//   requests to end, saved like the right button:
//     SIGTERM SIGHUP SIGINT                        always taken
//     SIGUSR1 SIGUSR2 SIGALRM SIGVTALRM SIGPROF    taken where no one has
//     SIGSTKFLT SIGPWR SIGIO, SIGRTMIN..SIGRTMAX   taken them over before
//   crashes, the terminal given back before the core dump:
//     SIGSEGV SIGBUS SIGFPE SIGABRT                always taken
//     SIGQUIT SIGILL SIGTRAP SIGSYS SIGXCPU        where no one has before
namespace EndSignals {

inline constexpr int Requests[] = {SIGTERM, SIGHUP, SIGINT};
inline constexpr int OtherRequests[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGSTKFLT, SIGPWR, SIGIO};
inline constexpr int Crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
inline constexpr int OtherCrashes[] = {SIGQUIT, SIGILL, SIGTRAP, SIGSYS, SIGXCPU};

// Calls visit for every other request, the real-time signals included.
template <typename Visit>
void ForEachOtherRequest(Visit visit) {
    for (int signal : OtherRequests) visit(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) visit(signal);
}

} // namespace EndSignals
