// hidapi backend (hidraw on Linux). Enumeration happens at the first search and again only
// after udev reports a hidraw device coming or going, so an idle search costs almost nothing;
// between searches the monitor sleeps on the udev monitor's descriptor. Connected and idle
// it sleeps there too: the node's removal is announced, and the look at the link that
// follows sees the hang-up (hidapi's read reports it). The hidraw node itself is not waited
// on: it wakes its waiters on every input report the hub streams.

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "core/base/log.h"
#include "core/device/hid_transport.h"

namespace {

class HidapiDevice final : public HidDevice {
  public:
    explicit HidapiDevice(hid_device* dev) : dev_(dev) {}
    ~HidapiDevice() override { hid_close(dev_); }

    ReadStatus read(std::uint8_t* report, int timeout_ms) override {
        if (failed_) return ReadStatus::Error;
        unsigned char buffer[kReportPayload];
        const int n = hid_read_timeout(dev_, buffer, sizeof buffer, timeout_ms);
        if (n < 0) {
            vlog::info("hub link: read failed, the hub is gone: %s",
                       vlog::errnoText(errno).c_str());
            failed_ = true;
            return ReadStatus::Error;
        }
        if (n == 0) return ReadStatus::Timeout;
        // hidraw hands over unnumbered reports without their ID: put the 0 in front.
        std::memset(report, 0, kReportSize);
        std::memcpy(report + 1, buffer, static_cast<std::size_t>(n));
        return ReadStatus::Ok;
    }

    bool write(const std::uint8_t* report) override {
        if (failed_) return false;
        const int n = hid_write(dev_, report, kReportSize);
        if (n < 0) {
            vlog::info("hub link: write failed, the hub is gone: %s",
                       vlog::errnoText(errno).c_str());
            failed_ = true;
            return false;
        }
        return true;
    }

  private:
    hid_device* dev_;
    std::atomic<bool> failed_{false};
};

class HidapiTransport final : public HidTransport {
  public:
    HidapiTransport() {
        hid_init();
        udev_ = udev_new();
        if (udev_ != nullptr) {
            // Without udevd (containers, minimal systems) only the kernel announces devices.
            const char* source = access("/run/udev/control", F_OK) == 0 ? "udev" : "kernel";
            monitor_ = udev_monitor_new_from_netlink(udev_, source);
            if (monitor_ != nullptr &&
                (udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
                 udev_monitor_enable_receiving(monitor_) < 0)) {
                udev_monitor_unref(monitor_);
                monitor_ = nullptr;
            }
        }
        wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }

    ~HidapiTransport() override {
        if (wake_ >= 0) close(wake_);
        if (monitor_ != nullptr) udev_monitor_unref(monitor_);
        if (udev_ != nullptr) udev_unref(udev_);
        hid_exit();
    }

    std::vector<HidInterfaceInfo> list() override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!cached_ || changed()) enumerate();
        return cache_;
    }

    std::unique_ptr<HidDevice> open(const HidInterfaceInfo& info, int* error) override {
        errno = 0;
        hid_device* dev = hid_open_path(info.path.c_str());
        if (dev == nullptr) {
            // hidraw's open leaves its errno; hidapi keeps it.
            // The listing stays: a node that went away is announced by udev, and one that
            // this user may not open would otherwise be listed again on every search.
            if (error != nullptr) *error = errno != 0 ? errno : EIO;
            return nullptr;
        }
        return std::make_unique<HidapiDevice>(dev);
    }

    bool waitForChange(int timeout_ms) override {
        if (monitor_ == nullptr) {
            // Nothing announces devices: look again once a second at most.
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeout_ms, 1000)));
            return true;
        }
        pollfd p[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wake_, POLLIN, 0}};
        int r;
        do {
            r = poll(p, wake_ >= 0 ? 2 : 1, timeout_ms);
        } while (r < 0 && errno == EINTR);
        if (r > 0 && (p[1].revents & POLLIN)) {
            std::uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        }
        if (r <= 0 || (p[0].revents & POLLIN) == 0) return false;
        // Taken here, so a wait that no listing follows (another program updating) sleeps
        // again instead of finding the same events at once.
        std::lock_guard<std::mutex> lock(mutex_);
        if (drain()) dirty_ = true;
        return true;
    }

    void interruptWait() override {
        if (wake_ < 0) return;
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

  private:
    // True when devices came or went since the last listing (or when udev is unavailable).
    bool changed() {
        if (monitor_ == nullptr) return true;
        const bool any = drain() || dirty_;
        dirty_ = false;
        return any;
    }

    // Takes the pending udev events; true when there were any.
    bool drain() {
        bool any = false;
        pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            any = true;  // also when the event was lost (receive buffer overrun)
            udev_device* d = udev_monitor_receive_device(monitor_);
            if (d == nullptr) break;
            udev_device_unref(d);
        }
        return any;
    }

    void enumerate() {
        cache_.clear();
        hid_device_info* all = hid_enumerate(0, 0);
        for (hid_device_info* d = all; d != nullptr; d = d->next) {
            cache_.push_back(
                {d->path ? d->path : "", d->vendor_id, d->product_id, d->release_number});
        }
        hid_free_enumeration(all);
        cached_ = true;
    }

    std::mutex mutex_;
    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
    int wake_ = -1;  // eventfd that interruptWait signals
    bool cached_ = false;
    bool dirty_ = false;  // events taken by a wait, not yet listed
    std::vector<HidInterfaceInfo> cache_;
};

}  // namespace

std::shared_ptr<HidTransport> makeHidapiTransport() { return std::make_shared<HidapiTransport>(); }
