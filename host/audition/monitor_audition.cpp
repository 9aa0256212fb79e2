/*
 * Turns key events into Audition notes, with held_ telling a first press from a repeat and a
 * release.
 */
#include "host/audition/monitor_audition.h"

#include "host/audition/play_keys.h"

bool MonitorAudition::PlayKey(const PlayKeyEvent& event) {
    const auto held = held_.find(event.key);
    if (!event.pressed) {
        if (held == held_.end()) return false;
        audition_.NoteOff(held->second);
        held_.erase(held);
        return true;
    }
    // Looked up by key alone, so a repeat starts no second note even after the octave has moved.
    if (held != held_.end()) return true;
    const int note = PlayKeyNote(event.key, event.octaveShift);
    if (note < 0) return false;
    if (event.releaseReported) {
        held_.emplace(event.key, note);
        audition_.NoteOn(note);
    } else {
        audition_.NoteOnGated(note);
    }
    return true;
}
