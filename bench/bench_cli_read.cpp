// One full read as a fresh vorn-hub process does it (open the hub, the eight read
// commands), timed inside the process; prints the microseconds. Started by bench_cli.

#include <chrono>
#include <cstdio>

#include "core/device/cvorn.h"
#include "core/device/monitor.h"

int main() {
    const auto t0 = std::chrono::steady_clock::now();
    if (!vorn.GetVornHandle()) return 1;
    vorn.opened = 1;
    const bool complete = fullReadSequence(vorn).complete();
    const auto t1 = std::chrono::steady_clock::now();
    if (!complete) return 1;
    std::printf("%lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count()));
    return 0;
}
