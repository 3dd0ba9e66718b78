#pragma once
// The hub model as a transport inside the tool's own process, for tests and benchmarks.
// Input reports never wait: reports left queued on the link come first, then a response,
// else an idle report; a read that may not wait (timeout 0) finds only what is queued.

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/device/change_signal.h"
#include "core/device/hid_transport.h"
#include "hub_model.h"

class InProcessHub final : public HidTransport, public std::enable_shared_from_this<InProcessHub> {
  public:
    explicit InProcessHub(HubModel& model);
    ~InProcessHub() override;

    HubModel& model() { return model_; }

    // Plugging in and out; an unplugged hub is not listed and its connections fail.
    void plug();
    void unplug();
    bool plugged() const { return plugged_; }

    // Each restart keeps the hub away (not listed) until ms of advance() have passed.
    void setRestartTime(unsigned ms) { restart_ms_ = ms; }
    void advance(unsigned ms);

    // The hub vanishes after this many more input reports (counted over all connections).
    void vanishAfterReports(int reports);
    // The hub vanishes after this many more output reports.
    void vanishAfterWrites(int writes);

    // Other HID devices listed before the hub (they open, but their reads fail).
    void setOtherDevices(std::vector<HidInterfaceInfo> others);
    // Opening the hub fails with this errno (EACCES: no udev rule); 0 opens it again.
    void setOpenError(int error) { open_error_ = error; }

    // List a second hub after the first.
    void setSecondHub(bool present) { second_hub_ = present; }

    // Reports that queued up on the link while nobody read (a long idle): the next reads
    // of the open connection take them before anything else, oldest first.
    void queueInput(const std::vector<Report>& reports);

    int listCalls() const { return list_calls_; }
    int readCalls() const { return read_calls_; }
    int openCalls() const { return open_calls_; }
    // The hub's node path ("inprocess:hub" by default). A path in the file system gives it
    // a lock shared with other programs, as a hidraw node has.
    void setNode(std::string node);
    std::string node() const;

    std::vector<HidInterfaceInfo> list() override;
    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info, int* error = nullptr) override;
    // Returns when the hub is plugged or unplugged, as a hot-plug announcement would.
    bool waitForChange(int timeout_ms) override;
    void interruptWait() override;

    // Used by the connections.
    bool alive(std::uint64_t generation) const { return plugged_ && generation == generation_; }
    void countRead();
    void countWrite();
    bool takeQueued(Report& report);

  private:
    void dropConnections() { ++generation_; }
    void announce();

    HubModel& model_;
    std::atomic<bool> plugged_{true};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<unsigned> restart_ms_{0};
    std::atomic<long> away_ms_{0};
    std::atomic<int> reads_left_{-1};
    std::atomic<int> writes_left_{-1};
    std::atomic<bool> second_hub_{false};
    std::atomic<int> list_calls_{0};
    std::atomic<int> read_calls_{0};
    std::atomic<int> open_calls_{0};
    std::atomic<int> open_error_{0};
    mutable std::mutex mutex_;
    std::string node_;  // under mutex_
    ChangeSignal change_;
    std::vector<HidInterfaceInfo> others_;
    std::deque<Report> queued_;  // under mutex_
};
