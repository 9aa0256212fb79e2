#include <benchmark/benchmark.h>

#include <string>

#include "editor/panels.h"
#include "editor/refresh.h"
#include "editor/register_model.h"
#include "support/mouse_services.h"
#include "tests/support/headless_host.h"
#include "tests/support/program_state.h"

namespace {

// A model with every row different, so that conversions and prints do real work.
void LoadVariedModel() {
    int index = 0;
    auto fill = [&index](Cell(&row)[BitCount + 1]) {
        const int value = (97 * index++ + 11) % 256;
        for (int b = 1; b <= BitCount; ++b) row[b] = Cell((value >> (8 - b)) & 1 ? '1' : '0');
    };
    for (int r = 1; r <= GlobalRowCount; ++r) fill(GlobalCells[r]);
    for (int v = 1; v <= VoiceCount; ++v) {
        for (int g = 1; g <= GroupCount; ++g) fill(VoiceCells[v][g]);
    }
}

// One RefreshAll on the headless host: 64 cell prints with the pointer
// hidden around each, the value and register-number fields, the title line
// and 150 register writes through the port bus and its recorder.
void BM_RefreshAll(benchmark::State& state) {
    HeadlessHost host;
    ResetProgramState();
    StartConsole();
    InitialiseModel();
    LoadVariedModel();
    int16_t buttons = 0;
    MouseReset(buttons);
    ShowPointer();
    DrawGlobalPanel();
    const auto voice = static_cast<int16_t>(state.range(0));
    DrawVoicePanel(voice);

    // The recorder keeps every write; emptying it each time (a few hundred
    // nanoseconds) is counted rather than paused around, since pausing the
    // timer costs more than that.
    for (auto _ : state) {
        RefreshAll(voice);
        host.ClearPortWrites();
    }
    state.SetItemsProcessed(state.iterations() * 150);
}

BENCHMARK(BM_RefreshAll)->Arg(1)->Arg(13)->Unit(benchmark::kMicrosecond);

} // namespace
