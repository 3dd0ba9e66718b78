#pragma once
// What the guest test program needs around the tool's own device layer: the simulated hub
// as a separate process on the USB gadget, the monitor worker and the window thread's
// handling of its reports, and a look at the guest's sysfs.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/device/flash.h"
#include "core/device/monitor.h"

// A realistic configuration drawn from seed: codes 0..99, hues 0..359, names up to 50 bytes.
SVorn_Flash randomConfig(std::uint32_t seed);

// vorn-hub-sim --gadget in its own process, with the configuration given.
class HubProcess {
  public:
    HubProcess(std::uint16_t release, const SVorn_Flash& config);
    ~HubProcess();
    HubProcess(const HubProcess&) = delete;
    HubProcess& operator=(const HubProcess&) = delete;

    bool running() const { return pid_ > 0; }
    // SIGUSR1: unplugs the hub, or plugs it back in.
    void togglePlugged();
    // Ends the simulator, waits until its hub has left the guest's USB bus, and returns
    // the configuration it held at the end.
    SVorn_Flash stop();

  private:
    pid_t pid_ = -1;
    std::string state_path_;
    SVorn_Flash last_{};
};

// A hidraw node of the guest, read from sysfs.
struct HidrawNode {
    std::string node;  // /dev/hidrawN
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::uint16_t release = 0;
    bool release_known = false;  // false while the device is on its way out
};
std::vector<HidrawNode> hidrawNodes();
// A device with the hub's vendor and product id has a hidraw node.
bool hubOnBus();
// The /dev/hidraw* nodes this process has open.
std::vector<std::string> openHidrawNodes();

// The monitor worker (monitorCycle and monitorRest, as the tool's worker runs them) and the
// window thread's side: each connect event is taken once; an old firmware starts the
// update hook; a finished full read is taken with the image it produced.
class ToolLink {
  public:
    struct ConnectEvent {
        std::int32_t revision = 0;
        bool data_ready = false;
        SVorn_Flash image{};
    };

    explicit ToolLink(std::function<void()> on_old_firmware = nullptr);
    ~ToolLink();
    ToolLink(const ToolLink&) = delete;
    ToolLink& operator=(const ToolLink&) = delete;

    void stop();
    std::vector<ConnectEvent> events() const;
    // Waits until there are at least n connect events; false after timeout_ms.
    bool waitForEvents(std::size_t n, int timeout_ms) const;
    // Waits until the link is Down (opened 0, lost 1); false after timeout_ms.
    bool waitForDown(int timeout_ms) const;

  private:
    void monitorLoop();
    void windowLoop();

    std::function<void()> on_old_firmware_;
    MonitorHandoff handoff_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<ConnectEvent> events_;
    std::thread monitor_;
    std::thread window_;
};

// Polls pred every few ms for up to timeout_ms.
bool waitUntil(const std::function<bool()>& pred, int timeout_ms);
