#pragma once

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "host/monitor/panel_grid.h"
#include "host/monitor/port_tap.h"
#include "host/monitor/sample_ring.h"

// The chip monitor: a panel beside the editor's 80 × 50 screen that says
// what the bits mean. It learns what it shows as a logic analyser on the
// port bus and a look at the screen would: from the register writes (Tap,
// attached to the bus), from display memory (the voice title and the Reg
// column) and from the samples the chip renders (Output, fed by the
// playing thread). The editor does not know it exists.
//
// A front end owns the placement: it asks which layout fits the columns
// it has beside the screen, renders the panel into a grid of that width,
// and passes on the clicks that land on it, in the panel's own cells.
//
// Output level (dBFS, full scale 32768):
//   peak  largest |sample| of the last 50 ms
//   RMS   root mean square of the same 50 ms
//   hold  largest peak of the last 1.5 s
// The output section is drawn again at most 20 times a second, and not at
// all while the output stays silent.

struct OutputLevels {
    double peakDbfs = -INFINITY;
    double rmsDbfs = -INFINITY;
    bool silent = true;
};
OutputLevels MeasureOutput(std::span<const int16_t> samples);

class ChipMonitor {
public:
    enum class Layout { None, Compact, Full };
    using Clock = std::chrono::steady_clock;

    // Columns of the two layouts, the terminal's columns beyond the screen's
    // 80 when it is 100 or 132 wide.
    static constexpr int CompactColumns = 20;
    static constexpr int FullColumns = 52;
    static constexpr int Rows = 50;
    static constexpr int OutputIntervalMs = 50;
    static constexpr std::size_t MeterSamples = 2486; // 50 ms at 49,716 Hz

    // chip: the --chip name, for the bits that core leaves without effect.
    explicit ChipMonitor(std::string chip);

    PortTap& Tap() { return tap_; }
    SampleRing& Output() { return output_; }

    // The layout for the columns beside the screen (full unless the user
    // chose the compact one).
    Layout LayoutFor(int columns) const;

    // Draws the panel, columns wide and Rows high, into grid.
    void Render(const uint8_t* displayMemory, int columns, PanelGrid& grid, Clock::time_point now);

    // Whether the panel has changed since the last Render without the
    // screen changing: new register writes, a click, the output moving.
    bool Due(Clock::time_point now) const;
    // How long until Due may turn true with no input; -1 never.
    int MsUntilDue(Clock::time_point now) const;

    // A press or release at the panel's own cell (from 1), before the PC
    // sees anything of it. A release comes where the pointer was let go,
    // which may be off the panel; a press is always on it or in the blank
    // beyond. A press on the title row switches between the full and the
    // compact layout.
    void Click(int row, int column, bool down);

private:
    void RenderChannels(PanelGrid& grid, int& row, bool full) const;
    void RenderOperators(PanelGrid& grid, int& row, int channel) const;
    void RenderScreenRows(const uint8_t* displayMemory, PanelGrid& grid, int& row, bool full) const;
    void RenderOutput(PanelGrid& grid, int row, bool full, Clock::time_point now);
    void RenderHelp(PanelGrid& grid, bool full) const;

    std::string chip_;
    PortTap tap_;
    SampleRing output_;
    bool compactChosen_ = false;
    bool clicked_ = false;
    int renderedColumns_ = 0;
    uint64_t renderedGeneration_ = ~uint64_t{0};
    Clock::time_point lastOutput_{};
    Clock::time_point lastWrite_{};
    uint64_t seenGeneration_ = 0;
    bool outputShownSilent_ = true;
    std::array<int16_t, MeterSamples> outputSamples_{};
    OutputLevels levels_;
    double holdDbfs_ = -INFINITY;
    Clock::time_point holdSince_{};
};
