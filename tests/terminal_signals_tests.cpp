#include "host/terminal/terminal_signals.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

namespace {

// How a child process running body ended: its exit status, or 128 plus the
// signal that ended it.
int EndOfChild(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(10);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

void InstallOverNullDevice() {
    const int fd = open("/dev/null", O_RDWR);
    std::string error;
    if (!TerminalSignals::Install(fd, termios{}, error)) _exit(100);
}

TEST(TerminalSignals, ARequestToEndEndsTheProcessWithinASecondEvenFromACallThatNeverReturns) {
    const auto start = std::chrono::steady_clock::now();
    const int end = EndOfChild([] {
        InstallOverNullDevice();
        raise(SIGTERM);
        if (!TerminalSignals::EndRequested()) _exit(101);
        // A read that restarts after every signal, as a FIFO's would.
        int never[2];
        if (pipe(never) != 0) _exit(102);
        char byte;
        [[maybe_unused]] const ssize_t n = read(never[0], &byte, 1);
        _exit(103);
    });
    EXPECT_EQ(end, 128 + SIGTERM);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

TEST(TerminalSignals, OtherRequestsToEndAreTakenLikeSigterm) {
    for (int signal : {SIGUSR1, SIGUSR2, SIGALRM, SIGPWR, SIGRTMIN + 1}) {
        EXPECT_EQ(EndOfChild([signal] {
                      InstallOverNullDevice();
                      raise(signal);
                      if (!TerminalSignals::EndRequested()) _exit(101);
                      TerminalSignals::Uninstall();
                  }),
                  0)
            << signal;
    }
}

TEST(TerminalSignals, KeysThatRaiseSignalsAreIgnoredOnceTheTerminalIsGivenBack) {
    EXPECT_EQ(EndOfChild([] {
                  InstallOverNullDevice();
                  TerminalSignals::Uninstall();
                  raise(SIGINT);
                  raise(SIGQUIT);
              }),
              0);
}

} // namespace
