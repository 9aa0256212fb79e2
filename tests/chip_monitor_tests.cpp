#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "editor/panels.h"
#include "editor/refresh.h"
#include "editor/register_model.h"
#include "host/monitor/chip_monitor.h"
#include "host/text/utf8.h"
#include "pc/pc.h"
#include "tests/support/headless_host.h"
#include "tests/support/program_state.h"

namespace {

constexpr int A0Group = 5;
constexpr int B0Group = 6;

void SetRowValue(Cell (&row)[BitCount + 1], int value) {
    for (int b = 1; b <= BitCount; ++b) row[b] = Cell((value >> (8 - b)) & 1 ? '1' : '0');
}

std::string RowText(const PanelGrid& grid, int row) {
    std::string text;
    for (int c = 1; c <= grid.Columns(); ++c) AppendUtf8(text, grid.At(row, c).glyph);
    return text;
}

std::string AllText(const PanelGrid& grid) {
    std::string text;
    for (int r = 1; r <= grid.Rows(); ++r) text += RowText(grid, r) + "\n";
    return text;
}

TEST(OutputLevels, PeakAndRmsInDbfs) {
    std::vector<int16_t> sine(4971);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<int16_t>(std::lround(16384 * std::sin(2 * std::numbers::pi * 440 * i / 49716.0)));
    }
    const OutputLevels half = MeasureOutput(sine);
    EXPECT_NEAR(half.peakDbfs, -6.02, 0.01);
    EXPECT_NEAR(half.rmsDbfs, -9.03, 0.02);
    EXPECT_FALSE(half.silent);

    const std::vector<int16_t> zeros(2486, 0);
    const OutputLevels silent = MeasureOutput(zeros);
    EXPECT_TRUE(silent.silent);
    EXPECT_TRUE(std::isinf(silent.peakDbfs));
}

TEST(SampleRing, KeepsTheNewestSamplesInOrder) {
    SampleRing ring;
    std::vector<int16_t> block(SampleRing::Capacity - 100);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<int16_t>(i % 1000);
    ring.SamplesRendered(block.data(), static_cast<int>(block.size()));
    ring.SamplesRendered(block.data(), 300); // wraps round
    std::array<int16_t, 400> latest{};
    EXPECT_EQ(ring.Latest(latest), block.size() + 300);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(latest[i], static_cast<int16_t>((block.size() - 100 + i) % 1000));
    for (std::size_t i = 100; i < 400; ++i) EXPECT_EQ(latest[i], static_cast<int16_t>((i - 100) % 1000));

    SampleRing fresh;
    fresh.SamplesRendered(block.data() + 7, 2);
    std::array<int16_t, 4> few{};
    fresh.Latest(few);
    EXPECT_EQ(few, (std::array<int16_t, 4>{0, 0, 7, 8})) << "never rendered reads as silence";
}

class MonitorPanel : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProgramState();
        StartConsole();
        InitialiseModel();
        DrawGlobalPanel();
        host.Machine().ports.Attach(monitor.Tap());
    }

    // Voice 1's A0/B0 rows and voice 13's A0 row (which writes B0 again).
    void Play(int fLow, int b0, int voice13A0) {
        SetRowValue(VoiceCells[1][A0Group], fLow);
        SetRowValue(VoiceCells[1][B0Group], b0);
        SetRowValue(VoiceCells[13][A0Group], voice13A0);
        DrawVoicePanel(1);
        RefreshAll(1);
        host.Machine().ports.Flush();
    }

    PanelGrid Render(int columns) {
        PanelGrid grid;
        monitor.Render(host.Machine().display.Memory(), columns, grid, ChipMonitor::Clock::now());
        return grid;
    }

    HeadlessHost host;
    ChipMonitor monitor{"nuked"};
};

// 580 = 244h at block 4 with the key on: B0 = 0011 0010.
constexpr int A440Low = 0x44;
constexpr int A440KeyOn = 0x32;

TEST_F(MonitorPanel, ChannelShowsTheNoteItPlays) {
    Play(A440Low, A440KeyOn, A440KeyOn);
    for (const int columns : {ChipMonitor::FullColumns, ChipMonitor::CompactColumns}) {
        const PanelGrid grid = Render(columns);
        const std::string channel0 = RowText(grid, 3);
        EXPECT_NE(channel0.find("A4"), std::string::npos) << AllText(grid);
        EXPECT_NE(channel0.find(columns == ChipMonitor::FullColumns ? "439.99" : "440.0"), std::string::npos)
            << AllText(grid);
        EXPECT_EQ(AllText(grid).find("!"), std::string::npos) << "no warning: " << AllText(grid);
    }
}

TEST_F(MonitorPanel, KeyOnClearedByVoice13IsFlagged) {
    Play(A440Low, A440KeyOn, 0x00);
    const PanelGrid grid = Render(ChipMonitor::FullColumns);
    const std::string text = AllText(grid);
    EXPECT_NE(text.find("! ch 0 KON by v1 B0, cleared by v13 A0: silent"), std::string::npos) << text;
    EXPECT_NE(text.find("B0 ch 0 KON/block/F-high"), std::string::npos) << text;
    EXPECT_NE(text.find("►v13 A0 keeps 00"), std::string::npos) << text;
    EXPECT_NE(text.find("B0 v1 B0>v13 A0 =00"), std::string::npos) << text;
    const std::string compact = AllText(Render(ChipMonitor::CompactColumns));
    EXPECT_NE(compact.find("!ch0 KON cleared"), std::string::npos) << compact;
}

// Through the editor's refresh, which writes 01 before E0-F5 every time.
TEST_F(MonitorPanel, OperatorsShowTheWaveformTheChipLatched) {
    constexpr int E0Group = 8;
    const struct {
        const char* what;
        int wse;
        int e0;
        const char* plays;
    } steps[] = {
        {"after reset", 0x00, 0x01, "sine"},
        {"WSE set: the refresh's E0 write is taken", 0x20, 0x01, "half-sine"},
        {"WSE cleared: the waveform stays", 0x00, 0x01, "half-sine"},
        {"a new waveform while WSE is clear is lost", 0x00, 0x02, "half-sine"},
        {"WSE set again: the next E0 write is taken", 0x20, 0x02, "abs-sine"},
    };
    for (const auto& step : steps) {
        SetRowValue(GlobalCells[1], step.wse);
        SetRowValue(VoiceCells[1][E0Group], step.e0);
        DrawVoicePanel(1);
        RefreshAll(1);
        host.Machine().ports.Flush();
        const PanelGrid grid = Render(ChipMonitor::FullColumns);
        const std::string heading = RowText(grid, 12);
        const std::string modulator = RowText(grid, 13);
        EXPECT_NE(modulator.find(std::string(" ") + step.plays + " "), std::string::npos) << step.what << ": " << modulator;
        EXPECT_EQ(heading.find("WSE off") != std::string::npos, step.wse == 0) << step.what << ": " << heading;
    }
}

TEST_F(MonitorPanel, WritesAndClicksMakeItDueAndTheTitleSwitchesLayout) {
    const auto now = ChipMonitor::Clock::now();
    EXPECT_TRUE(monitor.Due(now)) << "never rendered";
    Render(ChipMonitor::FullColumns);
    EXPECT_FALSE(monitor.Due(now + std::chrono::seconds(5))) << "silent, nothing new";
    Play(A440Low, A440KeyOn, A440KeyOn);
    EXPECT_TRUE(monitor.Due(now));
    Render(ChipMonitor::FullColumns);

    EXPECT_EQ(monitor.LayoutFor(ChipMonitor::FullColumns), ChipMonitor::Layout::Full);
    monitor.Click(1, 5, true);
    monitor.Click(1, 5, false);
    EXPECT_TRUE(monitor.Due(now));
    EXPECT_EQ(monitor.LayoutFor(ChipMonitor::FullColumns), ChipMonitor::Layout::Compact);
    EXPECT_EQ(monitor.LayoutFor(ChipMonitor::CompactColumns - 1), ChipMonitor::Layout::None);
    monitor.Click(1, 5, true);
    EXPECT_EQ(monitor.LayoutFor(ChipMonitor::FullColumns), ChipMonitor::Layout::Full);
}

} // namespace
