/*
 * Checks two pure functions by table: PlayKeyNote, which maps a typed character and an octave
 * shift to a note or -1, and DecodeKittyKey, which takes apart a terminal's key report or refuses
 * it.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/audition/play_keys.h"

namespace {

TEST(PlayKeys, TwoTrackerRowsGiveTwoOctavesOfSemitones) {
    // The characters stand in semitone order, so the index is the distance from the row's C: s, at
    // index 1, is one above PlayLowerC.
    const std::string lower = "zsxdcvgbhnjm";
    const std::string upper = "q2w3er5t6y7u";
    for (int n = 0; n < 12; ++n) {
        EXPECT_EQ(PlayKeyNote(static_cast<char32_t>(lower[n]), 0), PlayLowerC + n) << lower[n];
        EXPECT_EQ(PlayKeyNote(static_cast<char32_t>(upper[n]), 0), PlayLowerC + 12 + n) << upper[n];
    }
}

TEST(PlayKeys, ShiftedLettersOctavesAndKeysThatPlayNothing) {
    // The note is 60 plus the semitone plus 12 per octave. z at -5 gives 0, and at -6 would be
    // negative; u at 3 gives 83 + 36 = 119, and at 4 would be 131, past 127.
    const struct {
        char32_t key;
        int octave;
        int note;
    } cases[] = {
        {'Z', 0, 60},  {'U', 0, 83}, {'z', 1, 72}, {'u', -1, 71}, {'z', -5, 0}, {'z', -6, -1},
        {'u', 3, 119}, {'u', 4, -1}, {'a', 0, -1}, {'1', 0, -1},  {'4', 0, -1}, {U'ż', 0, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(PlayKeyNote(c.key, c.octave), c.note) << int(c.key) << " " << c.octave;
}

TEST(KittyKeys, DecodesPressesRepeatsReleasesAndTheFlagsAnswer) {
    using Kind = KittyKey::Kind;
    // The modifier field is sent as the bits plus one, so 5 means 4 and a missing field means 0.
    // After its colon, 1, 2 and 3 stand for press, repeat and release, with press as the default.
    // A letter form without a number, such as the D, gets code 1.
    const struct {
        const char* sequence;
        Kind kind;
        char32_t code;
        int modifiers;
        int flags;
        char final = 'u';
    } cases[] = {
        {"\x1b[122u", Kind::Press, 'z', 0, 0},
        {"\x1b[122;1:1u", Kind::Press, 'z', 0, 0},
        {"\x1b[122;1:2u", Kind::Repeat, 'z', 0, 0},
        {"\x1b[122;1:3u", Kind::Release, 'z', 0, 0},
        {"\x1b[122:90;2:3u", Kind::Release, 'z', 1, 0},
        {"\x1b[122::122;5u", Kind::Press, 'z', 4, 0},
        {"\x1b[50;;50u", Kind::Press, '2', 0, 0},
        {"\x1b[122;2;90u", Kind::Press, 'z', 1, 0},
        {"\x1b[27u", Kind::Press, 27, 0, 0},
        {"\x1b[?10u", Kind::FlagsReply, 0, 0, 10},
        {"\x1b[1;1:3A", Kind::Release, 1, 0, 0, 'A'},
        {"\x1b[D", Kind::Press, 1, 0, 0, 'D'},
        {"\x1b[1;5:2P", Kind::Repeat, 1, 4, 0, 'P'},
        {"\x1b[3;1:3~", Kind::Release, 3, 0, 0, '~'},
        {"\x1b[24~", Kind::Press, 24, 0, 0, '~'},
    };
    for (const auto& c : cases) {
        KittyKey key;
        // The + 1 skips the escape character, so a failure message does not send a control
        // sequence to the terminal.
        ASSERT_TRUE(DecodeKittyKey(c.sequence, key)) << c.sequence + 1;
        EXPECT_EQ(key.kind, c.kind) << c.sequence + 1;
        EXPECT_EQ(key.code, c.code) << c.sequence + 1;
        EXPECT_EQ(key.modifiers, c.modifiers) << c.sequence + 1;
        EXPECT_EQ(key.flags, c.flags) << c.sequence + 1;
        EXPECT_EQ(key.final, c.final) << c.sequence + 1;
    }
}

TEST(KittyKeys, RefusesWhatIsNoKeyReport) {
    // Among these are an event type of 4, a modifier field of 0, a report with no closing letter,
    // and an alternate key code in the '~' form.
    for (const char* sequence : {"\x1b[u", "\x1b[122;1:4u", "\x1b[122;0u", "\x1b[~", "\x1b[12a2u", "\x1b[122:1:2:3u",
                                 "[122u", "\x1b[?u", "\x1b[122;1:u", "\x1b[122;1;u", "\x1b[-5u", "\x1b[122",
                                 "\x1b[122:90~", "\x1b[?1A", "\x1b[1;1:3M", "\x1b[3;1;3~"}) {
        KittyKey key;
        EXPECT_FALSE(DecodeKittyKey(sequence, key)) << sequence + 1;
    }
}

} // namespace
