// The USB gadget front: the hub model as a real USB HID device, made with configfs and
// served over /dev/hidgN. It runs wherever Linux has a USB device controller, a board's
// OTG port as much as dummy_hcd in a test machine.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "hub_model.h"
#include "sim_options.h"

namespace {

constexpr char kConfigfsRoot[] = "/sys/kernel/config";
constexpr char kGadgetRoot[] = "/sys/kernel/config/usb_gadget";
constexpr char kUdcClass[] = "/sys/class/udc";
constexpr char kGadgetName[] = "vorn_hub";
constexpr char kFunction[] = "hid.usb0";
constexpr int kIdleMs = 4;
// How long the hub is off the bus when it restarts into another firmware mode.
constexpr int kRestartAwayMs = 300;

// Vendor-defined usage page; one 64-byte input and one 64-byte output report, no report IDs.
constexpr std::uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // usage page 0xFF00
    0x09, 0x01,        // usage 1
    0xA1, 0x01,        // collection (application)
    0x09, 0x02,        //   usage 2
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   report size 8
    0x95, 0x40,        //   report count 64
    0x81, 0x02,        //   input (data, variable, absolute)
    0x09, 0x03,        //   usage 3
    0x15, 0x00,        //   logical minimum 0
    0x26, 0xFF, 0x00,  //   logical maximum 255
    0x75, 0x08,        //   report size 8
    0x95, 0x40,        //   report count 64
    0x91, 0x02,        //   output (data, variable, absolute)
    0xC0,              // end collection
};

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool writeFile(const std::string& path, const void* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::write(fd, data, size);
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return n == static_cast<ssize_t>(size);
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFile(path, text.data(), text.size());
}

std::string readText(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04x", value & 0xFFFF);
    return text;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> controllers() {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(kUdcClass)) {
        while (dirent* e = ::readdir(dir)) {
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The gadget's configfs tree and its binding to a device controller.
class Gadget {
  public:
    bool create(std::uint16_t release) {
        if (!exists(kGadgetRoot)) {
            ::mount("none", kConfigfsRoot, "configfs", 0, nullptr);
            if (!exists(kGadgetRoot))
                return fail("no " + std::string(kGadgetRoot) +
                            " (load the libcomposite and usb_f_hid modules)");
        }
        root_ = std::string(kGadgetRoot) + "/" + kGadgetName;
        if (exists(root_)) destroy();  // left behind by a run that did not end cleanly
        const std::string function = root_ + "/functions/" + kFunction;
        const std::string config = root_ + "/configs/c.1";
        if (!makeDir(root_) || !makeDir(root_ + "/strings/0x409") || !makeDir(config) ||
            !makeDir(config + "/strings/0x409") || !makeDir(function)) {
            return false;
        }
        if (!set("idVendor", "0x1818") || !set("idProduct", "0x0001") || !set("bcdUSB", "0x0200") ||
            !setRelease(release) || !set("strings/0x409/manufacturer", "Vorn") ||
            !set("strings/0x409/product", "Vorn-Hub (simulated)") ||
            !set("strings/0x409/serialnumber", "VORNSIM0001") ||
            !set("configs/c.1/strings/0x409/configuration", "Vorn-Hub") ||
            !set("configs/c.1/MaxPower", "100") || !set("functions/hid.usb0/protocol", "0") ||
            !set("functions/hid.usb0/subclass", "0") ||
            !set("functions/hid.usb0/report_length", "64")) {
            return false;
        }
        if (!writeFile(function + "/report_desc", kReportDescriptor, sizeof kReportDescriptor)) {
            return fail("cannot write the report descriptor: " + std::string(std::strerror(errno)));
        }
        if (::symlink(function.c_str(), (config + "/" + kFunction).c_str()) != 0) {
            return fail("cannot add the HID function: " + std::string(std::strerror(errno)));
        }
        return true;
    }

    bool setRelease(std::uint16_t release) { return set("bcdDevice", hex4(release)); }

    // The controller named in VORN_HUB_UDC, else the first one that is free. A restart
    // binds to the same controller again.
    bool bind() {
        if (udc_.empty()) {
            const char* wanted = std::getenv("VORN_HUB_UDC");
            std::vector<std::string> names = wanted != nullptr && *wanted != '\0'
                                                 ? std::vector<std::string>{wanted}
                                                 : controllers();
            if (names.empty()) return fail("no USB device controller in " + std::string(kUdcClass));
            for (const std::string& name : names) {
                if (writeText(root_ + "/UDC", name)) {
                    udc_ = name;
                    return true;
                }
            }
            return fail("no USB device controller is free");
        }
        if (!writeText(root_ + "/UDC", udc_))
            return fail("cannot bind to " + udc_ + ": " + std::strerror(errno));
        return true;
    }

    void unbind() {
        if (!root_.empty() && !readText(root_ + "/UDC").empty()) writeText(root_ + "/UDC", "\n");
    }

    // The host has set a configuration, so input reports can go out.
    bool configured() const {
        return !udc_.empty() &&
               readText(std::string(kUdcClass) + "/" + udc_ + "/state") == "configured";
    }

    // /dev/hidgN of the function; empty until the function is bound.
    std::string deviceNode() const {
        const std::string dev = readText(root_ + "/functions/" + kFunction + "/dev");
        if (dev.empty()) return {};
        const std::string uevent = readText("/sys/dev/char/" + dev + "/uevent");
        const std::size_t at = uevent.find("DEVNAME=");
        if (at == std::string::npos) return {};
        const std::size_t end = uevent.find('\n', at);
        return "/dev/" + uevent.substr(at + 8, end == std::string::npos ? end : end - at - 8);
    }

    void destroy() {
        if (root_.empty()) return;
        unbind();
        const std::string config = root_ + "/configs/c.1";
        ::unlink((config + "/" + kFunction).c_str());
        ::rmdir((config + "/strings/0x409").c_str());
        ::rmdir(config.c_str());
        ::rmdir((root_ + "/functions/" + kFunction).c_str());
        ::rmdir((root_ + "/strings/0x409").c_str());
        ::rmdir(root_.c_str());
    }

    const std::string& udc() const { return udc_; }
    const std::string& error() const { return error_; }

  private:
    bool fail(const std::string& message) {
        error_ = message;
        return false;
    }
    bool makeDir(const std::string& path) {
        if (::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
        return fail("cannot create " + path + ": " + std::strerror(errno));
    }
    bool set(const std::string& attribute, const std::string& value) {
        if (writeText(root_ + "/" + attribute, value)) return true;
        return fail("cannot set " + attribute + ": " + std::strerror(errno));
    }

    std::string root_;
    std::string udc_;
    std::string error_;
};

// Serves the model on the gadget's character device. One thread owns the device node and
// every change of the binding, so unplugging and restarting never race with a transfer.
class GadgetFront {
  public:
    GadgetFront(HubModel& model, Gadget& gadget) : model_(model), gadget_(gadget) {
        wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    ~GadgetFront() {
        stop();
        if (wake_fd_ >= 0) ::close(wake_fd_);
    }

    void start() {
        model_.setRestartHandler([this](std::uint16_t release) {
            restart_release_ = release;
            wake();
        });
        thread_ = std::thread([this] { run(); });
    }

    void stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        wake();
        thread_.join();
        model_.setRestartHandler(nullptr);
    }

    void togglePlugged() {
        want_plugged_ = !want_plugged_;
        wake();
    }

  private:
    void wake() {
        const std::uint64_t one = 1;
        const ssize_t n = ::write(wake_fd_, &one, sizeof one);  // fails only on overflow
        (void)n;
    }

    void drainWake() {
        std::uint64_t n;
        while (::read(wake_fd_, &n, sizeof n) > 0) {
        }
    }

    // Sleeps up to ms, ending early on a wake-up.
    void pause(int ms) {
        pollfd p{wake_fd_, POLLIN, 0};
        ::poll(&p, 1, ms);
        drainWake();
    }

    void closeNode() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        pending_.clear();
        configured_ = false;
    }

    void plugIn() {
        if (!gadget_.bind()) {
            if (!bind_failed_) std::fprintf(stderr, "vorn-hub-sim: %s\n", gadget_.error().c_str());
            bind_failed_ = true;
            return;
        }
        bind_failed_ = false;
        bound_ = true;
        // The node appears once the function is bound to the controller.
        const long long deadline = nowMs() + 3000;
        while (fd_ < 0 && nowMs() < deadline && !stop_) {
            const std::string node = gadget_.deviceNode();
            if (!node.empty()) fd_ = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            if (fd_ < 0) pause(10);
        }
        if (fd_ < 0) {
            std::fprintf(stderr, "vorn-hub-sim: the gadget's HID node did not appear\n");
            return;
        }
        next_idle_ms_ = nowMs() + kIdleMs;
        std::fprintf(stderr, "vorn-hub-sim: plugged in on %s, release 0x%04x\n",
                     gadget_.udc().c_str(), model_.release());
    }

    void unplug() {
        closeNode();  // before the unbind: the node goes away with it
        gadget_.unbind();
        bound_ = false;
    }

    void restart(std::uint16_t release) {
        std::fprintf(stderr, "vorn-hub-sim: restarting as release 0x%04x\n", release);
        unplug();
        const long long back = nowMs() + kRestartAwayMs;
        while (!stop_ && nowMs() < back) pause(static_cast<int>(back - nowMs()));
        gadget_.setRelease(release);
    }

    void receive() {
        std::uint8_t report[kReportSize] = {};  // report ID 0 in front
        const ssize_t n = ::read(fd_, report + 1, kReportPayload);
        if (n <= 0) return;
        std::vector<Report> out;
        model_.handleOutput(report, 1 + static_cast<std::size_t>(n), out);
        if (restart_release_ >= 0) return;  // whatever the old mode answered dies with it
        pending_.insert(pending_.end(), out.begin(), out.end());
        next_idle_ms_ = nowMs() + kIdleMs;
    }

    // The host has configured the device, so input reports can go out; before that a
    // write fails and the kernel logs it.
    bool hostReady() {
        if (!configured_) configured_ = gadget_.configured();
        return configured_;
    }

    void send() {
        const ssize_t n = ::write(fd_, pending_.front().data() + 1, kReportPayload);
        if (n == static_cast<ssize_t>(kReportPayload)) {
            pending_.pop_front();
        } else if (n < 0 && errno == ESHUTDOWN) {
            configured_ = false;  // the host let go of the device
            pending_.clear();
        }
    }

    void serveOnce() {
        const long long now = nowMs();
        if (pending_.empty() && now >= next_idle_ms_) {
            if (hostReady()) pending_.push_back(model_.idleReport());
            next_idle_ms_ = now + kIdleMs;
        }
        // A pending report waits until the host has taken the previous one (POLLOUT).
        const bool sending = !pending_.empty() && hostReady();
        pollfd p[2] = {{fd_, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0},
                       {wake_fd_, POLLIN, 0}};
        const int timeout = sending ? 100 : static_cast<int>(std::max(0LL, next_idle_ms_ - now));
        if (::poll(p, 2, timeout) <= 0) return;
        if (p[1].revents & POLLIN) drainWake();
        if (p[0].revents & POLLIN) receive();
        if (sending && restart_release_ < 0 && (p[0].revents & POLLOUT)) send();
    }

    void run() {
        while (!stop_) {
            const int release = restart_release_.exchange(-1);
            if (release >= 0) restart(static_cast<std::uint16_t>(release));
            if (want_plugged_ && !bound_) {
                plugIn();
                if (!bound_) {
                    pause(500);
                    continue;
                }
            } else if (!want_plugged_ && bound_) {
                unplug();
                std::fprintf(stderr, "vorn-hub-sim: unplugged\n");
            }
            if (fd_ < 0) {
                pause(want_plugged_ && bound_ ? 100 : -1);
                if (want_plugged_ && bound_ && fd_ < 0) {
                    unplug();  // bound but without a node: try again from scratch
                }
                continue;
            }
            serveOnce();
        }
        unplug();
    }

    HubModel& model_;
    Gadget& gadget_;
    int wake_fd_ = -1;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> want_plugged_{true};
    std::atomic<int> restart_release_{-1};
    bool bound_ = false;
    bool bind_failed_ = false;
    bool configured_ = false;
    long long next_idle_ms_ = 0;
    std::deque<Report> pending_;
};

}  // namespace

int runGadget(HubModel& model, const SimOptions& /*options*/) {
    Gadget gadget;
    if (!gadget.create(model.release())) {
        std::fprintf(stderr, "vorn-hub-sim: %s\n", gadget.error().c_str());
        gadget.destroy();
        return 1;
    }
    GadgetFront front(model, gadget);
    front.start();

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    for (;;) {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0) continue;
        if (sig == SIGUSR1) {
            front.togglePlugged();
            continue;
        }
        break;
    }
    front.stop();
    gadget.destroy();
    return 0;
}
