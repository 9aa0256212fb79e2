#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A pseudo-terminal standing in for a board's USB serial port: the program
// opens the slave by name, the test reads the master.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    const std::string& Name() const { return name_; }
    // Held open by the test, so that the line does not hang up between
    // opens and its settings can be read.
    int Slave() const { return slave_; }

    // What has arrived since the last call, once the line has been quiet
    // for a moment.
    std::vector<uint8_t> Take();
    std::chrono::steady_clock::time_point FirstByte();
    // Stops reading and closes the master: the slave's writes fail from now on.
    void Hangup();
    // Stops reading only: the slave's writes fill the buffer and then wait.
    void StopReading();

private:
    void Read();

    int master_ = -1;
    int slave_ = -1;
    std::string name_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<uint8_t> bytes_;
    std::chrono::steady_clock::time_point firstByte_{};
};
