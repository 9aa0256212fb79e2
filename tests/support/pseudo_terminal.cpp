/*
 * Opens a pseudo-terminal pair and gathers, on a thread of its own, the bytes written to the
 * slave. The thread appends to bytes_ under mutex_, and Take and FirstByte read under the same
 * lock. Setting stop_ ends the thread, which has to be joined before the master it polls is
 * closed.
 */
#include "tests/support/pseudo_terminal.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <utility>

PseudoTerminal::PseudoTerminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    // A failure here leaves no thread, an empty name and slave_ at -1, which the destructor copes
    // with.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    name_ = ptsname(master_);
    slave_ = open(name_.c_str(), O_RDWR | O_NOCTTY);
    reader_ = std::thread([this] { Read(); });
}

PseudoTerminal::~PseudoTerminal() {
    Hangup();
    if (slave_ >= 0) close(slave_);
}

std::vector<uint8_t> PseudoTerminal::Take() {
    // No size equals SIZE_MAX, so a call sleeps at least twice, 200 ms, even when nothing arrives.
    for (std::size_t seen = SIZE_MAX;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard lock(mutex_);
        if (bytes_.size() == seen) break;
        seen = bytes_.size();
    }
    std::lock_guard lock(mutex_);
    return std::exchange(bytes_, {});
}

std::chrono::steady_clock::time_point PseudoTerminal::FirstByte() {
    std::lock_guard lock(mutex_);
    return firstByte_;
}

void PseudoTerminal::Hangup() {
    StopReading();
    if (master_ >= 0) close(master_);
    master_ = -1;
}

void PseudoTerminal::StopReading() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
}

void PseudoTerminal::Read() {
    uint8_t buffer[4096];
    while (!stop_) {
        pollfd ready = {master_, POLLIN, 0};
        // The 20 ms limit lets the loop see stop_ on a silent line, so the join in StopReading
        // returns soon.
        if (poll(&ready, 1, 20) <= 0) continue;
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) continue;
        std::lock_guard lock(mutex_);
        if (firstByte_ == std::chrono::steady_clock::time_point{}) firstByte_ = std::chrono::steady_clock::now();
        bytes_.insert(bytes_.end(), buffer, buffer + n);
    }
}
