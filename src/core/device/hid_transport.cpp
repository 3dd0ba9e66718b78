/*
 * Keeps one shared transport behind a mutex, created on first use and replaceable at run time. The
 * environment picks the backend at creation, so after a reset to nullptr the next call chooses
 * again.
 */
#include "core/device/hid_transport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
std::mutex g_mutex;
std::shared_ptr<HidTransport> g_transport;

std::shared_ptr<HidTransport> defaultTransport() {
    // simulatorLink() has ruled out null here, which std::string could not take.
    if (simulatorLink()) return makeSocketTransport(std::getenv("VORN_HUB_SOCKET"));
    return makeHidapiTransport();
}
}  // namespace

bool simulatorLink() {
    const char* socket = std::getenv("VORN_HUB_SOCKET");
    return socket != nullptr && *socket != '\0';
}

bool HidTransport::waitForChange(int timeout_ms) {
    // Cannot tell: search again after one monitor cycle, as a polling loop would.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(timeout_ms, 0, 10)));
    return true;
}

// The reference holds no ownership: it is valid only until setHidTransport() drops the last owner.
HidTransport& hidTransport() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_transport) g_transport = defaultTransport();
    return *g_transport;
}

std::shared_ptr<HidTransport> sharedHidTransport() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_transport) g_transport = defaultTransport();
    return g_transport;
}

void setHidTransport(std::shared_ptr<HidTransport> transport) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_transport = std::move(transport);
}
