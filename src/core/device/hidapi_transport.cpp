// hidapi backend (hidraw on Linux). Enumeration happens at the first search and again only
// after udev reports a hidraw device coming or going, so an idle search costs almost nothing.

#include <hidapi/hidapi.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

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
    }

    ~HidapiTransport() override {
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
            if (error != nullptr) *error = errno != 0 ? errno : EIO;
            // Force a fresh listing next time: the node may have gone.
            std::lock_guard<std::mutex> lock(mutex_);
            cached_ = false;
            return nullptr;
        }
        return std::make_unique<HidapiDevice>(dev);
    }

  private:
    // Drains pending udev events; true when there were any (or when udev is unavailable).
    bool changed() {
        if (monitor_ == nullptr) return true;
        bool any = false;
        pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
        while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
            udev_device* d = udev_monitor_receive_device(monitor_);
            if (d == nullptr) break;
            udev_device_unref(d);
            any = true;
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
    bool cached_ = false;
    std::vector<HidInterfaceInfo> cache_;
};

}  // namespace

std::shared_ptr<HidTransport> makeHidapiTransport() { return std::make_shared<HidapiTransport>(); }
