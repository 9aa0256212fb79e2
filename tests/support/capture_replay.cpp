/*
 * Plays a capture through an AdPlug player into a RecordingOpl, whose clock Replay moves on
 * between updates so that each write gets its time.
 */
#include "tests/support/capture_replay.h"

#include <adplug/dro2.h>
#include <adplug/fprovide.h>
#include <adplug/vgm.h>
#include <gtest/gtest.h>

std::ostream& operator<<(std::ostream& out, const TimedWrite& w) {
    return out << "{" << w.at << ", " << std::hex << w.reg << " <- " << w.value << std::dec << "}";
}

RecordingOpl Replay(const std::string& path, std::unique_ptr<CPlayer> (*make)(Copl*)) {
    RecordingOpl opl;
    std::unique_ptr<CPlayer> player = make(&opl);
    if (!player->load(path, CProvider_Filesystem())) {
        ADD_FAILURE() << "AdPlug cannot load " << path;
        return opl;
    }
    // Loading may already write to the chip; only what the updates write is kept.
    opl.writes.clear();
    opl.times.clear();
    for (bool more = true; more;) {
        more = player->update();
        // The rate is asked for after each update, since a player may change it.
        opl.now += 1.0 / player->getrefresh();
    }
    return opl;
}

std::unique_ptr<CPlayer> MakeDroPlayer(Copl* opl) { return std::make_unique<Cdro2Player>(opl); }
std::unique_ptr<CPlayer> MakeVgmPlayer(Copl* opl) { return std::make_unique<CvgmPlayer>(opl); }
