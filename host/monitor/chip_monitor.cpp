#include "host/monitor/chip_monitor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "host/chip/chip_registers.h"
#include "host/monitor/chip_decode.h"
#include "host/monitor/grid_rows.h"

namespace {

// PC attributes of the panel's text (black background).
constexpr uint8_t Normal = 0x07;
constexpr uint8_t Heading = 0x0F;
constexpr uint8_t Dim = 0x08;
constexpr uint8_t Value = 0x0B;
constexpr uint8_t Warning = 0x0E;
constexpr uint8_t Overwritten = 0x0C;

constexpr auto OutputInterval = std::chrono::milliseconds(ChipMonitor::OutputIntervalMs);
// After new writes the output is watched this long even while silent: the
// sound of a write reaches the samples one audio period later.
constexpr auto WatchAfterWrites = std::chrono::seconds(1);
constexpr auto PeakHold = std::chrono::milliseconds(1500);
constexpr std::size_t ScopeSamples = 994; // 20 ms, the last 10 shown from a rising zero crossing
constexpr double FullScale = 32768.0;
constexpr int SilentBelow = 2; // the cores' rounding noise, −84 dBFS

constexpr int RhythmChannel = 6;

// What each core leaves without effect, as its --help text says.
struct InertBits {
    const char* chip;
    const char* lines[2];
};
constexpr InertBits CoreInertBits[] = {
    {"nuked", {"01 test bits, 02-04 timers, 08 CSM", ""}},
    {"mame", {"01 test bits, 02-04 timers, 08 CSM", ""}},
    {"dosbox", {"01 test bits, 02-04 timers, 08 CSM", ""}},
    {"ken", {"01 test bits, 02-04 timers, 08 CSM,", "BD AM/VIB depth, 20-35 AM, VIB; wave at key-on"}},
    {"hardware", {"none: a real chip honours every bit", ""}},
    {"none", {"all: no chip plays (logs still get every write)", ""}},
};

std::string Format(const char* format, ...) {
    char text[128];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
}

std::string Hex2(int value) { return Format("%02X", value); }

// Two columns wide: "½ " is three bytes, which printf would count as three.
std::string PaddedMultiplier(int mult) {
    std::string text = OplFacts::Multipliers[static_cast<std::size_t>(mult)];
    return text.size() == 1 || text == "½" ? text + " " : text;
}

// What a rhythm channel's operators play while BD's rhythm bit is on.
const char* RhythmRole(int channel, int op) {
    static constexpr const char* Roles[3][2] = {{"BD", "BD"}, {"HH", "SD"}, {"TOM", "TC"}};
    return Roles[channel - RhythmChannel][op];
}

std::string DbfsText(double dbfs) { return std::isinf(dbfs) ? " -inf" : Format("%5.1f", dbfs); }

// Braille cells: two dot columns, four dot rows each.
constexpr char32_t BrailleBase = 0x2800;
constexpr uint8_t BrailleDots[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

void DrawScope(std::span<const int16_t> samples, PanelGrid& grid, int row, int column, int width, int height) {
    // From the first rising zero crossing of the first half, so a steady
    // tone stands still.
    std::size_t start = 0;
    for (std::size_t i = 1; i < samples.size() / 2; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            start = i;
            break;
        }
    }
    const std::size_t span = samples.size() / 2;
    const int dotsWide = 2 * width;
    const int dotsHigh = 4 * height;
    std::vector<uint8_t> cells(static_cast<std::size_t>(width * height), 0);
    for (int x = 0; x < dotsWide; ++x) {
        const int16_t s = samples[start + static_cast<std::size_t>(x) * span / static_cast<std::size_t>(dotsWide)];
        const int y =
            std::clamp(static_cast<int>((1.0 - (s + FullScale) / (2 * FullScale)) * dotsHigh), 0, dotsHigh - 1);
        cells[static_cast<std::size_t>((y / 4) * width + x / 2)] |= BrailleDots[x % 2][y % 4];
    }
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            grid.Set(row + r, column + c, BrailleBase + cells[static_cast<std::size_t>(r * width + c)], Value);
        }
    }
}

} // namespace

OutputLevels MeasureOutput(std::span<const int16_t> samples) {
    OutputLevels levels;
    if (samples.empty()) return levels;
    int peak = 0;
    double sum = 0;
    for (const int16_t s : samples) {
        peak = std::max(peak, std::abs(int{s}));
        sum += double(s) * s;
    }
    levels.silent = peak < SilentBelow;
    if (peak > 0) levels.peakDbfs = 20 * std::log10(peak / FullScale);
    if (sum > 0) levels.rmsDbfs = 10 * std::log10(sum / samples.size() / (FullScale * FullScale));
    return levels;
}

ChipMonitor::ChipMonitor(std::string chip) : chip_(std::move(chip)) {}

ChipMonitor::Layout ChipMonitor::LayoutFor(int columns) const {
    if (columns >= FullColumns && !compactChosen_) return Layout::Full;
    if (columns >= CompactColumns) return Layout::Compact;
    return Layout::None;
}

bool ChipMonitor::Due(Clock::time_point now) const {
    return tap_.Generation() != renderedGeneration_ || clicked_ || MsUntilDue(now) == 0;
}

int ChipMonitor::MsUntilDue(Clock::time_point now) const {
    if (tap_.Generation() != renderedGeneration_ || clicked_) return 0;
    if (outputShownSilent_ && now - lastWrite_ >= WatchAfterWrites) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(lastOutput_ + OutputInterval - now).count();
    return static_cast<int>(std::max<long long>(0, left));
}

void ChipMonitor::Click(int row, int column, bool down) {
    if (!down || row != 1 || column < 1 || column > renderedColumns_) return;
    compactChosen_ = !compactChosen_;
    clicked_ = true;
}

void ChipMonitor::Render(const uint8_t* displayMemory, int columns, PanelGrid& grid, Clock::time_point now) {
    const bool full = columns >= FullColumns;
    renderedColumns_ = columns;
    if (tap_.Generation() != renderedGeneration_) lastWrite_ = now;
    renderedGeneration_ = tap_.Generation();
    clicked_ = false;
    grid.Reset(columns, Rows);

    const ScreenRows screen = ReadScreenRows(displayMemory);
    const int shownChannel =
        screen.shownVoice > 0 ? SlotAt(OplSlotOffsets[static_cast<std::size_t>(screen.shownVoice - 1)]).channel : -1;
    int row = 1;
    if (full) {
        int c = grid.Put(row, 2, "CHIP MONITOR", Heading);
        c = grid.Put(row, c + 2, chip_, Value);
        if (screen.shownVoice > 0) {
            const OperatorSlot slot = SlotAt(OplSlotOffsets[static_cast<std::size_t>(screen.shownVoice - 1)]);
            c = grid.Put(row, c + 2,
                         Format("voice %d = ch %d %s", screen.shownVoice, slot.channel, slot.op ? "car" : "mod"),
                         Normal);
        }
        // What a press on this row does, where it fits.
        constexpr std::string_view Switch = "[compact]";
        const int at = columns + 1 - static_cast<int>(Switch.size());
        if (at > c) grid.Put(row, at, Switch, Dim);
    } else {
        grid.Put(row, 1, "MONITOR " + chip_, Heading);
    }
    row += 1;
    RenderChannels(grid, row, full);
    if (full && shownChannel >= 0) RenderOperators(grid, row, shownChannel);
    RenderScreenRows(displayMemory, grid, row, full);
    RenderOutput(grid, Rows - (full ? 4 : 3), full, now);
    RenderHelp(grid, full);
}

void ChipMonitor::RenderChannels(PanelGrid& grid, int& row, bool full) const {
    const auto& r = tap_.Registers();
    const bool rhythm = RhythmMode(r);
    grid.Put(row++, full ? 2 : 1, full ? "ch note  cents        Hz blk  F   KON con  FB" : "ch note        Hz K",
             Heading);
    for (int channel = 0; channel < OplChannels; ++channel, ++row) {
        const ChannelFields ch = DecodeChannel(r, channel);
        const double hz = ChannelFrequencyHz(ch.fNumber, ch.block);
        const Pitch pitch = PitchOf(hz);
        const uint8_t attribute = ch.keyOn ? Value : Normal;
        const std::string note = pitch.name.empty() ? "-" : pitch.name;
        const std::string cents = pitch.name.empty() ? "" : Format("%+ld", std::lround(pitch.cents));
        if (!full) {
            grid.Put(row, 1,
                     Format("%d %-3s%3s%8.1f %s", channel, note.c_str(), cents.c_str(), hz, ch.keyOn ? "*" : " "),
                     attribute);
            continue;
        }
        std::string connection = ch.additive ? "add" : "FM";
        if (rhythm && channel >= RhythmChannel) {
            connection =
                channel == RhythmChannel ? "BD" : std::string(RhythmRole(channel, 0)) + "/" + RhythmRole(channel, 1);
        }
        const std::string feedback =
            rhythm && channel > RhythmChannel ? "-" : OplFacts::FeedbackPhase[static_cast<std::size_t>(ch.feedback)];
        grid.Put(row, 2,
                 Format("%d  %-4s %4s%s %9.2f  %d  %4d %-3s %-5s %s", channel, note.c_str(), cents.c_str(),
                        cents.empty() ? " " : "¢", hz, ch.block, ch.fNumber, ch.keyOn ? "on" : "off",
                        connection.c_str(), feedback.c_str()),
                 attribute);
    }
}

// A heading, then two lines an operator: its levels, waveform and bits,
// then its envelope.
void ChipMonitor::RenderOperators(PanelGrid& grid, int& row, int channel) const {
    const auto& r = tap_.Registers();
    const ChannelFields ch = DecodeChannel(r, channel);
    const bool rhythm = RhythmMode(r) && channel >= RhythmChannel;
    const int keyCode = KeyCode(ch.fNumber, ch.block, NoteSelect(r));
    grid.Put(row, 2, Format("ch%d mult TL       KSL     wave      bits", channel), Heading);
    if (!WaveformSelectEnabled(r)) grid.Put(row, 45, "WSE off", Warning);
    ++row;
    for (int op = 0; op < 2; ++op) {
        const int offset = SlotOffset(channel, op);
        const OperatorFields o = DecodeOperator(r, offset);
        const std::string flags = std::string(o.am ? " AM" : "") + (o.vib ? " VIB" : "") +
                                  (o.sustaining ? " EG" : "") + (o.ksr ? " KSR" : "");
        const std::string ksl =
            o.ksl == 0 ? "off" : Format("%g/oct", OplFacts::KeyScaleDbPerOctave[static_cast<std::size_t>(o.ksl)]);
        grid.Put(row, 2, rhythm ? RhythmRole(channel, op) : op ? "car" : "mod", Heading);
        grid.Put(row++, 6,
                 Format("x%s  %-8s %-7s %-9s%s", PaddedMultiplier(o.mult).c_str(),
                        DbText(TotalLevelDb(o.totalLevel)).c_str(), ksl.c_str(),
                        OplFacts::Waveforms[static_cast<std::size_t>(tap_.Waveform(offset))], flags.c_str()),
                 Normal);
        grid.Put(row++, 6,
                 Format("A %-7s D %-7s S %-7s R %-7s",
                        TimeText(AttackTimeMs(EffectiveRate(o.attack, o.ksr, keyCode))).c_str(),
                        TimeText(DecayTimeMs(EffectiveRate(o.decay, o.ksr, keyCode))).c_str(),
                        DbText(SustainLevelDb(o.sustain)).c_str(),
                        TimeText(DecayTimeMs(EffectiveRate(o.release, o.ksr, keyCode))).c_str()),
                 Normal);
    }
}

void ChipMonitor::RenderScreenRows(const uint8_t* displayMemory, PanelGrid& grid, int& row, bool full) const {
    const ScreenRows screen = ReadScreenRows(displayMemory);
    const std::vector<Contest> contests = WhoWins(tap_.LastRefresh(), screen.shownVoice);
    const auto& kept = tap_.Registers();
    const int column = full ? 2 : 1;

    // Each row of the screen, what it writes, and whether the chip kept it.
    ++row;
    grid.Put(row++, column, full ? "rows on screen" : "rows", Heading);
    const int firstRow = full ? 0 : GridGlobalRows;
    for (int i = firstRow; i < GridGlobalRows + GridGroups; ++i, ++row) {
        const int number = screen.numbers[i];
        if (number < 0) {
            grid.Put(row, column, "--", Dim);
            continue;
        }
        const GridRow gridRow =
            i < GridGlobalRows ? GridRow{0, i + 1} : GridRow{screen.shownVoice, i - GridGlobalRows + 1};
        const std::string meaning = DescribeRegister(static_cast<uint8_t>(number));
        int c = grid.Put(row, column, Hex2(number), Value);
        if (full) c = grid.Put(row, c + 1, meaning, meaning == "no register" ? Dim : Normal);
        // The row's write, and a later one of the same register that the chip kept instead.
        for (const Contest& contest : contests) {
            if (contest.reg != number || screen.shownVoice == 0) continue;
            const auto mine = std::find_if(contest.writers.begin(), contest.writers.end(),
                                           [&](const Writer& w) { return w.row == gridRow; });
            if (mine == contest.writers.end() || mine->value == kept[contest.reg]) break;
            const Writer& last = contest.writers.back();
            const std::string by = last.row ? RowName(*last.row) : "a write";
            grid.Put(row, full ? 33 : 4, Format("►%s keeps %02X", by.c_str(), kept[contest.reg]), Overwritten);
        }
    }

    // Two to a line in the full layout, one in the compact.
    grid.Put(row++, column, full ? "who wins (registers written twice)" : "who wins", Heading);
    const int perLine = full ? 2 : 1;
    const std::size_t width = full ? 25 : ChipMonitor::CompactColumns - 1;
    int slot = 0;
    for (const Contest& contest : contests) {
        std::string text = Hex2(contest.reg) + " ";
        for (std::size_t w = 0; w < contest.writers.size(); ++w) {
            const Writer& writer = contest.writers[w];
            if (w > 0) text += ">";
            text += writer.row ? RowName(*writer.row) : "write";
        }
        text += " =" + Hex2(kept[contest.reg]);
        grid.Put(row + slot / perLine, column + (slot % perLine) * 26, text.substr(0, width), Normal);
        ++slot;
    }
    row += (slot + perLine - 1) / perLine;

    // Key-on written both ways in one refresh.
    const std::vector<KeyFlip> flips = KeyFlips(contests);
    const int flipRows = full ? 2 : 3;
    for (std::size_t i = 0; i < flips.size() && i < static_cast<std::size_t>(flipRows); ++i, ++row) {
        const KeyFlip& flip = flips[i];
        const std::string first = flip.first.row ? RowName(*flip.first.row) : "a write";
        const std::string second = flip.second.row ? RowName(*flip.second.row) : "a write";
        if (full) {
            grid.Put(
                row, column,
                flip.endsOn
                    ? Format("! ch %d off by %s, on by %s: struck again", flip.channel, first.c_str(), second.c_str())
                    : Format("! ch %d KON by %s, cleared by %s: silent", flip.channel, first.c_str(), second.c_str()),
                Warning);
        } else {
            grid.Put(row, column, Format("!ch%d %s", flip.channel, flip.endsOn ? "retriggers" : "KON cleared"),
                     Warning);
        }
    }
    if (full) {
        row = std::max(row, Rows - 7);
        const auto inert = std::find_if(std::begin(CoreInertBits), std::end(CoreInertBits),
                                        [&](const InertBits& bits) { return chip_ == bits.chip; });
        const int c = grid.Put(row, column, "inert on " + chip_ + ":", Heading);
        if (inert != std::end(CoreInertBits)) {
            grid.Put(row, c + 1, inert->lines[0], Dim);
            grid.Put(row + 1, column + 2, inert->lines[1], Dim);
        }
        if (!WaveformSelectEnabled(kept)) {
            grid.Put(row + 2, column + 2, "E0-F5 waveform bits, while WSE is 0", Dim);
        }
    }
}

// Measured afresh at most every OutputIntervalMs; in between, frames drawn
// for other reasons show the last measurement.
void ChipMonitor::RenderOutput(PanelGrid& grid, int row, bool full, Clock::time_point now) {
    if (now - lastOutput_ >= OutputInterval) {
        output_.Latest(outputSamples_);
        levels_ = MeasureOutput(outputSamples_);
        if (levels_.peakDbfs > holdDbfs_ || now - holdSince_ >= PeakHold) {
            holdDbfs_ = levels_.peakDbfs;
            holdSince_ = now;
        }
        lastOutput_ = now;
        outputShownSilent_ = levels_.silent;
    }

    const int column = full ? 2 : 1;
    const int width = grid.Columns() - column;
    if (levels_.silent) {
        grid.Put(row, column, full ? "output  silent" : "out silent", Dim);
    } else if (full) {
        grid.Put(row, column,
                 Format("output  peak %s  hold %s  rms %s dBFS", DbfsText(levels_.peakDbfs).c_str(),
                        DbfsText(holdDbfs_).c_str(), DbfsText(levels_.rmsDbfs).c_str()),
                 Value);
    } else {
        grid.Put(row, column,
                 Format("pk%s rms%s", DbfsText(levels_.peakDbfs).c_str(), DbfsText(levels_.rmsDbfs).c_str()), Value);
    }
    const std::span<const int16_t> scope(outputSamples_.end() - ScopeSamples, outputSamples_.end());
    DrawScope(scope, grid, row + 1, column, width, full ? 2 : 1);
}

void ChipMonitor::RenderHelp(PanelGrid& grid, bool full) const {
    if (full) {
        grid.Put(Rows - 1, 2, "left: toggle bit · row 23: next voice", Dim);
        grid.Put(Rows, 2, "right: save and quit · key, then a click: the same", Dim);
    } else {
        grid.Put(Rows - 1, 1, "L bit  row23 voice", Dim);
        grid.Put(Rows, 1, "R save+quit", Dim);
    }
}
