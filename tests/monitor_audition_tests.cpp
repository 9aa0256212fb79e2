/*
 * Plays the computer keyboard as a piano through MonitorAudition, which turns key events into
 * notes on an Audition that writes to a recorded chip. Time comes from a fake clock, so a note's
 * gate runs out only when a test advances the clock and flushes. Two ways of ending a note are
 * covered: by the key's release where the terminal reports one, and by the gate where it does not.
 */
#include <gtest/gtest.h>

#include "host/audition/monitor_audition.h"
#include "tests/support/chip_recorder.h"

namespace {

constexpr int64_t Ms = 1'000'000;
// Shared by the whole file because the clock is passed as a plain function; SetUp puts it back for
// each test.
int64_t now = 0;
int64_t TestClock() { return now; }

class MonitorAuditionTest : public ::testing::Test {
protected:
    void SetUp() override { now = 1000 * Ms; }
    void After(int64_t ms) {
        now += ms * Ms;
        audition.Flush();
    }
    bool Key(char32_t key, bool pressed, bool releaseReported, int octaveShift = 0) {
        return monitorAudition.PlayKey({key, pressed, releaseReported, octaveShift});
    }

    // The order of these three matters: each is built on the one before it.
    ChipRecorder chip;
    Audition audition{chip, Audition::DefaultGateMs, TestClock};
    MonitorAudition monitorAudition{audition};
};

TEST_F(MonitorAuditionTest, KeysPlayTheRowsNoteInThePianosOctave) {
    const struct {
        char32_t key;
        int octaveShift;
        int note;
    } keys[] = {{'Z', 0, 60}, {'M', 0, 71}, {'Q', 0, 72}, {'U', 0, 83}, {'Z', 1, 72}, {'Q', -1, 60}, {'Z', -4, 12}};
    for (const auto& k : keys) {
        EXPECT_TRUE(Key(k.key, true, true, k.octaveShift));
        EXPECT_EQ(audition.SoundingNote(), k.note) << char(k.key) << " " << k.octaveShift;
        EXPECT_TRUE(Key(k.key, false, true, k.octaveShift));
    }
    EXPECT_FALSE(Key('A', true, true)) << "no note on A";
    // Z is note 60, and six octaves down would be 60 - 72 = -12.
    EXPECT_FALSE(Key('Z', true, true, -6)) << "below MIDI's notes";
    EXPECT_FALSE(Key('Z', false, true)) << "a release of a key not held";
}

TEST_F(MonitorAuditionTest, AReportedReleaseEndsTheNoteWhereverTheOctaveWent) {
    Key('Z', true, true);
    After(Audition::DefaultGateMs * 3);
    EXPECT_EQ(audition.SoundingNote(), 60) << "held past the gate";
    const std::size_t struck = chip.writes.size();
    Key('Z', true, true);
    EXPECT_EQ(chip.writes.size(), struck) << "a repeat strikes nothing";
    // The octave has moved since the press, so Z would now be note 84. The release must find the
    // note by its key and end 60.
    EXPECT_TRUE(Key('Z', false, true, 2));
    EXPECT_EQ(audition.SoundingNote(), -1);
}

TEST_F(MonitorAuditionTest, APressWithoutAReleaseIsGated) {
    Key('X', true, false);
    EXPECT_EQ(audition.SoundingNote(), 62);
    After(Audition::DefaultGateMs - 10);
    Key('X', true, false);
    // Twice the gate less 20 ms has passed since the first press, but only the gate less 10 ms
    // since the repeat.
    After(Audition::DefaultGateMs - 10);
    EXPECT_EQ(audition.SoundingNote(), 62) << "a repeat starts the gate again";
    Key('C', true, false);
    EXPECT_EQ(audition.SoundingNote(), 64) << "the next note takes over";
    After(Audition::DefaultGateMs);
    EXPECT_EQ(audition.SoundingNote(), -1);
}

} // namespace
