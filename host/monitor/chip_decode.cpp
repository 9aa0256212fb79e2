/*
 * Turns raw register bytes into bit fields, and those fields into hertz, note names, decibels and
 * milliseconds, with no state kept between calls. A channel's decoded F-number and block go
 * through ChannelFrequencyHz to PitchOf. They also go through KeyCode to EffectiveRate, whose
 * result indexes the envelope tables behind AttackTimeMs and DecayTimeMs. TimeText and DbText come
 * last and make the numbers short enough for a panel.
 */
#include "host/monitor/chip_decode.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "host/chip/chip_registers.h"

using namespace OplFacts;

namespace {

constexpr int BlockShiftBase = 20;
constexpr int MaxBlock = 7;
constexpr int KeyScaleIndexShift = 6;
constexpr int MaxEffectiveRate = 63;
constexpr int RatesPerStep = 4;
constexpr int FirstStandaloneRate = 12;
constexpr int SemitonesPerOctave = 12;
constexpr double CentsPerSemitone = 100.0;

// The card's slower clock stretches every datasheet time by about 0.57 %: 2826.24 ms becomes about
// 2842.4 ms.
double Scaled(double datasheetMs) { return datasheetMs * DatasheetClockHz / CardClockHz; }

// Splits the effective rate into a row (rate / 4) and a step within it (rate % 4). 22 gives row 5,
// step 2, so an attack is 1884.16 / 2^4 = 117.76 ms before scaling; 48 is the first to read the
// standalone rows. Rates above 63 would index past the last row, which EffectiveRate's cap
// prevents.
double TableTimeMs(int effectiveRate, const std::array<double, 4>& rate1,
                   const std::array<std::array<double, 4>, 4>& rate12To15) {
    // Row 0 has no table entry: the envelope does not move, and callers get infinity as its time.
    if (effectiveRate < RatesPerStep) return std::numeric_limits<double>::infinity();
    const int rate = effectiveRate / RatesPerStep;
    const int step = effectiveRate % RatesPerStep;
    if (rate <= LastHalvingRate) return Scaled(std::ldexp(rate1[step], 1 - rate));
    return Scaled(rate12To15[rate - FirstStandaloneRate][step]);
}

struct RegisterGroup {
    uint8_t base;
    const char* fields;
};

constexpr RegisterGroup OperatorGroupFields[] = {
    {0x20, "AM/VIB/EG/KSR/MULT"}, {0x40, "KSL/TL"}, {0x60, "AR/DR"}, {0x80, "SL/RR"}, {0xE0, "wave"},
};
constexpr RegisterGroup ChannelGroupFields[] = {
    {0xA0, "F-number low"},
    {0xB0, "KON/block/F-high"},
    {0xC0, "FB/CON"},
};
constexpr RegisterGroup GlobalFields[] = {
    {0x01, "test bits, WSE"}, {0x02, "timer 1 preset"}, {0x03, "timer 2 preset"},
    {0x04, "timer control"},  {0x08, "CSM, NOTE-SEL"},  {0xBD, "AM/VIB depth, rhythm"},
};
constexpr const char* OperatorNames[] = {"mod", "car"};

// Register groups and fields (chip_registers.h has the map).
constexpr uint8_t GroupFNumberLow = 0xA0;
constexpr uint8_t GroupKeyOnBlock = 0xB0;
constexpr uint8_t GroupFeedback = 0xC0;
constexpr uint8_t GroupCharacter = 0x20;
constexpr uint8_t GroupLevel = 0x40;
constexpr uint8_t GroupAttackDecay = 0x60;
constexpr uint8_t GroupSustainRelease = 0x80;
constexpr uint8_t RegisterNoteSelect = 0x08;
constexpr uint8_t FNumberHighBits = 0x03;
constexpr int BlockShift = 2;
constexpr uint8_t BlockBits = 0x07;
constexpr int FeedbackShift = 1;
constexpr uint8_t FeedbackBits = 0x07;
constexpr uint8_t ConnectionBit = 0x01;
constexpr uint8_t AmBit = 0x80;
constexpr uint8_t VibBit = 0x40;
constexpr uint8_t SustainingBit = 0x20;
constexpr uint8_t KsrBit = 0x10;
constexpr uint8_t MultBits = 0x0F;
constexpr int KslShift = 6;
constexpr uint8_t TotalLevelBits = 0x3F;
constexpr int HighNibbleShift = 4;
constexpr uint8_t LowNibble = 0x0F;
constexpr uint8_t NoteSelectBit = 0x40;
constexpr uint8_t RhythmBit = 0x20;
constexpr int SlotGroupSpan = 0x20;

} // namespace

std::string DescribeRegister(uint8_t reg) {
    for (const RegisterGroup& global : GlobalFields) {
        if (reg == global.base) return global.fields;
    }
    for (const RegisterGroup& group : OperatorGroupFields) {
        if (reg < group.base || reg >= group.base + SlotGroupSpan) continue;
        const OperatorSlot slot = SlotAt(reg - group.base);
        // An offset inside the group that belongs to no operator leaves the loop. No channel group
        // overlaps these ranges, so the result is "no register".
        if (slot.channel < 0) break;
        return "ch " + std::to_string(slot.channel) + " " + OperatorNames[slot.op] + " " + group.fields;
    }
    for (const RegisterGroup& group : ChannelGroupFields) {
        if (reg >= group.base && reg < group.base + OplChannels) {
            return "ch " + std::to_string(reg - group.base) + " " + group.fields;
        }
    }
    return "no register";
}

// The 10-bit F-number is split over two registers. With A0 = 44 and B0 = 32 the low bits of B0
// give 2, so F is 0x244 = 580, and the next three bits give block 4. The channel must be 0 to 8.
ChannelFields DecodeChannel(const OplRegisterFile& r, int channel) {
    const uint8_t b0 = r[GroupKeyOnBlock + channel];
    const uint8_t c0 = r[GroupFeedback + channel];
    return {r[GroupFNumberLow + channel] | (b0 & FNumberHighBits) << 8, b0 >> BlockShift & BlockBits,
            bool(b0 & OplKeyOn), c0 >> FeedbackShift & FeedbackBits, bool(c0 & ConnectionBit)};
}

// slotOffset is the operator's register offset within a group, not a running operator number. The
// waveform register is not decoded here.
OperatorFields DecodeOperator(const OplRegisterFile& r, int slotOffset) {
    const uint8_t r20 = r[GroupCharacter + slotOffset];
    const uint8_t r40 = r[GroupLevel + slotOffset];
    const uint8_t r60 = r[GroupAttackDecay + slotOffset];
    const uint8_t r80 = r[GroupSustainRelease + slotOffset];
    return {bool(r20 & AmBit),      bool(r20 & VibBit),     bool(r20 & SustainingBit),
            bool(r20 & KsrBit),     r20 & MultBits,         r40 >> KslShift,
            r40 & TotalLevelBits,   r60 >> HighNibbleShift, r60 & LowNibble,
            r80 >> HighNibbleShift, r80 & LowNibble};
}

bool NoteSelect(const OplRegisterFile& r) { return r[RegisterNoteSelect] & NoteSelectBit; }
bool RhythmMode(const OplRegisterFile& r) { return r[OplRegisterRhythm] & RhythmBit; }
bool WaveformSelectEnabled(const OplRegisterFile& r) { return r[OplRegisterTest] & OplWaveformSelectEnable; }

// Each block doubles the frequency. F-number 580 in block 4 gives 580 × 49,716 / 2^16, about
// 439.99 Hz.
double ChannelFrequencyHz(int fNumber, int block) { return std::ldexp(fNumber * SampleRateHz, block - BlockShiftBase); }

Pitch PitchOf(double hz) {
    // An F-number of 0 gives 0 Hz, which has no logarithm; the empty name tells callers there is
    // no note.
    if (hz <= 0) return {};
    const double n = A4Note + SemitonesPerOctave * std::log2(hz / A4Hz);
    const int note = static_cast<int>(std::lround(n));
    // C++ remainders keep the sign of the dividend, and very low F-numbers give negative notes.
    // For note -10 the remainder -10 becomes index 2, and the octave (-10 - 2) / 12 - 1 = -2.
    // Subtracting the index first keeps that division exact.
    const int index = ((note % SemitonesPerOctave) + SemitonesPerOctave) % SemitonesPerOctave;
    const int octave = (note - index) / SemitonesPerOctave - 1;
    return {std::string(NoteNames[static_cast<std::size_t>(index)]) + std::to_string(octave),
            CentsPerSemitone * (n - note)};
}

double TotalLevelDb(int totalLevel) { return TotalLevelStepDb * totalLevel; }

double KeyScaleLevelDb(int kslField, int fNumber, int block) {
    const double at6DbPerOctave =
        std::max(0.0, KeyScaleBlock7Db[static_cast<std::size_t>(fNumber >> KeyScaleIndexShift)] -
                          KeyScaleDbPerBlock * (MaxBlock - block));
    return at6DbPerOctave * KeyScaleDbPerOctave[static_cast<std::size_t>(kslField)] / 6.0;
}

double SustainLevelDb(int sustainLevel) { return sustainLevel == 15 ? SustainLevel15Db : SustainStepDb * sustainLevel; }

// F-number 580 (bit 9 set, bit 8 clear) in block 4 has key code 9 with NOTE-SEL 0 and 8 with
// NOTE-SEL 1.
int KeyCode(int fNumber, int block, bool noteSelect) {
    const int fBit = noteSelect ? (fNumber >> 8) & 1 : (fNumber >> 9) & 1;
    return 2 * block + fBit;
}

int EffectiveRate(int rate, bool ksr, int keyCode) {
    // A rate of 0 must return before the key offset is added, or a high note would give a still
    // envelope a finite time. Rate 5 at key code 9 becomes 29 with KSR and 22 without.
    if (rate == 0) return 0;
    return std::min(MaxEffectiveRate, RatesPerStep * rate + (ksr ? keyCode : keyCode >> 2));
}

double AttackTimeMs(int effectiveRate) { return TableTimeMs(effectiveRate, AttackRate1Ms, AttackRate12To15Ms); }

double DecayTimeMs(int effectiveRate) { return TableTimeMs(effectiveRate, DecayRate1Ms, DecayRate12To15Ms); }

std::string TimeText(double ms) {
    // Infinity has to be caught first, since it would otherwise fall through to the seconds
    // format.
    if (std::isinf(ms)) return "never";
    if (ms == 0) return "0ms";
    char text[16];
    if (ms < 10) {
        std::snprintf(text, sizeof text, "%.2fms", ms);
    } else if (ms < 1000) {
        std::snprintf(text, sizeof text, "%.0fms", ms);
    } else {
        std::snprintf(text, sizeof text, "%.1fs", ms / 1000);
    }
    return text;
}

std::string DbText(double attenuationDb) {
    char text[16];
    // Without this case zero attenuation would print as "-0dB". %g drops trailing zeros, so 3
    // prints as "-3dB" and 47.25 in full.
    if (attenuationDb == 0) return "0dB";
    std::snprintf(text, sizeof text, "-%gdB", attenuationDb);
    return text;
}
