#pragma once
// The hub link: finding the hub, exchanging reports, the link flags, and every read and
// write command of the configuration image.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/device/hid_data.h"
#include "core/device/hid_transport.h"

using HidHandle = std::shared_ptr<HidDevice>;  // nullptr is the invalid handle

constexpr std::uint16_t kVornVendorId = 0x1818;
constexpr std::uint16_t kVornProductId = 0x0001;
constexpr std::int32_t kCurrentRevision = 0x0400;

// Whether the hub runs firmware that needs no update: the tool's own release, or a newer
// one (never downgraded). The loaders (1, 2) and older releases are not current.
constexpr bool isCurrentFirmware(std::int32_t revision) { return revision >= kCurrentRevision; }

// How many reports a read exchange waits for its response.
constexpr int kReadExchangeReports = 1000;
// A hub streams input reports every few milliseconds. One that stays silent this long is
// treated as gone: the read fails and the link goes Down, so nothing ever hangs on it.
constexpr int kReadTimeoutMs = 1000;

// Why the last search found no hub it could use.
struct SearchFailure {
    std::string path;  // the hub's node that failed to open, empty when no hub was listed
    int error = 0;     // errno of that open (EACCES/EPERM: this user may not open it)
};

// Searches the HID interfaces for the first with vid and pid. Returns 1 with *handle open
// and *rev set, else 0. *handle becomes invalid when interfaces were listed but none matched.
// With failure, a hub that was listed but could not be opened is described there.
std::int32_t GetHandle(std::uint16_t vid, std::uint16_t pid, std::int32_t* rev, HidHandle* handle,
                       SearchFailure* failure = nullptr);

class CVorn {
  public:
    CVorn() = default;
    CVorn(const CVorn&) = delete;
    CVorn& operator=(const CVorn&) = delete;

    // Link flags: each written by one thread and read by another.
    std::atomic<std::int32_t> revision{0};
    std::atomic<std::uint8_t> acked{0};
    std::atomic<std::uint8_t> updating{0};
    std::atomic<std::uint8_t> connected{0};
    std::atomic<std::uint8_t> lost{1};
    std::atomic<std::uint8_t> opened{0};
    std::atomic<std::uint32_t> transferred{0};
    // A hub is present but this user may not open it (no udev rule): set by the search,
    // cleared when a hub opens or none is listed. deniedNode() names its node.
    std::atomic<std::uint8_t> access_denied{0};
    std::string deniedNode() const;

    // Persist between requests: a request sets only the fields it names. Compose and send
    // under requestLock(); in_report belongs to whichever thread reads.
    HidData_t out_report{};
    HidData_t in_report{};
    std::uint8_t in_report_id = 0;

    HidHandle handle() const;
    void setHandle(HidHandle h);

    bool GetVornHandle();
    bool Read();
    bool Write();
    void ReadInput();

    // Read commands (type 0x11): fill parts of the image.
    void GetLED();
    void GetFunction();
    void GetCar();
    void GetName();
    void GetAnimation();
    void GetUserName_z();
    void GetDistributor();
    void GetFactory();

    // Write commands (type 0x12): true when the report went out.
    bool SetLED(std::uint8_t index);
    bool SetFunction(std::uint8_t function, std::uint8_t index, std::uint8_t combobox_id);
    bool SetBrightness(std::int8_t mode);
    bool SetCar(std::uint8_t index);
    bool SetName();
    bool SetAnimation(std::uint8_t index);
    bool SetAll();

    // Held for a whole request, and for a read exchange from its request to its response,
    // so no other request lands in between. The monitor's idle read does not take it.
    std::recursive_mutex& requestLock() { return request_mutex_; }

    // Back to the state at program start (tests).
    void reset();

  private:
    // One read exchange; returns the response or nullptr.
    const HidData_t* exchange(std::uint8_t command);

    mutable std::mutex handle_mutex_;
    HidHandle handle_;
    std::string denied_node_;  // under handle_mutex_
    std::recursive_mutex request_mutex_;
};

extern CVorn vorn;
