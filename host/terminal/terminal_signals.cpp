#include "host/terminal/terminal_signals.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "host/end_signals.h"
#include "pc/write_all.h"

namespace {

// The signals that keys raise once the terminal is back in its own modes.
constexpr int TypedSignals[] = {SIGINT, SIGQUIT};
// After a request to end, how long the editor has to save and give the
// terminal back before the request takes its default course.
constexpr unsigned EndGraceSeconds = 1;
constexpr std::size_t MaxRestoreBytes = 256;

// Shared with the handlers: only lock-free atomics and plain buffers whose
// length is published last.
int ttyFd = -1;
termios originalModes;
int wakePipe[2] = {-1, -1};
char restoreBytes[MaxRestoreBytes];
std::atomic<std::size_t> restoreLength{0};
std::atomic<bool> endRequested{false};
std::atomic<int> firstEndSignal{0};
std::atomic<bool> resized{false};
std::atomic<bool> stopRequested{false};
std::atomic<bool> continued{false};

struct sigaction previous[NSIG];

void Wake() {
    const int saved = errno;
    const char byte = 0;
    // A full pipe has wake-ups enough already.
    [[maybe_unused]] const ssize_t n = write(wakePipe[1], &byte, 1);
    errno = saved;
}

void GiveTerminalBack() {
    if (ttyFd < 0) return;
    WriteAll(ttyFd, restoreBytes, restoreLength.load());
    tcsetattr(ttyFd, TCSAFLUSH, &originalModes);
}

void EndNow(int signal) {
    GiveTerminalBack();
    std::signal(signal, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    std::raise(signal);
}

// The first request sets the flag and starts the grace time, whose end
// (SIGALRM) counts as a second request. A second request ends the process
// at once, by the first request's signal: the user will not wait, or the
// editor is stuck in a call that does not return.
void OnEnd(int signal) {
    int first = 0;
    if (!firstEndSignal.compare_exchange_strong(first, signal)) {
        EndNow(first);
        return;
    }
    endRequested.store(true);
    alarm(EndGraceSeconds);
    Wake();
}

void OnResize(int) {
    resized.store(true);
    Wake();
}

// Stopping is left to the front end, between two writes to the terminal: a
// frame cut short would end on the main screen after the process goes on.
void OnStop(int) {
    stopRequested.store(true);
    Wake();
}

void OnContinue(int) {
    continued.store(true);
    Wake();
}

void OnCrash(int signal) {
    GiveTerminalBack();
    // SA_RESETHAND has put the default action back; SA_NODEFER lets the
    // signal through again at once.
    std::raise(signal);
}

struct sigaction Action(void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    return action;
}

void Handle(int signal, void (*handler)(int), int flags) {
    const struct sigaction action = Action(handler, flags);
    sigaction(signal, &action, &previous[signal]);
}

// A signal that a library or the parent has already taken over or ignored
// stays theirs.
void HandleIfDefault(int signal, void (*handler)(int), int flags) {
    sigaction(signal, nullptr, &previous[signal]);
    if (previous[signal].sa_handler == SIG_DFL && !(previous[signal].sa_flags & SA_SIGINFO)) {
        Handle(signal, handler, flags);
    }
}

} // namespace

namespace TerminalSignals {

bool Install(int fd, const termios& original, std::string& error) {
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    ttyFd = fd;
    originalModes = original;
    endRequested.store(false);
    firstEndSignal.store(0);
    resized.store(false);
    stopRequested.store(false);
    continued.store(false);
    for (int signal : EndSignals::Requests) Handle(signal, OnEnd, SA_RESTART);
    EndSignals::ForEachOtherRequest([](int signal) { HandleIfDefault(signal, OnEnd, SA_RESTART); });
    Handle(SIGWINCH, OnResize, SA_RESTART);
    // Whoever started the program with SIGTSTP ignored wants it never stopped.
    Handle(SIGTSTP, OnStop, SA_RESTART);
    if (previous[SIGTSTP].sa_handler == SIG_IGN) sigaction(SIGTSTP, &previous[SIGTSTP], nullptr);
    Handle(SIGCONT, OnContinue, SA_RESTART);
    for (int signal : EndSignals::Crashes) Handle(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
    for (int signal : EndSignals::OtherCrashes) HandleIfDefault(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
    return true;
}

void Uninstall() {
    alarm(0);
    // The process is about to end: a Ctrl+C or Ctrl+\ now must not take the
    // end-of-run notes with it, so those two go straight to ignored.
    const auto restore = [](int signal) {
        if (std::find(std::begin(TypedSignals), std::end(TypedSignals), signal) != std::end(TypedSignals)) {
            std::signal(signal, SIG_IGN);
        } else {
            sigaction(signal, &previous[signal], nullptr);
        }
    };
    for (int signal : EndSignals::Requests) restore(signal);
    EndSignals::ForEachOtherRequest(restore);
    for (int signal : {SIGWINCH, SIGTSTP, SIGCONT}) restore(signal);
    for (int signal : EndSignals::Crashes) restore(signal);
    for (int signal : EndSignals::OtherCrashes) restore(signal);
    ttyFd = -1;
    restoreLength.store(0);
    for (int& fd : wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void SetRestoreSequence(const std::string& bytes) {
    restoreLength.store(0);
    const std::size_t length = std::min(bytes.size(), MaxRestoreBytes);
    std::memcpy(restoreBytes, bytes.data(), length);
    restoreLength.store(length);
}

int WakeFd() { return wakePipe[0]; }

void TakeWakeUps() {
    char buffer[64];
    while (read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool TakeResize() { return resized.exchange(false); }

bool EndRequested() { return endRequested.load(); }

bool TakeStop() { return stopRequested.exchange(false); }

bool TakeContinue() { return continued.exchange(false); }

void Stop() {
    const struct sigaction stop = Action(SIG_DFL, 0);
    sigaction(SIGTSTP, &stop, nullptr);
    std::raise(SIGTSTP);
    const struct sigaction caught = Action(OnStop, SA_RESTART);
    sigaction(SIGTSTP, &caught, nullptr);
}

} // namespace TerminalSignals
