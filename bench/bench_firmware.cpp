// The firmware update's costs: the program's own work per packet (in-process hub, no
// pauses), the application stage of the largest image in real time over the simulator's
// socket front, and what a 1 ms pause lasts on the transfer thread.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "core/device/clock.h"
#include "core/device/cvorn.h"
#include "core/device/firmware.h"
#include "inprocess_link.h"
#include "socket_server.h"

namespace fs = std::filesystem;

namespace {

using Seconds = std::chrono::duration<double>;

class NoWaitClock final : public Clock {
  public:
    void sleepMs(unsigned) override { ++pauses; }
    std::atomic<long> pauses{0};
};

// Real time, counting the pauses.
class CountingClock final : public Clock {
  public:
    explicit CountingClock(Clock& real) : real_(real) {}
    void sleepMs(unsigned ms) override {
        ++pauses;
        real_.sleepMs(ms);
    }
    std::atomic<long> pauses{0};

  private:
    Clock& real_;
};

fs::path largestImage() {
    const fs::path file =
        fs::temp_directory_path() / ("vorn-bench-fw-" + std::to_string(getpid()) + ".bin");
    std::mt19937 random(4);
    std::ofstream out(file, std::ios::binary);
    for (std::uintmax_t k = 0; k < firmware::kMaxFileSize; ++k)
        out.put(static_cast<char>(random()));
    return file;
}

constexpr double kPackets = 1260;  // packets 0..1259 of the largest image

// The application stage with every pause skipped: what the program itself spends.
void BM_FirmwarePacketCost(benchmark::State& state) {
    const fs::path image = largestImage();
    NoWaitClock clock;
    setVornClock(&clock);
    for (auto _ : state) {
        HubModel model(2);
        auto hub = std::make_shared<InProcessHub>(model);
        setHidTransport(hub);
        vorn.reset();
        vorn.ReadInput();
        firmware::Transfer transfer(vorn);
        transfer.setImagePaths({}, image);
        if (!transfer.checkImages().ok()) state.SkipWithError("image");
        const auto start = std::chrono::steady_clock::now();
        const bool ok = transfer.DownloadAppToApp().ok();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
        if (!ok) state.SkipWithError("update failed");
        vorn.reset();
        // The link goes before the model it serves (its end unhooks it from the model).
        setHidTransport(nullptr);
    }
    state.counters["per_packet"] = benchmark::Counter(
        kPackets, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_exchange"] = benchmark::Counter(
        kPackets + firmware::kReadBackBlocks,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    setHidTransport(nullptr);
    setVornClock(nullptr);
    fs::remove(image);
}
BENCHMARK(BM_FirmwarePacketCost)->Unit(benchmark::kMillisecond)->UseManualTime();

// The application stage of a 61,371-byte image in real time: 1260 packets and 613
// read-back blocks over the virtual hub link to the simulator's server, real pauses.
void BM_FirmwareTransferRealTime(benchmark::State& state) {
    const fs::path image = largestImage();
    CountingClock clock(vornClock());
    setVornClock(&clock);
    lowerTimerSlack();
    int round = 0;
    for (auto _ : state) {
        const std::string socket =
            (fs::temp_directory_path() / ("vorn-bench-fw-" + std::to_string(getpid()) + "-" +
                                          std::to_string(round++) + ".sock"))
                .string();
        HubModel model(2);
        SocketServer server(model, socket);
        if (!server.start()) {
            state.SkipWithError("socket");
            break;
        }
        setHidTransport(makeSocketTransport(socket));
        vorn.reset();
        vorn.ReadInput();
        firmware::Transfer transfer(vorn);
        transfer.setImagePaths({}, image);
        transfer.checkImages();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = transfer.DownloadAppToApp().ok();
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
        if (!ok) state.SkipWithError("update failed");
        vorn.reset();
        setHidTransport(nullptr);
    }
    state.counters["pauses"] =
        benchmark::Counter(static_cast<double>(clock.pauses), benchmark::Counter::kAvgIterations);
    setVornClock(nullptr);
    fs::remove(image);
}
BENCHMARK(BM_FirmwareTransferRealTime)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// One 1 ms pause on a fresh thread, as the transfer thread takes it: arg 0 the real clock,
// 1 a bare sleep_for; arg 1 whether the thread lowered its timer slack first.
void BM_TransferThreadPause(benchmark::State& state) {
    const bool bare = state.range(0) == 1;
    const bool lowered = state.range(1) == 1;
    constexpr int kPauses = 200;
    for (auto _ : state) {
        double total = 0;
        std::thread([&] {
            if (lowered) lowerTimerSlack();
            Clock& clock = vornClock();
            for (int k = 0; k < kPauses; ++k) {
                const auto start = std::chrono::steady_clock::now();
                if (bare)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                else
                    clock.sleepMs(1);
                total += Seconds(std::chrono::steady_clock::now() - start).count();
            }
        }).join();
        state.SetIterationTime(total / kPauses);
    }
}
BENCHMARK(BM_TransferThreadPause)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"bare", "slack_lowered"})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
