/*
 * Checks what TerminalSignals does when a signal reaches the process, running each case in a
 * forked child because some of them end it. The child installs the handlers on a pipe that stands
 * in for the terminal, registers the restore sequence, then runs the case. The parent compares the
 * exit status and the bytes left in the pipe.
 */
#include "host/terminal/terminal_signals.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "host/signals/end_signals.h"

namespace {

constexpr char Restore[] = "\x1b[?1049l\x1b[?25h";

struct Ending {
    int status;          // exit status, or 128 plus the signal that ended the child
    std::string written; // what reached the terminal
};

// Runs body in a child whose terminal is a pipe the parent reads.
Ending EndOfChild(const std::function<void()>& body) {
    int terminal[2];
    if (pipe(terminal) != 0) return {-1, {}};
    const pid_t child = fork();
    if (child == 0) {
        close(terminal[0]);
        // SIGALRM after ten seconds keeps a stuck child from holding the parent in waitpid.
        alarm(10);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::string error;
        if (!TerminalSignals::Install(terminal[1], termios{}, error)) _exit(100);
        TerminalSignals::SetRestoreSequence(Restore);
        body();
        _exit(0);
    }
    // The parent must drop its own write end, or the read loop below would never see end of file.
    close(terminal[1]);
    int status = 0;
    // Reading starts only after the child has ended, so its output must fit in the pipe's buffer.
    waitpid(child, &status, 0);
    std::string written;
    char buffer[64];
    for (ssize_t n; (n = read(terminal[0], buffer, sizeof buffer)) > 0;) written.append(buffer, n);
    close(terminal[0]);
    return {WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status), written};
}

TEST(TerminalSignals, TheTerminalIsGivenBackBeforeASignalEndsTheProcess) {
    const struct {
        const char* what;
        int first, second;
    } cases[] = {{"a crash", SIGSEGV, 0}, {"a second request", SIGTERM, SIGINT}};
    for (const auto& [what, first, second] : cases) {
        const Ending ending = EndOfChild([first = first, second = second] {
            raise(first);
            if (second) raise(second);
            _exit(101);
        });
        // The first signal decides the status: SIGTERM then SIGINT must give 128 + 15 = 143, while
        // 101 means the child outlived both.
        EXPECT_EQ(ending.status, 128 + first) << what;
        EXPECT_EQ(ending.written, Restore) << what;
    }
}

TEST(TerminalSignals, ResizeStopAndContinueAreLeftToTheFrontEndAndWakeIt) {
    const struct {
        int signal;
        bool (*take)();
    } cases[] = {{SIGWINCH, TerminalSignals::TakeResize},
                 {SIGTSTP, TerminalSignals::TakeStop},
                 {SIGCONT, TerminalSignals::TakeContinue}};
    for (const auto& [signal, take] : cases) {
        const Ending ending = EndOfChild([signal = signal, take = take] {
            raise(signal);
            pollfd wake{EndSignals::WakeFd(), POLLIN, 0};
            // A zero timeout suffices, since raise returns only after the handler has run.
            if (poll(&wake, 1, 0) != 1) _exit(101);
            // The first take reports the signal and clears it, so the second must return false.
            if (!take() || take()) _exit(102);
            if (EndSignals::EndRequested()) _exit(103);
            TerminalSignals::Uninstall();
        });
        EXPECT_EQ(ending.status, 0) << strsignal(signal);
        EXPECT_EQ(ending.written, "") << strsignal(signal);
    }
}

} // namespace
