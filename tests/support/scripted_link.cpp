/*
 * Plays a hub from memory: reads take queued reports in order, and writes are recorded and may
 * queue answers. An opened device holds no state of its own and forwards to the shared link, so
 * script and records carry on across opens. One mutex guards the script, the records and the
 * counters, while the test's callbacks run outside it. LinkGuard puts such a transport in place
 * for a test.
 */
#include "scripted_link.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/device/cvorn.h"
#include "core/device/flash.h"

namespace {
class ScriptedDevice final : public HidDevice {
  public:
    explicit ScriptedDevice(std::shared_ptr<ScriptedLink> link) : link_(std::move(link)) {}
    ReadStatus read(std::uint8_t* report, int timeout_ms) override {
        // The script is what arrives while a read waits: a read that may not wait finds
        // nothing queued, and a dead link dead.
        if (timeout_ms == 0) return link_->nothingQueued();
        // The hook runs before nextInput takes the lock, so it may block or queue a report that
        // this same read then returns.
        if (link_->beforeRead) link_->beforeRead();
        return link_->nextInput(report);
    }
    bool write(const std::uint8_t* report) override { return link_->record(report); }

  private:
    std::shared_ptr<ScriptedLink> link_;
};
}  // namespace

void ScriptedLink::queueInput(const Report& r) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.emplace_back(r.begin(), r.end());
}

void ScriptedLink::queueRaw(std::vector<std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_.push_back(std::move(bytes));
}

std::vector<Report> ScriptedLink::written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

std::vector<HidData_t> ScriptedLink::writtenRecords() const {
    std::vector<HidData_t> out;
    for (const Report& r : written()) out.push_back(fromWire(r.data(), r.size()));
    return out;
}

int ScriptedLink::reads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

std::vector<HidInterfaceInfo> ScriptedLink::list() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++lists_;
    return interfaces;
}

// Refused opens are counted too, and error is written only on refusal.
std::unique_ptr<HidDevice> ScriptedLink::open(const HidInterfaceInfo&, int* error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++opens_;
        if (openError != 0) {
            if (error != nullptr) *error = openError;
            return nullptr;
        }
    }
    // shared_from_this needs the link to be owned by a shared_ptr already; the device then keeps
    // it alive.
    return std::make_unique<ScriptedDevice>(shared_from_this());
}

// The lock covers only the counter. Held through the wait, it would block every other call that
// needs it, waits() included.
bool ScriptedLink::waitForChange(int timeout_ms) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++waits_;
    }
    return change_.wait(timeout_ms);
}

void ScriptedLink::interruptWait() { change_.interrupt(); }

void ScriptedLink::announceChange() { change_.announce(); }

int ScriptedLink::waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
}

ReadStatus ScriptedLink::nextInput(std::uint8_t* report) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++reads_;
    // Clearing first gives the padding: a raw input of 3 bytes leaves the rest of the report zero.
    std::memset(report, 0, kReportSize);
    if (!script_.empty()) {
        const std::vector<std::uint8_t> bytes = std::move(script_.front());
        script_.pop_front();
        // The transport contract: exactly kReportSize bytes, zero-padded or cut.
        std::memcpy(report, bytes.data(), std::min(bytes.size(), kReportSize));
        return ReadStatus::Ok;
    }
    switch (whenDry) {
        case WhenDry::Timeout:
            return ReadStatus::Timeout;
        case WhenDry::Error:
            return ReadStatus::Error;
        // Filler never runs dry, so a loop that reads until a timeout would not end with it.
        case WhenDry::Filler:
            report[1] = kTypeIdle;
            return ReadStatus::Ok;
    }
    return ReadStatus::Error;
}

// Does not count as a read and takes nothing from the script; queued reports stay for a read that
// may wait.
ReadStatus ScriptedLink::nothingQueued() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return script_.empty() && whenDry == WhenDry::Error ? ReadStatus::Error : ReadStatus::Timeout;
}

bool ScriptedLink::record(const std::uint8_t* report) {
    std::function<std::vector<Report>(const HidData_t&)> answer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // With failWritesFrom at 2, writes 0 and 1 succeed. The third fails and is not recorded,
        // so the size stays 2 and later writes fail as well.
        if (failWritesFrom >= 0 && static_cast<int>(written_.size()) >= failWritesFrom)
            return false;
        Report r;
        std::memcpy(r.data(), report, kReportSize);
        written_.push_back(r);
        // Copied under the lock but called after its release, because queueInput takes the same
        // non-recursive mutex and would deadlock.
        answer = responder;
    }
    if (answer) {
        for (const Report& r : answer(fromWire(report, kReportSize))) queueInput(r);
    }
    return true;
}

LinkGuard::LinkGuard(std::shared_ptr<HidTransport> transport) {
    setHidTransport(std::move(transport));
    vorn.reset();
    resetFlash();
}

// The resets come before the transport is removed, so they still run with the guard's transport
// installed.
LinkGuard::~LinkGuard() {
    vorn.reset();
    resetFlash();
    setHidTransport(nullptr);
}

HidData_t record(std::uint8_t type, std::uint8_t command) {
    HidData_t r;
    r.type = type;
    r.command = command;
    return r;
}

// The payload is copied from the start of data and must fit in it.
Report readResponse(std::uint8_t command, std::initializer_list<std::uint8_t> payload) {
    HidData_t r = record(kTypeRead, command);
    std::copy(payload.begin(), payload.end(), r.data);
    return toWire(r);
}

// Other record types get no answer, so a following read finds only what was already queued, or
// whenDry.
std::vector<Report> answerReads(const HidData_t& request) {
    if (request.type != kTypeRead) return {};
    return {readResponse(request.command)};
}
