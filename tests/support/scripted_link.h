#pragma once
// A transport for unit tests: records every report written and plays back given input
// reports. It can never reach a real device.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/device/change_signal.h"
#include "core/device/hid_transport.h"

class ScriptedLink final : public HidTransport, public std::enable_shared_from_this<ScriptedLink> {
  public:
    enum class WhenDry { Filler, Timeout, Error };

    // The listing; by default one hub with the current firmware.
    std::vector<HidInterfaceInfo> interfaces{{"scripted:hub", 0x1818, 0x0001, 0x0400}};
    // What reads return once the script is used up: a type 0x01 report, a timeout, an error.
    WhenDry whenDry = WhenDry::Filler;
    // Answers to a written record, queued behind the script (optional).
    std::function<std::vector<Report>(const HidData_t&)> responder;
    // Writes fail from this write on (0-based count); -1 never.
    int failWritesFrom = -1;
    // Opens fail with this errno (EACCES: a node this user may not open); 0 opens.
    int openError = 0;
    // Runs before every read, outside the link's lock: a test may hold a read here.
    std::function<void()> beforeRead;

    // A hot-plug announcement: wakes waitForChange.
    void announceChange();
    int waits() const;

    void queueInput(const Report& r);
    void queueInput(const HidData_t& r) { queueInput(toWire(r)); }
    // Raw input of any length (malformed reports), handed on as the backend would.
    void queueRaw(std::vector<std::uint8_t> bytes);

    std::vector<Report> written() const;
    std::vector<HidData_t> writtenRecords() const;
    int reads() const;
    int opens() const { return opens_; }
    int lists() const { return lists_; }

    std::vector<HidInterfaceInfo> list() override;
    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info, int* error = nullptr) override;
    bool waitForChange(int timeout_ms) override;
    void interruptWait() override;

    // Used by the scripted device.
    ReadStatus nextInput(std::uint8_t* report);
    ReadStatus nothingQueued() const;
    bool record(const std::uint8_t* report);

  private:
    mutable std::mutex mutex_;
    std::deque<std::vector<std::uint8_t>> script_;
    std::vector<Report> written_;
    int reads_ = 0;
    int opens_ = 0;
    int lists_ = 0;
    int waits_ = 0;
    ChangeSignal change_;
};

// Installs a transport for the lifetime of the guard and resets the link and the image.
class LinkGuard {
  public:
    explicit LinkGuard(std::shared_ptr<HidTransport> transport);
    ~LinkGuard();
};

// A record with the given type and command.
HidData_t record(std::uint8_t type, std::uint8_t command);
// A read-command response with the given payload.
Report readResponse(std::uint8_t command, std::initializer_list<std::uint8_t> payload = {});
// A responder of a hub that answers every read command (with an empty payload).
std::vector<Report> answerReads(const HidData_t& request);
