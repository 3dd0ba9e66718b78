/*
 * Runs the simulated hub as a child process, reads the guest's sysfs and /proc to see what is
 * plugged in and open, and plays the tool with two threads. A configuration travels to the
 * simulator through a state file and is read back from that file once the process has ended. In
 * ToolLink the monitor thread reports through the global vorn and handoff_, and the window thread
 * turns those reports into a list of events guarded by mutex_. The waits are built on one polling
 * helper, waitUntil.
 */
#include "guest_hub.h"

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include "core/base/zfile.h"
#include "core/device/cvorn.h"

namespace {

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void fillName(char* name, std::mt19937& rng, std::size_t length) {
    static const char kChars[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -_.";
    // The array holds 66 characters and a NUL, so sizeof is 67 and the highest index drawn is 65;
    // the NUL is never picked.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kChars - 2);
    // Clears the whole field first, so a shorter name is padded with NULs. length must not exceed
    // kNameSize.
    std::memset(name, 0, kNameSize);
    for (std::size_t i = 0; i < length; ++i) name[i] = kChars[pick(rng)];
}

std::string simPath() {
    const char* path = std::getenv("VORN_HUB_SIM");
    return path != nullptr && *path != '\0' ? path : "/bin/vorn-hub-sim";
}

}  // namespace

SVorn_Flash randomConfig(std::uint32_t seed) {
    // The values depend on the order of the draws: moving or adding one changes every later field
    // for the same seed.
    std::mt19937 rng(seed);
    auto in = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    auto byte = [&in](int lo, int hi) { return static_cast<std::uint8_t>(in(lo, hi)); };
    auto led = [&] {
        return SLed{static_cast<std::uint16_t>(in(0, 359)), byte(0, 100), byte(0, 100)};
    };
    SVorn_Flash c = initialFlash();
    c.reserved_a = byte(0, 255);
    for (auto& b : c.reserved_b) b = byte(0, 255);
    for (auto& b : c.reserved_c) b = byte(0, 255);
    fillName(c.user_name, rng, kNameSize);  // exactly 50 bytes: no terminating NUL
    fillName(c.distributor_name, rng, static_cast<std::size_t>(in(1, 49)));
    fillName(c.config_name, rng, static_cast<std::size_t>(in(1, 49)));
    c.car = byte(0, 40);
    c.day_brightness = byte(10, 255);
    c.night_brightness = byte(10, 255);
    for (auto& b : c.button) b = SButton{byte(0, 99), led()};
    for (auto& t : c.toggle) t = SToggle{byte(0, 99), byte(0, 99), led()};
    for (auto& b : c.clutch) b = byte(0, 99);
    for (auto& b : c.knob) b = byte(0, 99);
    for (auto& row : c.multi_switch)
        for (auto& b : row) b = byte(0, 99);
    c.animation = byte(0, 4);
    return c;
}

HubProcess::HubProcess(std::uint16_t release, const SVorn_Flash& config) {
    static int serial = 0;
    state_path_ = "/tmp/vorn-hub-state-" + std::to_string(++serial);
    last_ = config;
    // On a failed write pid_ stays -1, so running() is false and stop() returns the configuration
    // given.
    if (!replaceFile(state_path_, &config, sizeof config)) return;
    char release_text[8];
    // Six characters and the NUL, such as "0x0400", fit the eight bytes for any 16-bit release.
    std::snprintf(release_text, sizeof release_text, "0x%04x", release);
    const std::string sim = simPath();
    pid_ = fork();
    if (pid_ == 0) {
        execl(sim.c_str(), sim.c_str(), "--gadget", "--release", release_text, "--state",
              state_path_.c_str(), static_cast<char*>(nullptr));
        std::perror("exec vorn-hub-sim");
        // _exit rather than exit: the child must not run the exit handlers or flush the stdio
        // buffers it copied from the test process.
        _exit(127);
    }
}

HubProcess::~HubProcess() { stop(); }

void HubProcess::togglePlugged() {
    if (pid_ > 0) kill(pid_, SIGUSR1);
}

SVorn_Flash HubProcess::stop() {
    // Makes a second call harmless, as when the destructor follows an explicit stop().
    if (pid_ <= 0) return last_;
    kill(pid_, SIGTERM);
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child still runs and its pid once reaped. After 10 s
    // without that, SIGKILL and a blocking wait take over, so no zombie stays behind.
    const bool ended = waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 10000);
    if (!ended) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // The host side lets go of the device a moment after the gadget is unbound.
    waitUntil([] { return !hubOnBus(); }, 30000);
    SVorn_Flash c{};
    // A short or failed read leaves last_ as it was.
    if (readBlock(state_path_, &c, sizeof c) == sizeof c) last_ = c;
    return last_;
}

std::vector<HidrawNode> hidrawNodes() {
    std::vector<HidrawNode> nodes;
    DIR* dir = opendir("/sys/class/hidraw");
    if (dir == nullptr) return nodes;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        const std::string base = std::string("/sys/class/hidraw/") + e->d_name + "/device";
        HidrawNode n;
        n.node = std::string("/dev/") + e->d_name;
        unsigned bus = 0, vid = 0, pid = 0;
        const std::string uevent = readText(base + "/uevent");
        const std::size_t at = uevent.find("HID_ID=");
        // A line such as HID_ID=0003:00001818:00000001 gives vendor 0x1818 and product 0x0001. A
        // node vanishing during the scan reads as empty text and is skipped.
        if (at == std::string::npos ||
            std::sscanf(uevent.c_str() + at, "HID_ID=%x:%x:%x", &bus, &vid, &pid) != 3) {
            continue;
        }
        n.vendor_id = static_cast<std::uint16_t>(vid);
        n.product_id = static_cast<std::uint16_t>(pid);
        // hid device -> USB interface -> USB device, which holds bcdDevice.
        char real[PATH_MAX];
        // The device entry is a symbolic link, so it is resolved first; the two ".." then climb
        // from the real HID device directory.
        if (realpath(base.c_str(), real) != nullptr) {
            const std::string bcd = readText(std::string(real) + "/../../bcdDevice");
            n.release_known = !bcd.empty();
            n.release = static_cast<std::uint16_t>(std::strtoul(bcd.c_str(), nullptr, 16));
        }
        nodes.push_back(n);
    }
    closedir(dir);
    return nodes;
}

bool hubOnBus() {
    for (const HidrawNode& n : hidrawNodes())
        if (n.vendor_id == kVornVendorId && n.product_id == kVornProductId) return true;
    return false;
}

std::vector<std::string> openHidrawNodes() {
    std::vector<std::string> nodes;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return nodes;
    while (dirent* e = readdir(dir)) {
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + e->d_name;
        // readlink adds no NUL, hence the spare byte. "." and ".." are not links, so they fail
        // here and are skipped.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        if (std::strncmp(target, "/dev/hidraw", 11) == 0) nodes.emplace_back(target);
    }
    closedir(dir);
    return nodes;
}

bool waitUntil(const std::function<bool()>& pred, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The predicate is tested before the deadline, so it runs at least once even with a timeout of
    // 0.
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

ToolLink::ToolLink(std::function<void()> on_old_firmware)
    : on_old_firmware_(std::move(on_old_firmware)) {
    monitor_ = std::thread([this] { monitorLoop(); });
    window_ = std::thread([this] { windowLoop(); });
}

ToolLink::~ToolLink() { stop(); }

void ToolLink::stop() {
    // Set before the wake-up, so a monitor roused from its rest finds the flag and leaves its
    // loop.
    stop_ = true;
    hidTransport().interruptWait();
    if (monitor_.joinable()) monitor_.join();
    if (window_.joinable()) window_.join();
}

void ToolLink::monitorLoop() {
    // As the tool's worker runs it: 10 ms while connected, the hot-plug wait while searching.
    while (!stop_) {
        monitorCycle(vorn, handoff_);
        if (stop_) break;
        monitorRest(vorn, handoff_);
    }
}

void ToolLink::windowLoop() {
    while (!stop_) {
        if (connectEventPending(vorn, handoff_)) {
            vorn.connected = 0;
            vorn.lost = 0;
            ConnectEvent e;
            e.revision = vorn.revision;
            // updating is set before the hook runs, so another old-firmware event during the
            // update does not start a second one. The hook runs on this thread without mutex_
            // held, and the event is listed only after it returns.
            if (!isCurrentFirmware(e.revision) && vorn.updating == 0) {
                vorn.updating = 1;
                if (on_old_firmware_) on_old_firmware_();
            }
            // Without a finished read the event is still recorded, with data_ready false.
            if (handoff_.takeConnection(e.image)) {
                e.data_ready = true;
                flash = e.image;  // as the window takes it
            }
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(e);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<ToolLink::ConnectEvent> ToolLink::events() const {
    // Returns a copy made under the lock, so callers can go through it while the window thread
    // appends.
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
}

bool ToolLink::waitForEvents(std::size_t n, int timeout_ms) const {
    return waitUntil([&] { return events().size() >= n; }, timeout_ms);
}

bool ToolLink::waitForDown(int timeout_ms) const {
    // windowLoop sets lost back to 0 when it takes a connect event, so this state can pass once
    // the hub is found again.
    return waitUntil([] { return vorn.opened == 0 && vorn.lost == 1; }, timeout_ms);
}
