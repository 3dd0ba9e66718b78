#include "core/device/pending_load.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/state_file.h"
#include "core/device/cvorn.h"

namespace {

constexpr statefile::Kind kLoadKind{{'V', 'H', 'L', 'D'}, 1, sizeof(SVorn_Flash)};

// The file is only touched under g_mutex, so its state follows the one in memory.
std::mutex g_mutex;
std::optional<SVorn_Flash> g_pending;  // guarded by g_mutex
bool g_earlier = false;                // the pending Load is from an earlier run
LoadOutcome g_outcome = LoadOutcome::None;
std::uint64_t g_generation = 0;

// What the full read fills ahead of the preset; magic and spare are never read, so they
// hold whatever the image started with.
bool sameHub(const SVorn_Flash& a, const SVorn_Flash& b) {
    constexpr std::size_t kRead = offsetof(SVorn_Flash, reserved_b);
    return a.reserved_a == b.reserved_a &&
           std::memcmp(flashBytes(a) + kRead, flashBytes(b) + kRead, kPresetOffset - kRead) == 0;
}

void keepOnDisk(const SVorn_Flash& image) {
    std::string error;
    if (!statefile::write(pendingLoadFile(), kLoadKind, &image, sizeof image, error))
        vlog::info(
            "load: the cut Load cannot be kept on disk (%s): it is completed only while "
            "the window runs",
            error.c_str());
}

void forgetOnDisk() {
    if (!statefile::remove(pendingLoadFile()))
        vlog::info("load: %s cannot be removed: %s", pendingLoadFile().c_str(),
                   vlog::errnoText(errno).c_str());
}

}  // namespace

std::filesystem::path pendingLoadFile() { return cliStateDir() / "load"; }

void noteLoad(const SVorn_Flash& image, bool sentWhole) {
    std::lock_guard<std::mutex> lock(g_mutex);
    ++g_generation;
    g_earlier = false;
    if (sentWhole) {
        if (g_pending) forgetOnDisk();
        g_pending.reset();
        return;
    }
    vlog::info("load: the hub went away during the Load; it is sent again when the hub is back");
    g_pending = image;
    keepOnDisk(image);
}

void resumePendingLoad() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // What the file holds, and nothing else: a start knows only what was kept on disk.
    ++g_generation;
    g_pending.reset();
    g_earlier = false;
    g_outcome = LoadOutcome::None;
    const statefile::ReadResult kept = statefile::read(pendingLoadFile(), kLoadKind);
    if (kept.status == statefile::Status::Missing) return;
    if (kept.status == statefile::Status::Bad) {
        // Which Load and which hub are unknown now: the user is told, nothing is sent.
        statefile::setAside(pendingLoadFile(), kept.reason);
        g_outcome = LoadOutcome::EarlierNotCompleted;
        return;
    }
    SVorn_Flash image;
    std::memcpy(&image, kept.payload.data(), sizeof image);
    g_pending = image;
    g_earlier = true;
    vlog::info(
        "load: a Load of an earlier run did not finish; it is sent again when its hub is "
        "back");
}

void completePendingLoad(CVorn& v, SVorn_Flash& image) {
    // A read the hub's going away cut short says nothing about which hub it was.
    if (v.opened == 0) return;
    SVorn_Flash load;
    std::uint64_t generation = 0;
    bool earlier = false;
    {
        // Not held over the requests: the window thread's next Load must never wait.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_pending) return;
        load = *g_pending;
        generation = g_generation;
        earlier = g_earlier;
    }
    const auto finish = [&](LoadOutcome outcome) {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (generation != g_generation) return;  // a newer Load took its place meanwhile
        g_pending.reset();
        g_outcome = outcome;
        forgetOnDisk();
    };
    if (!sameHub(load, image)) {
        vlog::info("load: another hub came back, the cut Load is not completed");
        finish(earlier ? LoadOutcome::EarlierNotCompleted : LoadOutcome::NotCompleted);
        return;
    }
    std::memcpy(flashBytes(image) + kPresetOffset, flashBytes(load) + kPresetOffset, kPresetSize);
    if (!v.SetAll(image)) {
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
    ++g_generation;
    g_pending.reset();
    g_earlier = false;
    g_outcome = LoadOutcome::None;
    forgetOnDisk();
}
