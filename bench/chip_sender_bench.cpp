#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "host/chip/chip_sender.h"
#include "pc/port_bus.h"

namespace {

constexpr int RefreshWrites = 150;

// A link as slow as the ISA card's bus waits (26.3 us a write, 4 ms a
// refresh) or a serial board's line at 115200 baud (174 us a write).
class SlowLink : public ChipLink {
public:
    explicit SlowLink(std::chrono::nanoseconds perWrite) : perWrite_(perWrite) {}
    void WriteRegister(uint8_t, uint8_t) override {
        const auto until = std::chrono::steady_clock::now() + perWrite_;
        while (std::chrono::steady_clock::now() < until) {
        }
    }
    std::string Error() const override { return {}; }

private:
    std::chrono::nanoseconds perWrite_;
};

// The editor thread's side of a click: a refresh's 150 writes through the
// port bus, then the wait for input that flushes it; the time is until the
// editor is back in its loop. state.range(0): the link's nanoseconds a
// write; state.range(1): milliseconds between clicks (0: clicks faster
// than the link, which then always lags); state.range(2): 1 to write the
// link on the editor thread, as before the sender.
void BM_ClickToEditorLoop(benchmark::State& state) {
    const std::chrono::nanoseconds perWrite(state.range(0));
    const std::chrono::milliseconds between(state.range(1));
    const bool direct = state.range(2) != 0;
    SlowLink directLink(perWrite);
    std::unique_ptr<ChipSender> sender;
    PortBus ports;
    if (direct) {
        ports.Attach(directLink);
    } else {
        sender = std::make_unique<ChipSender>(std::make_unique<SlowLink>(perWrite));
        ports.Attach(*sender);
    }
    double worstMs = 0;
    int64_t click = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < RefreshWrites; ++i) {
            ports.Out(PortBus::OplAddressPort, static_cast<uint8_t>(0x20 + i));
            ports.Out(PortBus::OplDataPort, static_cast<uint8_t>(click + i));
        }
        ports.Flush();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        worstMs = std::max(worstMs, took.count() * 1e3);
        ++click;
        std::this_thread::sleep_for(between);
    }
    if (sender) sender->Finish();
    state.counters["worst_ms"] = worstMs;
}
BENCHMARK(BM_ClickToEditorLoop)
    ->ArgNames({"ns_per_write", "ms_between", "on_editor_thread"})
    ->Args({26'300, 20, 0})
    ->Args({26'300, 0, 0})
    ->Args({174'000, 20, 0})
    ->Args({174'000, 0, 0})
    ->Args({26'300, 20, 1})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
