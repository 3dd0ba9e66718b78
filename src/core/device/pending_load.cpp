#include "core/device/pending_load.h"

#include <cstring>
#include <mutex>
#include <optional>

#include "core/base/log.h"
#include "core/device/cvorn.h"

namespace {

std::mutex g_mutex;
std::optional<SVorn_Flash> g_pending;  // guarded by g_mutex
LoadOutcome g_outcome = LoadOutcome::None;
std::uint64_t g_generation = 0;

bool sameHub(const SVorn_Flash& a, const SVorn_Flash& b) {
    return std::memcmp(flashBytes(a), flashBytes(b), kPresetOffset) == 0;
}

}  // namespace

void noteLoad(const SVorn_Flash& image, bool sentWhole) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_generation;
    if (sentWhole) {
        g_pending.reset();
        return;
    }
    vlog::info("load: the hub went away during the Load; it is sent again when the hub is back");
    g_pending = image;
}

void completePendingLoad(CVorn& v) {
    SVorn_Flash load;
    std::uint64_t generation = 0;
    {
        // Not held over the requests: the window thread's next Load must never wait.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_pending) return;
        load = *g_pending;
        generation = g_generation;
    }
    const auto finish = [&](LoadOutcome outcome) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (generation != g_generation) return;  // a newer Load took its place meanwhile
        g_pending.reset();
        g_outcome = outcome;
    };
    if (!sameHub(load, flash)) {
        vlog::info("load: another hub came back, the cut Load is not completed");
        finish(LoadOutcome::NotCompleted);
        return;
    }
    std::memcpy(flashBytes(flash) + kPresetOffset, flashBytes(load) + kPresetOffset, kPresetSize);
    if (!v.SetAll()) {
        // Gone again: the next return tries once more.
        vlog::info("load: the hub went away again while the Load was completed");
        return;
    }
    vlog::info("load: the cut Load was completed");
    finish(LoadOutcome::Completed);
}

bool loadPending() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_pending.has_value();
}

LoadOutcome takeLoadOutcome() {
    std::lock_guard<std::mutex> lock(g_mutex);
    const LoadOutcome outcome = g_outcome;
    g_outcome = LoadOutcome::None;
    return outcome;
}

void resetPendingLoad() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_pending.reset();
    g_outcome = LoadOutcome::None;
}
