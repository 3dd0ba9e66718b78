/*
 * Runs the hub model as a transport with no threads of its own: a write passes its report to the
 * model at once and keeps the answers on that connection until reads collect them. Each connection
 * remembers the generation it was opened in, and a restart or an unplug raises the hub's number,
 * so older connections stay dead even after the hub returns. A device opened at generation 0 fails
 * once unplug() makes it 1; plug() leaves it at 1, so the client has to open again.
 */
#include "inprocess_link.h"

#include <chrono>
#include <deque>

namespace {

constexpr const char* kHubPath = "inprocess:hub";
constexpr const char* kSecondHubPath = "inprocess:hub2";

class InProcessDevice final : public HidDevice {
  public:
    InProcessDevice(std::shared_ptr<InProcessHub> hub, std::uint64_t generation)
        : hub_(std::move(hub)), generation_(generation) {}

    ReadStatus read(std::uint8_t* report, int timeout_ms) override {
        if (!hub_->alive(generation_)) return ReadStatus::Error;
        Report r;
        if (!hub_->takeQueued(r)) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!pending_.empty()) {
                r = pending_.front();
                pending_.pop_front();
            } else if (timeout_ms == 0) {
                // Leaves before countRead(), so an empty poll uses up none of the reports granted
                // by vanishAfterReports().
                return ReadStatus::Timeout;  // nothing has arrived yet
            } else {
                r = hub_->model().idleReport();
            }
        }
        hub_->countRead();
        // Checked again because countRead() may just have unplugged the hub; the report already
        // taken is then dropped.
        if (!hub_->alive(generation_)) return ReadStatus::Error;
        std::copy(r.begin(), r.end(), report);
        return ReadStatus::Ok;
    }

    bool write(const std::uint8_t* report) override {
        if (!hub_->alive(generation_)) return false;
        std::vector<Report> out;
        hub_->model().handleOutput(report, kReportSize, out);
        // The write that uses up the count has already reached the model and still returns true;
        // the next one fails.
        hub_->countWrite();
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.insert(pending_.end(), out.begin(), out.end());
        return true;
    }

  private:
    std::shared_ptr<InProcessHub> hub_;
    std::uint64_t generation_;
    std::mutex mutex_;
    std::deque<Report> pending_;
};

// Opens without an error but fails each read and write. open() gives it for other devices, the
// second hub and a hub that is away.
class DeadDevice final : public HidDevice {
  public:
    ReadStatus read(std::uint8_t*, int) override { return ReadStatus::Error; }
    bool write(const std::uint8_t*) override { return false; }
};

}  // namespace

InProcessHub::InProcessHub(HubModel& model) : model_(model) {
    model_.setRestartHandler([this](std::uint16_t) {
        dropConnections();
        if (restart_ms_ > 0) {
            away_ms_ = restart_ms_;
            plugged_ = false;
        }
    });
}

void InProcessHub::advance(unsigned ms) {
    // No restart is counting down, so a hub taken out by unplug() alone stays out. With 300 ms
    // set, advance(100) leaves 200 and advance(250) gives -50, which plugs it in.
    if (away_ms_ <= 0) return;
    away_ms_ -= static_cast<long>(ms);
    if (away_ms_ <= 0) plug();
}

// The handler captures this, so it must not outlive the hub; the model has to outlive both.
InProcessHub::~InProcessHub() { model_.setRestartHandler(nullptr); }

void InProcessHub::setNode(std::string node) {
    std::lock_guard<std::mutex> lock(mutex_);
    node_ = std::move(node);
}

std::string InProcessHub::node() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return node_.empty() ? kHubPath : node_;
}

void InProcessHub::plug() {
    plugged_ = true;
    announce();
}

void InProcessHub::unplug() {
    plugged_ = false;
    dropConnections();
    announce();
}

void InProcessHub::announce() { change_.announce(); }

bool InProcessHub::waitForChange(int timeout_ms) { return change_.wait(timeout_ms); }

void InProcessHub::interruptWait() { change_.interrupt(); }

void InProcessHub::vanishAfterReports(int reports) { reads_left_ = reports; }
void InProcessHub::vanishAfterWrites(int writes) { writes_left_ = writes; }

void InProcessHub::queueInput(const std::vector<Report>& reports) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.insert(queued_.end(), reports.begin(), reports.end());
}

bool InProcessHub::takeQueued(Report& report) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queued_.empty()) return false;
    report = queued_.front();
    queued_.pop_front();
    return true;
}

void InProcessHub::countRead() {
    ++read_calls_;
    // Zero or a negative count means no limit.
    if (reads_left_ > 0 && --reads_left_ == 0) unplug();
}

void InProcessHub::countWrite() {
    if (writes_left_ > 0 && --writes_left_ == 0) unplug();
}

void InProcessHub::setOtherDevices(std::vector<HidInterfaceInfo> others) {
    std::lock_guard<std::mutex> lock(mutex_);
    others_ = std::move(others);
}

std::vector<HidInterfaceInfo> InProcessHub::list() {
    ++list_calls_;
    std::vector<HidInterfaceInfo> all;
    {
        // node() below locks the same non-recursive mutex, so this lock has to end first.
        std::lock_guard<std::mutex> lock(mutex_);
        all = others_;
    }
    if (plugged_) {
        all.push_back({node(), 0x1818, 0x0001, model_.release()});
        if (second_hub_) all.push_back({kSecondHubPath, 0x1818, 0x0001, 0x0400});
    }
    return all;
}

std::unique_ptr<HidDevice> InProcessHub::open(const HidInterfaceInfo& info, int* error) {
    ++open_calls_;
    if (info.path == node() && open_error_ != 0) {
        if (error != nullptr) *error = open_error_;
        return nullptr;
    }
    // shared_from_this() needs the hub to be owned by a shared_ptr; the connection then keeps it
    // alive.
    if (info.path == node() && plugged_)
        return std::make_unique<InProcessDevice>(shared_from_this(), generation_);
    return std::make_unique<DeadDevice>();
}
