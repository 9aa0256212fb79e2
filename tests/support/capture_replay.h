#pragma once

#include <adplug/opl.h>
#include <adplug/player.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

struct TimedWrite {
    int64_t at; // ns for what was written; ms (DRO) or 44.1 kHz samples (VGM) for what was replayed
    int reg;
    int value;
    bool operator==(const TimedWrite&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TimedWrite& w);

// AdPlug's players drive this chip; it keeps what they write and when.
class RecordingOpl : public Copl {
public:
    void write(int reg, int val) override {
        writes.push_back({0, reg, val});
        times.push_back(now);
    }
    void init() override {}
    double now = 0; // seconds
    std::vector<TimedWrite> writes;
    std::vector<double> times;
};

// Replays a capture as adplay would: update, then wait 1 / refresh seconds.
RecordingOpl Replay(const std::string& path, std::unique_ptr<CPlayer> (*make)(Copl*));

std::unique_ptr<CPlayer> MakeDroPlayer(Copl* opl);
std::unique_ptr<CPlayer> MakeVgmPlayer(Copl* opl);
