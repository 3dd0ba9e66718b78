// The hub link's own costs: connect to a finished full read, SetAll's pacing, an idle search.

#include <benchmark/benchmark.h>

#include <chrono>

#include "core/device/clock.h"
#include "core/device/cvorn.h"
#include "core/device/monitor.h"
#include "inprocess_link.h"

namespace {

void BM_ConnectToDataReady(benchmark::State& state) {
    HubModel model;
    auto hub = std::make_shared<InProcessHub>(model);
    setHidTransport(hub);
    for (auto _ : state) {
        vorn.reset();
        MonitorHandoff handoff;
        monitorCycle(vorn, handoff);
        if (!handoff.data_ready) state.SkipWithError("no full read");
    }
    vorn.reset();
    setHidTransport(nullptr);
}
BENCHMARK(BM_ConnectToDataReady)->Unit(benchmark::kMicrosecond);

void BM_SetAll(benchmark::State& state) {
    HubModel model;
    auto hub = std::make_shared<InProcessHub>(model);
    setHidTransport(hub);
    vorn.reset();
    vorn.ReadInput();
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(vorn.SetAll());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // Against the pacing floor of 40 pauses of 1 ms.
    state.counters["x_floor"] = seconds / state.iterations() / 0.040;
    vorn.reset();
    setHidTransport(nullptr);
}
BENCHMARK(BM_SetAll)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(50);

// One pacing pause on the real clock (goal: close to 1 ms, never less).
void BM_Pause1ms(benchmark::State& state) {
    lowerTimerSlack();
    for (auto _ : state) vornClock().sleepMs(1);
}
BENCHMARK(BM_Pause1ms)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(400);

// One search with no hub present and nothing changed, over the real hidapi backend.
void BM_IdleSearchHidapi(benchmark::State& state) {
    setHidTransport(makeHidapiTransport());
    HidHandle handle;
    std::int32_t rev = 0;
    GetHandle(kVornVendorId, kVornProductId, &rev, &handle);  // the first search enumerates
    for (auto _ : state)
        benchmark::DoNotOptimize(GetHandle(kVornVendorId, kVornProductId, &rev, &handle));
    setHidTransport(nullptr);
}
BENCHMARK(BM_IdleSearchHidapi)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
