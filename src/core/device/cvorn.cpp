/*
 * Finds the hub among the listed HID interfaces, then reads its settings into an image and writes
 * changes back, one report at a time. Set methods build a HubRequest, which submit() queues and
 * sendQueued() overlays on out_report for Write(). Get methods go through exchange(), which writes
 * a read command and takes reports until the matching one is in in_report. Both paths run under
 * request_lock_, which also takes the lock shared with other programs and sends what is queued as
 * it lets go. A failed read or write clears opened, so the next ReadInput() searches again.
 */
#include "core/device/cvorn.h"

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <map>

#include "core/base/log.h"
#include "core/device/clock.h"
#include "core/device/control_map.h"
#include "core/device/flash.h"
#include "core/device/hub_lock.h"

CVorn vorn;

namespace {

// Nodes whose open failed, with when and why: each is tried again after kOpenRetryMs.
class OpenThrottle {
  public:
    // True when the node may be opened now; else *error is its last failure.
    bool mayOpen(const std::string& node, int* error) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = failed_.find(node);
        if (it == failed_.end()) return true;
        // The entry outlives its wait: callers are let through from then on until failed() stamps
        // it anew or opened() removes it. The steady clock keeps the wait right when the system
        // time is changed.
        if (std::chrono::steady_clock::now() - it->second.when >=
            std::chrono::milliseconds(kOpenRetryMs))
            return true;
        *error = it->second.error;
        return false;
    }
    void failed(const std::string& node, int error) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Overwrites an older failure, so the wait starts again from this one.
        failed_[node] = {std::chrono::steady_clock::now(), error};
    }
    void opened(const std::string& node) {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_.erase(node);
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_.clear();
    }

  private:
    struct Failure {
        std::chrono::steady_clock::time_point when;
        int error;
    };
    std::mutex mutex_;
    std::map<std::string, Failure> failed_;
};
// One table for the whole process: a failure noted by one search holds back the throttled searches
// of others.
OpenThrottle g_throttle;

// Bounds the input thrown away before an exchange (a hidraw queue holds 64 reports, the
// virtual link's a few hundred).
constexpr int kMaxStaleReports = 4096;

std::mutex g_only_node_mutex;
std::string g_only_node;  // under g_only_node_mutex; empty: the first hub

struct ReadCommandName {
    std::uint8_t command;
    const char* name;
};
constexpr ReadCommandName kReadCommandNames[] = {
    {kReadLed, "LEDs"},
    {kReadFunction, "functions"},
    {kReadCar, "car"},
    {kReadName, "configuration name"},
    {kReadAnimation, "light effect"},
    {kReadUserName, "owner name"},
    {kReadDistributor, "distributor name"},
    {kReadFactory, "factory record"},
};

}  // namespace

void setHubNode(const std::string& node) {
    std::lock_guard<std::mutex> lock(g_only_node_mutex);
    g_only_node = node;
}

std::string hubNode() {
    std::lock_guard<std::mutex> lock(g_only_node_mutex);
    return g_only_node;
}

// A linear search of the short table; a command without an entry, say 200, gives "read command
// 200".
std::string readCommandName(std::uint8_t command) {
    for (const ReadCommandName& n : kReadCommandNames)
        if (n.command == command) return n.name;
    return "read command " + std::to_string(command);
}

// Takes the first interface that matches the ids, and the chosen node if one is set, and that can
// be opened. Returns 1 then, else 0. handle and rev must not be null; failure and node may be.
std::int32_t GetHandle(std::uint16_t vid, std::uint16_t pid, std::int32_t* rev, HidHandle* handle,
                       SearchFailure* failure, std::string* node, bool throttle) {
    if (failure != nullptr) *failure = {};
    HidTransport& transport = hidTransport();
    const std::vector<HidInterfaceInfo> interfaces = transport.list();
    vlog::debug("%zu HID interfaces listed", interfaces.size());
    if (interfaces.empty()) return 0;  // nothing listed: *handle keeps its value
    const std::string only = hubNode();
    for (const HidInterfaceInfo& info : interfaces) {
        if (info.vendor_id != vid || info.product_id != pid) continue;
        // An empty choice lets every matching node through.
        if (!only.empty() && info.path != only) continue;
        int error = 0;
        if (throttle && !g_throttle.mayOpen(info.path, &error)) {
            // Only the first failure is kept, and it stays in *failure even if a later node opens,
            // so look at it only when 0 is returned. A throttled node reports its remembered
            // error, as if it had been tried again.
            if (failure != nullptr && failure->path.empty()) *failure = {info.path, error};
            continue;
        }
        std::unique_ptr<HidDevice> device = transport.open(info, &error);
        if (!device) {
            vlog::debug("hub node %s: open failed: %s", info.path.c_str(),
                        vlog::errnoText(error).c_str());
            // Noted even when throttle is false, so an explicit attempt also delays the next
            // throttled one.
            g_throttle.failed(info.path, error);
            if (failure != nullptr && failure->path.empty()) *failure = {info.path, error};
            continue;
        }
        // Forgets the old failure, so a later loss of this node does not meet a stale wait.
        g_throttle.opened(info.path);
        vlog::debug("hub opened at %s", info.path.c_str());
        *handle = std::move(device);
        *rev = info.release;
        if (node != nullptr) *node = info.path;
        return 1;
    }
    *handle = nullptr;
    return 0;
}

HubRequest::HubRequest(std::uint8_t type, std::uint8_t command) {
    set(offsetof(HidData_t, type), type);
    set(offsetof(HidData_t, command), command);
}

// The value and its bit in named_ are set together; applyTo() copies only bytes whose bit is set.
// offset must lie inside HidData_t.
void HubRequest::set(std::size_t offset, std::uint8_t value) {
    reinterpret_cast<std::uint8_t*>(&fields_)[offset] = value;
    named_.set(offset);
}

// Low byte first: 0x0102 is stored as 02 01, whatever the byte order of the machine.
HubRequest& HubRequest::index(std::uint16_t value) {
    set(offsetof(HidData_t, index), static_cast<std::uint8_t>(value & 0xFF));
    set(offsetof(HidData_t, index) + 1, static_cast<std::uint8_t>(value >> 8));
    return *this;
}

HubRequest& HubRequest::data(std::size_t at, std::uint8_t value) {
    // Bytes beyond the part of data that travels are dropped silently, which also bounds the
    // copying overload below.
    if (at < kDataTravelling) set(offsetof(HidData_t, data) + at, value);
    return *this;
}

HubRequest& HubRequest::data(std::size_t at, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) data(at + k, bytes[k]);
    return *this;
}

// Bytes the request did not name keep what out holds. As sendQueued() passes out_report, those are
// left from the report before.
void HubRequest::applyTo(HidData_t& out) const {
    auto* dst = reinterpret_cast<std::uint8_t*>(&out);
    const auto* src = reinterpret_cast<const std::uint8_t*>(&fields_);
    for (std::size_t k = 0; k < sizeof(HidData_t); ++k)
        if (named_.test(k)) dst[k] = src[k];
}

// The data is not compared: two requests that differ only in their payload have the same target,
// which is what lets enqueue() replace one by the other.
bool HubRequest::sameTarget(const HubRequest& other) const {
    return fields_.type == other.fields_.type && fields_.command == other.fields_.command &&
           fields_.index == other.fields_.index;
}

// Returns a shared copy, so the device stays open for a caller in the middle of a read or write
// even if setHandle() replaces it meanwhile.
HidHandle CVorn::handle() const {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    return handle_;
}

void CVorn::setHandle(HidHandle h, const std::string& node) {
    // Looked up before handle_mutex_ is taken, to keep that mutex short, and before h is moved
    // from. Without a device or a node name there is no shared lock.
    std::shared_ptr<HubLock> shared = h && !node.empty() ? hubLockFor(node) : nullptr;
    std::lock_guard<std::mutex> lock(handle_mutex_);
    // Device, node and lock change together under one mutex, so they describe the same hub; a null
    // device empties the node too.
    handle_ = std::move(h);
    node_ = handle_ ? node : std::string();
    hub_lock_ = std::move(shared);
}

std::string CVorn::node() const {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    return node_;
}

std::shared_ptr<HubLock> CVorn::hubLock() const {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    return hub_lock_;
}

bool CVorn::search(bool throttle) {
    // Starts from the present device and node because GetHandle() leaves both alone when no
    // interface is listed at all.
    HidHandle h = handle();
    std::int32_t rev = revision;
    SearchFailure failure;
    std::string node = this->node();
    bool found = GetHandle(kVornVendorId, kVornProductId, &rev, &h, &failure, &node, throttle) == 1;
    // Only a refused permission counts as denied; other open errors just mean not found. During
    // the retry wait the throttle repeats the old error, so the denied state does not flicker.
    const bool denied = !found && (failure.error == EACCES || failure.error == EPERM);
    std::shared_ptr<HubLock> shared = h && !node.empty() ? hubLockFor(node) : nullptr;
    std::string lockProblem;
    if (shared && shared->shared() && !shared->valid()) {
        // Without its lock another program's requests could land inside this one's.
        lockProblem = shared->error();
        shared.reset();
        h.reset();
        found = false;
    }
    {
        std::lock_guard<std::mutex> lock(handle_mutex_);
        // Logged only when the problem's text changes, as the search is repeated while no hub is
        // open.
        if (lockProblem != lock_problem_ && !lockProblem.empty())
            vlog::info("hub found, but left alone: its lock cannot be taken: %s",
                       lockProblem.c_str());
        lock_problem_ = lockProblem;
        handle_ = std::move(h);
        node_ = handle_ ? node : std::string();
        hub_lock_ = std::move(shared);
        // The same node is reported once; it is reported again if a search in between was not
        // denied, since that clears denied_node_.
        if (denied && denied_node_ != failure.path) {
            vlog::info("hub found at %s, but this user may not open it: %s", failure.path.c_str(),
                       vlog::errnoText(failure.error).c_str());
        }
        denied_node_ = denied ? failure.path : std::string();
    }
    access_denied = denied ? 1 : 0;
    // Compared with the previous revision before that is overwritten, so the message appears when
    // the release changes and not on every search.
    if (found && rev > kCurrentRevision && rev != revision)
        vlog::info("hub release 0x%04x is newer than the tool's 0x%04x: taken as current",
                   static_cast<unsigned>(rev), static_cast<unsigned>(kCurrentRevision));
    revision = rev;
    return found;
}

std::string CVorn::deniedNode() const {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    return denied_node_;
}

std::string CVorn::lockProblem() const {
    std::lock_guard<std::mutex> lock(handle_mutex_);
    return lock_problem_;
}

namespace {
// Always returns false, so that a failing method can mark the link and report the failure in one
// statement.
bool linkFailed(CVorn& v) {
    v.opened = 0;
    v.connected = 0;
    v.lost = 1;
    return false;
}
}  // namespace

// The mutex is taken again by nested calls, such as exchange() calling Write(). Only the outermost
// level, where depth_ goes from 0 to 1, touches the lock shared with other programs.
void CVorn::RequestLock::lock() {
    mutex_.lock();
    if (depth_++ == 0) {
        // Kept in shared_ until the release: setHandle() may put another lock in the owner
        // meanwhile, and unlock() must release the one taken here.
        shared_ = owner_.hubLock();
        if (shared_) shared_->lock();
    }
}

// All or nothing: if another program holds the hub, this program's mutex is given back before
// false is returned. A thread that already holds the lock only goes one level deeper.
bool CVorn::RequestLock::try_lock() {
    if (!mutex_.try_lock()) return false;
    if (depth_ == 0) {
        std::shared_ptr<HubLock> shared = owner_.hubLock();
        if (shared && !shared->try_lock()) {
            mutex_.unlock();
            return false;
        }
        shared_ = std::move(shared);
    }
    ++depth_;
    return true;
}

void CVorn::RequestLock::unlock() {
    // Inner levels send nothing. This also stops a recursion: sendQueued() below runs at depth 1,
    // so each Write() in it goes to 2 and comes back through here.
    if (depth_ > 1) {
        --depth_;
        mutex_.unlock();
        return;
    }
    // Sent while both locks are still held, so that requests queued by a thread that did not wait
    // go out before another program gets its turn.
    owner_.sendQueued();
    if (shared_) shared_->unlock();
    shared_.reset();
    depth_ = 0;
    mutex_.unlock();
    // A request queued after the sending above and before the unlock has nobody to send
    // it: take it here, unless the link is busy again (then its holder sends it).
    if (owner_.hasQueued() && try_lock()) unlock();
}

// shared_ is set only while the lock is held, so this answers false outside a lock and for a hub
// without a shared lock.
bool CVorn::RequestLock::othersHeldItSince() const {
    return shared_ && shared_->othersHeldItSince();
}

void CVorn::RequestLock::noteWrite() {
    if (shared_) shared_->noteWrite();
}

// Keeps several requests together. Most threads wait for the link; the queueing thread never waits
// and, if the link is busy, gathers its requests for one later run.
CVorn::Hold::Hold(CVorn& link) : link_(link) {
    if (link_.queue_thread_.load() != std::this_thread::get_id()) {
        link_.request_lock_.lock();
        locked_ = true;
    } else if (link_.gathering_ > 0) {
        ++link_.gathering_;  // inside a run being gathered: its requests join it, in order
    } else if (link_.request_lock_.try_lock()) {
        locked_ = true;
    } else {
        link_.gathering_ = 1;
    }
    // Counted inside the lock; while it is above 0, sendQueued() passes over requests of other
    // threads.
    if (locked_) ++link_.holds_;
}

CVorn::Hold::~Hold() {
    if (locked_) {
        // Lowered before the unlock, since the sending done there would otherwise still skip the
        // other threads' requests.
        --link_.holds_;
        link_.request_lock_.unlock();  // the outermost unlock sends what the others queued
        return;
    }
    // An inner Hold of a gathered run only counts down; from 2 to 1 nothing moves, from 1 to 0 the
    // run is handed over.
    if (--link_.gathering_ > 0) return;
    {
        // All at once: a sender that empties the queue meanwhile sends the whole run.
        std::lock_guard<std::mutex> lock(link_.queue_mutex_);
        for (Queued& q : link_.gathered_) link_.queue_.push_back(std::move(q));
        link_.queued_ += static_cast<int>(link_.gathered_.size());
    }
    // The entries were moved from, so they are dropped before the next run is gathered.
    link_.gathered_.clear();
    // Sent now when the link became free; else by whoever frees it (the monitor's flush).
    if (link_.request_lock_.try_lock()) link_.request_lock_.unlock();
}

namespace {
template <typename Queue, typename Entry>
void enqueue(Queue& queue, Entry entry, std::atomic<int>* count) {
    // Only the last entry may be replaced, which keeps the order of different requests. Two
    // waiting colours for LED 3 become the newer one; with a function request between them, both
    // stay. A replacement leaves the count as it is.
    if (entry.collapsible && !queue.empty() && queue.back().collapsible &&
        queue.back().request.sameTarget(entry.request)) {
        queue.back().request = entry.request;
        return;
    }
    queue.push_back(std::move(entry));
    if (count != nullptr) ++*count;
}
}  // namespace

// Queues the request, then sends the queue if the link can be had. True from the queueing thread
// may mean only that the request waits; otherwise it tells whether every request sent in this call
// went out, older ones included.
bool CVorn::submit(const HubRequest& request, unsigned pause_ms, bool collapsible) {
    const bool queueThread = queue_thread_.load() == std::this_thread::get_id();
    // gathering_ and gathered_ are used without a mutex here because only the queueing thread
    // reaches this branch.
    if (queueThread && gathering_ > 0) {
        enqueue(gathered_, Queued{request, pause_ms, collapsible, std::this_thread::get_id()},
                nullptr);
        return true;  // sent as one run after the exchange in progress
    }
    {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        enqueue(queue_, Queued{request, pause_ms, collapsible, std::this_thread::get_id()},
                &queued_);
    }
    if (queueThread) {
        if (!request_lock_.try_lock()) {
            // Sent right after the exchange: this program's holder sends it as it lets go;
            // after another program's, the monitor does, woken from its idle wait for it.
            sharedHidTransport()->interruptWait();
            return true;
        }
    } else {
        // Other threads wait for the link, so their result tells of a real attempt to send.
        request_lock_.lock();
    }
    const bool ok = sendQueued();
    request_lock_.unlock();
    return ok;
}

void CVorn::queueWhenBusy(bool on) {
    // A default thread id equals that of no running thread, so turning this off makes every thread
    // wait again. The call applies to the thread that makes it.
    queue_thread_ = on ? std::this_thread::get_id() : std::thread::id();
}

bool CVorn::flush() {
    // Returns without touching the lock when nothing waits, so an idle caller is not held up by an
    // exchange.
    if (!hasQueued()) return true;
    std::lock_guard<RequestLock> lock(request_lock_);
    return sendQueued();
}

// Must run with request_lock_ held, as it fills out_report. A failed write does not stop the loop:
// the rest is still taken off the queue and tried, and the result is false.
bool CVorn::sendQueued() {
    bool ok = true;
    bool slackLowered = false;
    for (;;) {
        Queued next{HubRequest(0, 0), 0, false, {}};
        {
            std::lock_guard<std::mutex> lock(queue_mutex_);
            auto it = queue_.begin();
            // Inside a Hold no other thread's request may land in its exchange.
            if (holds_ > 0)
                while (it != queue_.end() && it->from != std::this_thread::get_id()) ++it;
            if (it == queue_.end()) break;
            // Erased from wherever it was found, which inside a Hold need not be the front;
            // skipped entries keep their order for a later call.
            next = *it;
            queue_.erase(it);
            --queued_;
        }
        next.request.applyTo(out_report);
        if (!Write()) ok = false;
        if (next.pause_ms > 0) {
            // Done at most once a call, and only if some request asks for a pause.
            if (!slackLowered) lowerTimerSlack();  // the sending thread may not be the caller's
            slackLowered = true;
            vornClock().sleepMs(next.pause_ms);
        }
    }
    return ok;
}

// Works on a copy of the shared lock and does not need request_lock_.
bool CVorn::takeForeignChange() {
    const std::shared_ptr<HubLock> shared = hubLock();
    return shared && shared->takeForeignChange();
}

void CVorn::discardStaleInput() {
    const HidHandle h = handle();
    if (!h) return;
    // A timeout of 0 never waits: reading ends at the first result that is not a report, or at the
    // limit if reports keep arriving.
    Report buffer{};
    int n = 0;
    while (n < kMaxStaleReports && h->read(buffer.data(), 0) == ReadStatus::Ok) ++n;
    if (n > 0) vlog::debug("%d input reports queued before the exchange dropped", n);
}

// Looks at the link without waiting. Having nothing to read is normal here; only a read error or a
// missing device counts as lost.
bool CVorn::checkLink() {
    const HidHandle h = handle();
    if (!h) return linkFailed(*this);
    // Whatever report is taken is stale: the next exchange drops what queued anyway.
    Report buffer{};
    if (h->read(buffer.data(), 0) == ReadStatus::Error) return linkFailed(*this);
    return true;
}

bool CVorn::Read() {
    const HidHandle h = handle();
    if (!h) return linkFailed(*this);
    Report buffer{};
    // Stricter than checkLink(): silence for kReadTimeoutMs also marks the link as lost, not just
    // an error.
    if (h->read(buffer.data(), kReadTimeoutMs) != ReadStatus::Ok) return linkFailed(*this);
    in_report_id = buffer[0];
    in_report = fromWire(buffer.data(), buffer.size());
    transferred = kReportSize;
    return true;
}

bool CVorn::Write() {
    // Taken here too, so a lone Write() is protected; within an exchange or a send it is only a
    // deeper level.
    std::lock_guard<RequestLock> lock(request_lock_);
    const HidHandle h = handle();
    if (!h) return linkFailed(*this);
    const Report wire = toWire(out_report);
    if (!h->write(wire.data())) return linkFailed(*this);
    transferred = kReportSize;
    // Only write requests are noted, after they succeeded; a read command changes no settings.
    if (out_report.type == kTypeWrite) request_lock_.noteWrite();
    return true;
}

void CVorn::ReadInput() {
    if (opened == 0) {
        // The search that also notes a hub this user may not open, for the overlay; a node
        // whose open failed is tried again after kOpenRetryMs.
        const std::int32_t found = search(true) ? 1 : 0;
        // Nothing is read in the call that opens the hub; the next one does that.
        opened = static_cast<std::uint8_t>(found);
        if (found == 1) connected = 1;
    } else {
        Read();
    }
}

// The result points into in_report, which the next Read() overwrites, so copy from it first. Null
// means that the link failed or no answer came.
const HidData_t* CVorn::exchange(std::uint8_t command) {
    std::lock_guard<RequestLock> lock(request_lock_);
    // The monitor does not read while the link is idle, and another program's exchange
    // leaves its reports here too: what queued before the request is not its response.
    discardStaleInput();
    out_report.type = kTypeRead;
    out_report.command = command;
    if (!Write()) return nullptr;
    // Reports of another type or command, such as input from the controls, are skipped but use up
    // the count, so a busy hub cannot keep this loop running for ever.
    for (int n = 0; n < kReadExchangeReports; ++n) {
        if (!Read()) return nullptr;
        if (in_report.type == kTypeRead && in_report.command == command) {
            acked = 1;
            return &in_report;
        }
    }
    // The link is left open here: reports did arrive, just not the one asked for.
    vlog::info("the hub did not answer read command %u (%s) within %d reports",
               static_cast<unsigned>(command), readCommandName(command).c_str(),
               kReadExchangeReports);
    return nullptr;
}

// Lets a whole read fill another image and leaves flash untouched; without a target the Get
// methods update flash.
SVorn_Flash& CVorn::readTarget() { return read_target_ != nullptr ? *read_target_ : flash; }

bool CVorn::GetLED() {
    SVorn_Flash& image = readTarget();
    const HidData_t* r = exchange(kReadLed);
    if (r == nullptr) return false;
    // Records follow each other kLedSize apart: LEDs 0..5 belong to buttons and 6..7 to toggle
    // switches, all within ledRecord()'s range, so it is never null here. A failed exchange leaves
    // the image as it was.
    for (int led = 0; led < control::kLedCount; ++led)
        *control::ledRecord(image, led) =
            payload::getLed(r->data + payload::kButtonLeds + payload::kLedSize * led);
    image.day_brightness = r->data[payload::kDayBrightness];
    image.night_brightness = r->data[payload::kNightBrightness];
    return true;
}

bool CVorn::GetFunction() {
    SVorn_Flash& image = readTarget();
    const HidData_t* r = exchange(kReadFunction);
    if (r == nullptr) return false;
    const std::uint8_t* d = r->data;
    for (int k = 0; k < control::kButtonCount; ++k)
        image.button[k].function = d[payload::kButtonFunctions + k];
    for (int k = 0; k < control::kToggleCount; ++k) {
        // Two bytes for each switch, up then down: switch 1 uses bytes 2 and 3 of the block.
        image.toggle[k].function_up = d[payload::kToggleFunctions + 2 * k];
        image.toggle[k].function_down = d[payload::kToggleFunctions + 2 * k + 1];
    }
    std::memcpy(image.clutch, d + payload::kClutchFunctions, sizeof image.clutch);
    // Copied in the order of the image; kKnobSlot is not applied, as it serves only to find a byte
    // by input number.
    std::memcpy(image.knob, d + payload::kKnobFunctions, sizeof image.knob);
    for (int k = 0; k < control::kMultiCount; ++k)
        std::memcpy(image.multi_switch[k], d + payload::kMultiFunctions + payload::kMultiStride * k,
                    payload::kMultiStride);
    return true;
}

bool CVorn::GetCar() {
    SVorn_Flash& image = readTarget();
    const HidData_t* r = exchange(kReadCar);
    if (r == nullptr) return false;
    image.car = r->data[payload::kValue];
    return true;
}

bool CVorn::GetName() {
    SVorn_Flash& image = readTarget();
    const HidData_t* r = exchange(kReadName);
    if (r == nullptr) return false;
    // Copies the full fixed width, whatever the name's length.
    std::memcpy(image.config_name, r->data + payload::kName, kNameSize);
    return true;
}

bool CVorn::GetAnimation() {
    SVorn_Flash& image = readTarget();
    const HidData_t* r = exchange(kReadAnimation);
    if (r == nullptr) return false;
    image.animation = r->data[payload::kValue];
    return true;
}

bool CVorn::GetUserName_z() {
    SVorn_Flash& image = readTarget();
    const HidData_t* r = exchange(kReadUserName);
    if (r == nullptr) return false;
    std::memcpy(image.user_name, r->data + payload::kName, kNameSize);
    return true;
}

bool CVorn::GetDistributor() {
    SVorn_Flash& image = readTarget();
    const HidData_t* r = exchange(kReadDistributor);
    if (r == nullptr) return false;
    std::memcpy(image.distributor_name, r->data + payload::kName, kNameSize);
    return true;
}

bool CVorn::GetFactory() {
    SVorn_Flash& image = readTarget();
    const HidData_t* r = exchange(kReadFactory);
    if (r == nullptr) return false;
    // The report keeps these three fields at offsets of their own, so each is copied separately.
    std::memcpy(image.reserved_c, r->data + payload::kReservedC, sizeof image.reserved_c);
    std::memcpy(image.reserved_b, r->data + payload::kReservedB, sizeof image.reserved_b);
    image.reserved_a = r->data[payload::kReservedA];
    return true;
}

bool CVorn::SetLED(std::uint8_t index) {
    // Reads flash, so the caller stores the new colour there first. The bytes are copied into the
    // request, and later changes to flash do not alter one that waits.
    const SLed* led = control::ledRecord(flash, index);
    if (led == nullptr) return false;  // only LEDs 0..7 exist
    std::uint8_t bytes[payload::kLedSize];
    payload::putLed(bytes, *led);
    // Collapsible: while a colour is being dragged, a waiting request for the same LED takes the
    // newest value instead of making the queue grow.
    return submit(HubRequest(kTypeWrite, kWriteLed)
                      .index(index)
                      .data(payload::kLed, bytes, payload::kLedSize),
                  0, true);
}

// The input number travels in the data, not in the index, so two inputs of one knob look like the
// same target to sameTarget(); such requests must not be collapsed.
bool CVorn::SetFunction(std::uint8_t function, std::uint8_t index, std::uint8_t combobox_id) {
    return submit(HubRequest(kTypeWrite, kWriteFunction)
                      .index(index)
                      .data(payload::kInput, combobox_id)
                      .data(payload::kCode, function));
}

namespace {

// Mode 1 takes the day value, every other mode the night value. The cast through uint8_t stops
// sign extension: -1 gives index 0x00FF, not 0xFFFF.
HubRequest brightnessRequest(const SVorn_Flash& image, std::int8_t mode) {
    const std::uint8_t value = mode == 1 ? image.day_brightness : image.night_brightness;
    return HubRequest(kTypeWrite, kWriteBrightness)
        .index(static_cast<std::uint16_t>(static_cast<std::uint8_t>(mode)))
        .data(payload::kValue, value);
}

HubRequest nameRequest(const SVorn_Flash& image) {
    return HubRequest(kTypeWrite, kWriteName)
        .data(payload::kName, reinterpret_cast<const std::uint8_t*>(image.config_name), kNameSize);
}

}  // namespace

bool CVorn::SetBrightness(std::int8_t mode) { return submit(brightnessRequest(flash, mode)); }

bool CVorn::SetCar(std::uint8_t index) {
    return submit(HubRequest(kTypeWrite, kWriteCar).data(payload::kValue, index));
}

bool CVorn::SetName() { return submit(nameRequest(flash)); }

bool CVorn::SetAnimation(std::uint8_t index) {
    return submit(HubRequest(kTypeWrite, kWriteAnimation).data(payload::kValue, index));
}

// Sends 43 requests for one image: 2 brightness values, 8 LEDs, 32 functions and the name. The
// LEDs and functions make 40 pauses, about 40 ms in all. image is only read, and flash is not
// changed.
bool CVorn::SetAll(const SVorn_Flash& image) {
    using namespace control;
    // 1 ms after each LED and each function request, as composed now: the whole bulk write
    // goes out in order and paced even when it has to wait behind an exchange.
    constexpr unsigned kPauseMs = 1;
    // One run: another program's requests between these would leave the hub a mix.
    const Hold hold(*this);
    lowerTimerSlack();
    // Every request goes out whatever became of the one before; the result says whether
    // all of them did, so a Load the hub's going away cut short can be completed later.
    bool all = true;
    auto function = [this, &all, &image](int controlIndex, int input) {
        // submit() stands before && all: the other way round, the first failure would skip every
        // later request. The control indexes and inputs used below all exist, so functionByte() is
        // not null.
        all = submit(HubRequest(kTypeWrite, kWriteFunction)
                         .index(static_cast<std::uint16_t>(controlIndex))
                         .data(payload::kInput, static_cast<std::uint8_t>(input))
                         .data(payload::kCode, *functionByte(image, controlIndex, input)),
                     kPauseMs) &&
              all;
    };

    all = submit(brightnessRequest(image, 0)) && all;
    all = submit(brightnessRequest(image, 1)) && all;
    for (int led = 0; led < kLedCount; ++led) {
        std::uint8_t bytes[payload::kLedSize];
        payload::putLed(bytes, *ledRecord(image, led));
        all = submit(HubRequest(kTypeWrite, kWriteLed)
                         .index(static_cast<std::uint16_t>(led))
                         .data(payload::kLed, bytes, payload::kLedSize),
                     kPauseMs) &&
              all;
    }
    for (int input = 0; input < inputCount(kKnob); ++input) function(kKnob, input);
    // Each round covers one clutch input, the seven inputs of one multi-directional switch and
    // both directions of one toggle switch: 10 requests, 20 in two rounds.
    for (int k = 0; k < 2; ++k) {
        function(kClutch, k);
        for (int input = 0; input < inputCount(kMultiFirst + k); ++input)
            function(kMultiFirst + k, input);
        function(kToggleFirst + k, 0);
        function(kToggleFirst + k, 1);
    }
    for (int k = 0; k < kButtonCount; ++k) function(kButtonFirst + k, 0);
    return submit(nameRequest(image)) && all;
}

void CVorn::reset() {
    {
        // Emptied before request_lock_ is taken, because its release at the end sends whatever is
        // queued; old requests must not reach the next hub.
        std::lock_guard<std::mutex> lock(queue_mutex_);
        queue_.clear();
        queued_ = 0;
    }
    gathered_.clear();
    gathering_ = 0;
    std::lock_guard<RequestLock> lock(request_lock_);
    // Forgets the failed nodes, so the next search may try them at once.
    g_throttle.clear();
    // Drops the device, its node and the owner's shared lock. request_lock_ still holds its own
    // reference and releases that lock properly at the end.
    setHandle(nullptr);
    access_denied = 0;
    {
        std::lock_guard<std::mutex> handleLock(handle_mutex_);
        denied_node_.clear();
    }
    revision = 0;
    acked = 0;
    updating = 0;
    connected = 0;
    lost = 1;
    opened = 0;
    transferred = 0;
    out_report = HidData_t{};
    in_report = HidData_t{};
    in_report_id = 0;
    // Later reads go to flash again, not to an image that its owner may have discarded.
    read_target_ = nullptr;
}
