#include "host/terminal/terminal_signals.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

#include "host/signals/end_signals.h"
#include "pc/write_all.h"

namespace {

constexpr std::size_t MaxRestoreBytes = 256;
// The terminal's own signals, put back as they were by Uninstall.
constexpr int OwnSignals[] = {SIGWINCH, SIGTSTP, SIGCONT};

// Shared with the handlers: only lock-free atomics and plain buffers whose
// length is published last.
std::atomic<int> ttyFd{-1};
termios originalModes;
char restoreBytes[MaxRestoreBytes];
std::atomic<std::size_t> restoreLength{0};
std::atomic<bool> resized{false};
std::atomic<bool> stopRequested{false};
std::atomic<bool> continued{false};

struct sigaction previous[NSIG];

void GiveTerminalBack() {
    const int fd = ttyFd.load();
    if (fd < 0) return;
    WriteAll(fd, restoreBytes, restoreLength.load());
    tcsetattr(fd, TCSAFLUSH, &originalModes);
}

void OnResize(int) {
    resized.store(true);
    EndSignals::Wake();
}

// Stopping is left to the front end, between two writes to the terminal: a
// frame cut short would end on the main screen after the process goes on.
void OnStop(int) {
    stopRequested.store(true);
    EndSignals::Wake();
}

void OnContinue(int) {
    continued.store(true);
    EndSignals::Wake();
}

struct sigaction Action(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = handler == SIG_DFL ? 0 : SA_RESTART;
    return action;
}

void Handle(int signal, void (*handler)(int)) {
    const struct sigaction action = Action(handler);
    sigaction(signal, &action, &previous[signal]);
}

} // namespace

namespace TerminalSignals {

bool Install(int fd, const termios& original, std::string& error) {
    originalModes = original;
    restoreLength.store(0);
    ttyFd.store(fd);
    resized.store(false);
    stopRequested.store(false);
    continued.store(false);
    if (!EndSignals::Install(GiveTerminalBack, error)) {
        ttyFd.store(-1);
        return false;
    }
    Handle(SIGWINCH, OnResize);
    // Whoever started the program with SIGTSTP ignored wants it never stopped.
    Handle(SIGTSTP, OnStop);
    if (previous[SIGTSTP].sa_handler == SIG_IGN) sigaction(SIGTSTP, &previous[SIGTSTP], nullptr);
    Handle(SIGCONT, OnContinue);
    return true;
}

void Uninstall() {
    for (int signal : OwnSignals) sigaction(signal, &previous[signal], nullptr);
    EndSignals::Uninstall();
    ttyFd.store(-1);
    restoreLength.store(0);
}

void SetRestoreSequence(const std::string& bytes) {
    restoreLength.store(0);
    const std::size_t length = std::min(bytes.size(), MaxRestoreBytes);
    std::memcpy(restoreBytes, bytes.data(), length);
    restoreLength.store(length);
}

bool TakeResize() { return resized.exchange(false); }

bool TakeStop() { return stopRequested.exchange(false); }

bool TakeContinue() { return continued.exchange(false); }

void Stop() {
    const struct sigaction stop = Action(SIG_DFL);
    sigaction(SIGTSTP, &stop, nullptr);
    std::raise(SIGTSTP);
    const struct sigaction caught = Action(OnStop);
    sigaction(SIGTSTP, &caught, nullptr);
}

} // namespace TerminalSignals
