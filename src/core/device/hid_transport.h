#pragma once
// The five neutral operations through which CVorn reaches a hub.
//
// Byte contract, the same for every backend:
//  - write() takes exactly kReportSize bytes: report ID (always 0) then 64 bytes.
//  - read() fills exactly kReportSize bytes: report ID (0 for unnumbered reports) then
//    64 bytes. A shorter report from the device is zero-padded, a longer one cut at 64.
//  - read() returns Ok, Timeout when nothing arrived within timeout_ms, or Error once the
//    device is gone. After Error every later read or write fails too.
//  - Closing is destroying the HidDevice. read() and write() may run on different threads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/device/hid_data.h"

struct HidInterfaceInfo {
    std::string path;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::uint16_t release = 0;
};

enum class ReadStatus { Ok, Timeout, Error };

class HidDevice {
  public:
    virtual ~HidDevice() = default;
    virtual ReadStatus read(std::uint8_t* report, int timeout_ms) = 0;
    virtual bool write(const std::uint8_t* report) = 0;
};

class HidTransport {
  public:
    virtual ~HidTransport() = default;
    // The interfaces present now, in a stable order.
    virtual std::vector<HidInterfaceInfo> list() = 0;
    // Opens one interface for shared reading and writing; nullptr on failure, with the
    // reason (an errno value: EACCES when this user may not open the node) in *error.
    virtual std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info, int* error = nullptr) = 0;
    // Blocks until the listing may have changed (a node came or went) or timeout_ms passed;
    // true when it may have changed. A backend that cannot watch sleeps a little and says so.
    // The search waits here while no hub is present, so an idle program sleeps.
    virtual bool waitForChange(int timeout_ms);
    // Makes a waitForChange in progress (or the next one) return at once (shutting down).
    virtual void interruptWait() {}
};

// The transport in use: the virtual hub link when VORN_HUB_SOCKET is set, else hidapi.
HidTransport& hidTransport();
// True when VORN_HUB_SOCKET names the virtual hub link: the hub is the simulator.
bool simulatorLink();
// The same, kept alive by the caller across a long wait on it.
std::shared_ptr<HidTransport> sharedHidTransport();
// Replaces the transport (tests, the simulator); nullptr goes back to the default.
void setHidTransport(std::shared_ptr<HidTransport> transport);

std::shared_ptr<HidTransport> makeHidapiTransport();
std::shared_ptr<HidTransport> makeSocketTransport(const std::string& socketPath);
