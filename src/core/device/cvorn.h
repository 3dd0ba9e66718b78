#pragma once
// The hub link: finding the hub, exchanging reports, the link flags, and every read and
// write command of the configuration image.

#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

// A node that failed to open is tried again only after this long, however often the search
// runs (a hub this user may not open would otherwise be opened on every search).
constexpr int kOpenRetryMs = 1000;

class HubLock;

// What a read command reads, in the words the user is told when the hub leaves it
// unanswered ("car", "LEDs"); "read command N" for a number that is none of them.
std::string readCommandName(std::uint8_t command);

// Why the last search found no hub it could use.
struct SearchFailure {
    std::string path;  // the hub's node that failed to open, empty when no hub was listed
    int error = 0;     // errno of that open (EACCES/EPERM: this user may not open it)
};

// Limits every later search to the hub at this node (empty: the first hub found).
void setHubNode(const std::string& node);
std::string hubNode();

// Searches the HID interfaces for the first with vid and pid. Returns 1 with *handle open
// and *rev set, else 0. *handle becomes invalid when interfaces were listed but none matched.
// With failure, a hub that was listed but could not be opened is described there; with node,
// the node of the hub opened. With throttle (the monitor's search), a node whose open failed
// is skipped (and reported with its last errno) until kOpenRetryMs have passed.
std::int32_t GetHandle(std::uint16_t vid, std::uint16_t pid, std::int32_t* rev, HidHandle* handle,
                       SearchFailure* failure = nullptr, std::string* node = nullptr,
                       bool throttle = false);

// One request as composed: the fields it names, laid over whatever out_report holds when it
// is sent (a request sets only the fields it names).
class HubRequest {
  public:
    HubRequest(std::uint8_t type, std::uint8_t command);
    HubRequest& index(std::uint16_t value);
    HubRequest& data(std::size_t at, std::uint8_t value);
    HubRequest& data(std::size_t at, const std::uint8_t* bytes, std::size_t count);
    void applyTo(HidData_t& out) const;
    // Same command and index: a later one of these supersedes an earlier one.
    bool sameTarget(const HubRequest& other) const;

  private:
    void set(std::size_t offset, std::uint8_t value);
    HidData_t fields_{};
    std::bitset<sizeof(HidData_t)> named_;
};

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
    // The last search found a hub but not its lock shared with the other programs (the
    // runtime folder is not this user's alone, something other than a regular file is in the
    // lock's place): the hub is left alone, and this says why. Empty otherwise.
    std::string lockProblem() const;

    // Persist between requests: a request sets only the fields it names. Compose and send
    // under requestLock(); in_report belongs to whichever thread reads.
    HidData_t out_report{};
    HidData_t in_report{};
    std::uint8_t in_report_id = 0;

    HidHandle handle() const;
    // node: the hub's node path, which names the lock shared with other programs.
    void setHandle(HidHandle h, const std::string& node = {});
    std::string node() const;

    bool GetVornHandle() { return search(false); }
    bool Read();
    bool Write();
    void ReadInput();
    // The connected monitor's liveness look: whether the link is still up, without waiting
    // for a report (a gone hub's link reports its hang-up at once). False, with the flags
    // set as a failed Read() sets them, when it is down.
    bool checkLink();

    // Read commands (type 0x11): fill parts of the image. True when the response came; else
    // that part of the image is left as it was (no answer within kReadExchangeReports, or
    // the link went down: then opened is 0).
    bool GetLED();
    bool GetFunction();
    bool GetCar();
    bool GetName();
    bool GetAnimation();
    bool GetUserName_z();
    bool GetDistributor();
    bool GetFactory();

    // Write commands (type 0x12): true when the report went out.
    bool SetLED(std::uint8_t index);
    bool SetFunction(std::uint8_t function, std::uint8_t index, std::uint8_t combobox_id);
    bool SetBrightness(std::int8_t mode);
    bool SetCar(std::uint8_t index);
    bool SetName();
    bool SetAnimation(std::uint8_t index);
    bool SetAll() { return SetAll(flash); }
    // The same for another image than the program's (the monitor's own copy).
    bool SetAll(const SVorn_Flash& image);

    // Held for a whole request, and for a read exchange from its request to its response,
    // so no other request lands in between, in this program (a recursive mutex) and in any
    // other on the same hub (HubLock). The monitor's idle read does not take it. The
    // outermost unlock first sends the requests queued while it was held, in their order.
    class RequestLock {
      public:
        explicit RequestLock(CVorn& owner) : owner_(owner) {}
        void lock();
        bool try_lock();  // never waits, neither here nor on another program
        void unlock();
        // Another program held the hub since this one last did (while locked).
        bool othersHeldItSince() const;
        // After a write request went out (while locked): the other programs re-read.
        void noteWrite();

      private:
        CVorn& owner_;
        std::recursive_mutex mutex_;
        int depth_ = 0;                    // under mutex_
        std::shared_ptr<HubLock> shared_;  // held across programs, under mutex_
    };
    RequestLock& requestLock() { return request_lock_; }

    // Holds the hub for a whole exchange of several requests (a full read, a SetAll, one
    // command of vorn-hub, a watcher's switch), so that no request of another thread or
    // program lands inside it; nests. It waits for the exchange in progress, except on the
    // thread set by queueWhenBusy, which never waits: there, when the link is busy, the
    // requests made while the hold lives are kept together and queued as one run when it
    // ends, and whoever frees the link sends that run under one hold.
    class Hold {
      public:
        explicit Hold(CVorn& link);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        CVorn& link_;
        bool locked_ = false;  // else gathering (the queueing thread, the link busy)
    };

    // On (from the window thread), that thread's requests never wait for the hub: one that
    // finds the link busy (an exchange here or in another program) is queued and sent, in
    // order, as soon as the link is free. Every other thread's request (the monitor, the
    // command-line tool, tests) waits its turn.
    void queueWhenBusy(bool on);
    // Composes the request now and sends it, now or after the exchange in progress;
    // pause_ms of vornClock() follows it (bulk writes). collapsible: it replaces an equal-
    // target collapsible request still waiting right before it (colour drags).
    bool submit(const HubRequest& request, unsigned pause_ms = 0, bool collapsible = false);
    // Waits for the link and sends what is queued (the monitor, never the window thread).
    bool flush();
    bool hasQueued() const { return queued_ > 0; }
    // True once after another program wrote to the open hub.
    bool takeForeignChange();

    // Where the read commands put what they read: the image, unless the reading thread
    // points them at a copy of its own (nullptr: the image again).
    void setReadTarget(SVorn_Flash* image) { read_target_ = image; }

    // Back to the state at program start (tests).
    void reset();

  private:
    SVorn_Flash& readTarget();
    SVorn_Flash* read_target_ = nullptr;
    struct Queued {
        HubRequest request;
        unsigned pause_ms;
        bool collapsible;
        std::thread::id from;  // the thread that made it
    };
    // One read exchange; returns the response or nullptr.
    const HidData_t* exchange(std::uint8_t command);
    // GetVornHandle; throttled for the monitor, which searches again and again.
    bool search(bool throttle);
    // With the request lock held: sends every queued request (inside a Hold, only the
    // holder's own: the others' wait until it ends); false when one failed.
    bool sendQueued();
    // Input that queued before an exchange: stale reports, another program's responses.
    void discardStaleInput();
    std::shared_ptr<HubLock> hubLock() const;

    mutable std::mutex handle_mutex_;
    HidHandle handle_;
    std::string node_;                   // under handle_mutex_
    std::shared_ptr<HubLock> hub_lock_;  // under handle_mutex_
    std::string denied_node_;            // under handle_mutex_
    std::string lock_problem_;           // under handle_mutex_
    RequestLock request_lock_{*this};
    std::mutex queue_mutex_;
    std::deque<Queued> queue_;  // under queue_mutex_
    int holds_ = 0;             // Holds that have the request lock; under request_lock_
    // The queueing thread's own: its requests under a Hold that found the link busy.
    int gathering_ = 0;
    std::deque<Queued> gathered_;
    std::atomic<int> queued_{0};
    std::atomic<std::thread::id> queue_thread_{};  // the thread whose requests never wait
};

extern CVorn vorn;
