// Runs inside the QEMU guest: the tool's device layer (CVorn, the monitor cycle, the hidapi
// backend) against vorn-hub-sim on a USB gadget, through the guest kernel's dummy_hcd,
// usbhid and hidraw. The init script adds two other HID devices before the hub.

#include "guest_hub.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "core/base/log.h"
#include "core/device/cvorn.h"
#include "core/device/firmware.h"
#include "core/device/hid_transport.h"

namespace {

constexpr int kConnectTimeoutMs = 15000;
// How long udev and the hot-plug path may take on a loaded host (TCG at load 60 is slow).
constexpr int kPatienceMs = 60000;

// What the tool's image holds after a full read of a hub with config: every byte the read
// commands carry, and its own magic and spare bytes, which no command reads.
SVorn_Flash imageAfterFullRead(const SVorn_Flash& config) {
    SVorn_Flash image = config;
    const SVorn_Flash initial = initialFlash();
    std::memcpy(image.magic, initial.magic, sizeof image.magic);
    std::memcpy(image.spare, initial.spare, sizeof image.spare);
    return image;
}

// The offsets where two images differ, for failure messages.
std::string differences(const SVorn_Flash& a, const SVorn_Flash& b) {
    std::string out;
    for (std::size_t i = 0; i < sizeof a; ++i) {
        if (flashBytes(a)[i] == flashBytes(b)[i]) continue;
        char item[32];
        std::snprintf(item, sizeof item, " [%zu] %02x!=%02x", i, flashBytes(a)[i],
                      flashBytes(b)[i]);
        out += item;
    }
    return out.empty() ? "none" : out;
}

#define EXPECT_SAME_IMAGE(actual, expected)                                    \
    EXPECT_TRUE(std::memcmp(&(actual), &(expected), sizeof(SVorn_Flash)) == 0) \
        << "differing bytes:" << differences(actual, expected)

// A hub config whose magic and spare bytes differ from the tool's, so a full read that
// copied them would show.
SVorn_Flash hubConfig(std::uint32_t seed) {
    SVorn_Flash c = randomConfig(seed);
    for (std::size_t i = 0; i < 4; ++i) {
        c.magic[i] = static_cast<std::uint8_t>(0xA0 + i);
        c.spare[i] = static_cast<std::uint8_t>(0xE0 + i);
    }
    return c;
}

class GuestHub : public ::testing::Test {
  protected:
    void SetUp() override {
        vorn.reset();
        resetFlash();
    }
    void TearDown() override { vorn.reset(); }

    // Starts the monitor and the window side and waits for the first connection.
    ToolLink::ConnectEvent connect(ToolLink& link) {
        EXPECT_TRUE(link.waitForEvents(1, kConnectTimeoutMs))
            << "no connect event; opened " << int(vorn.opened) << ", revision 0x" << std::hex
            << vorn.revision << ", hub on the bus: " << hubOnBus();
        const auto events = link.events();
        return events.empty() ? ToolLink::ConnectEvent{} : events.front();
    }
};

TEST_F(GuestHub, DiscoveryTakesTheHubAndNoOtherDevice) {
    HubProcess hub(0x0400, hubConfig(1));
    ASSERT_TRUE(hub.running());
    ToolLink link;
    const auto event = connect(link);
    EXPECT_EQ(event.revision, 0x0400);
    EXPECT_EQ(vorn.revision, 0x0400);

    // The other devices come first in the listing, one with the hub's vendor id.
    const std::vector<HidInterfaceInfo> listed = hidTransport().list();
    std::size_t hub_at = listed.size(), same_vendor_at = listed.size(), other_at = listed.size();
    int hubs = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const HidInterfaceInfo& d = listed[i];
        if (d.vendor_id == kVornVendorId && d.product_id == kVornProductId) {
            ++hubs;
            hub_at = std::min(hub_at, i);
            EXPECT_EQ(d.release, 0x0400);
        } else if (d.vendor_id == kVornVendorId) {
            same_vendor_at = std::min(same_vendor_at, i);
        } else {
            other_at = std::min(other_at, i);
        }
    }
    EXPECT_EQ(hubs, 1);
    ASSERT_LT(same_vendor_at, hub_at) << "no device of the hub's vendor listed before the hub";
    ASSERT_LT(other_at, hub_at) << "no other device listed before the hub";

    // The one hidraw node the tool holds open is the hub's.
    std::string hub_node;
    for (const HidrawNode& n : hidrawNodes())
        if (n.vendor_id == kVornVendorId && n.product_id == kVornProductId) hub_node = n.node;
    ASSERT_FALSE(hub_node.empty());
    EXPECT_EQ(openHidrawNodes(), std::vector<std::string>{hub_node});
}

TEST_F(GuestHub, FullReadAfterConnectingReturnsTheHubsConfiguration) {
    const SVorn_Flash config = hubConfig(2);
    HubProcess hub(0x0400, config);
    ToolLink link;
    const auto event = connect(link);
    ASSERT_TRUE(event.data_ready) << "the connect event came without its full read";
    const SVorn_Flash expected = imageAfterFullRead(config);
    EXPECT_SAME_IMAGE(event.image, expected);
}

TEST_F(GuestHub, WriteCommandsChangeTheHubsConfiguration) {
    const SVorn_Flash config = hubConfig(3);
    HubProcess hub(0x0400, config);
    SVorn_Flash expected = config;
    {
        ToolLink link;
        ASSERT_TRUE(connect(link).data_ready);

        // As the settings screens do, with the monitor reading at the same time.
        flash.knob[3] = static_cast<std::uint8_t>((config.knob[3] + 17) % 100);
        EXPECT_TRUE(vorn.SetFunction(flash.knob[3], 24, 2));  // knob input 2 is knob[3]
        expected.knob[3] = flash.knob[3];

        flash.multi_switch[1][5] =
            static_cast<std::uint8_t>((config.multi_switch[1][5] + 29) % 100);
        EXPECT_TRUE(vorn.SetFunction(flash.multi_switch[1][5], 27, 4));  // input 4 is [5]
        expected.multi_switch[1][5] = flash.multi_switch[1][5];

        flash.toggle[0].led = SLed{301, 55, 66};
        EXPECT_TRUE(vorn.SetLED(6));
        expected.toggle[0].led = flash.toggle[0].led;

        flash.night_brightness = static_cast<std::uint8_t>(config.night_brightness == 42 ? 43 : 42);
        EXPECT_TRUE(vorn.SetBrightness(0));
        expected.night_brightness = flash.night_brightness;

        flash.animation = static_cast<std::uint8_t>((config.animation + 1) % 5);
        EXPECT_TRUE(vorn.SetAnimation(flash.animation));
        expected.animation = flash.animation;

        std::memset(flash.config_name, 'N', kNameSize);  // 50 bytes, no NUL
        EXPECT_TRUE(vorn.SetName());
        std::memcpy(expected.config_name, flash.config_name, kNameSize);

        flash.car = static_cast<std::uint8_t>(config.car + 1);
        EXPECT_TRUE(vorn.SetCar(flash.car));
        expected.car = flash.car;
    }
    // The hub handles reports in order: reading the car back means every write arrived.
    flash.car = 0;
    vorn.GetCar();
    EXPECT_EQ(flash.car, expected.car);

    const SVorn_Flash after = hub.stop();
    EXPECT_SAME_IMAGE(after, expected);
}

TEST_F(GuestHub, SetAllPushesTheEditableConfigurationExceptTheEffect) {
    const SVorn_Flash config = hubConfig(4);
    const SVorn_Flash preset = randomConfig(5);
    HubProcess hub(0x0400, config);
    {
        ToolLink link;
        ASSERT_TRUE(connect(link).data_ready);
        // Loading a preset replaces the image's tail, then pushes it.
        std::memcpy(flashBytes(flash) + kPresetOffset, flashBytes(preset) + kPresetOffset,
                    kPresetSize);
        EXPECT_TRUE(vorn.SetAll());
    }
    std::memset(flash.config_name, 0, kNameSize);
    vorn.GetName();  // SetAll's last request; its answer means all 43 were handled
    EXPECT_EQ(std::memcmp(flash.config_name, preset.config_name, kNameSize), 0);

    SVorn_Flash expected = config;
    std::memcpy(flashBytes(expected) + kPresetOffset, flashBytes(preset) + kPresetOffset,
                kPresetSize);
    expected.animation = config.animation;  // SetAll sends neither car nor effect
    const SVorn_Flash after = hub.stop();
    EXPECT_SAME_IMAGE(after, expected);
}

TEST_F(GuestHub, UnplugDuringTheIdleReadTakesTheLinkDownAndTheReplugReadsAgain) {
    const SVorn_Flash config = hubConfig(6);
    const SVorn_Flash expected = imageAfterFullRead(config);
    HubProcess hub(0x0400, config);
    ToolLink link;
    ASSERT_TRUE(connect(link).data_ready);
    // Up: the monitor does nothing but its liveness read now.
    ASSERT_TRUE(waitUntil([] { return vorn.opened == 1 && vorn.lost == 0; }, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    hub.togglePlugged();
    ASSERT_TRUE(link.waitForDown(5000)) << "the link stayed up after the unplug";
    ASSERT_TRUE(waitUntil([] { return !hubOnBus(); }, 5000)) << "the hub stayed on the bus";
    EXPECT_EQ(vorn.connected, 0);
    EXPECT_SAME_IMAGE(flash, expected);  // unplugging does not clear the image

    // Searching while the hub is away finds nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(vorn.opened, 0);
    EXPECT_EQ(link.events().size(), 1u);

    resetFlash();  // only a new full read can bring the hub's configuration back
    hub.togglePlugged();
    ASSERT_TRUE(link.waitForEvents(2, kConnectTimeoutMs)) << "no connect event after the replug";
    const auto events = link.events();
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].revision, 0x0400);
    ASSERT_TRUE(events[1].data_ready) << "the replug raised no new full read";
    EXPECT_SAME_IMAGE(events[1].image, expected);
}

// The hub's hidraw node, once it is there.
std::string hubNode() {
    std::string node;
    waitUntil(
        [&node] {
            for (const HidrawNode& n : hidrawNodes())
                if (n.vendor_id == kVornVendorId && n.product_id == kVornProductId) node = n.node;
            return !node.empty();
        },
        kPatienceMs);
    return node;
}

// What the unprivileged side found, as its exit status.
enum AsUser {
    kOk = 0,
    kNoDrop = 10,
    kNotDenied,
    kWrongNode,
    kOpenedAnyway,
    kNoConnect,
    kStillDenied
};

// A node the user may not open (no rule yet, mode 000) is the state of its own, naming the
// node; the rule installed and udev re-triggered, the same process connects.
TEST_F(GuestHub, ANodeThisUserMayNotOpenIsItsOwnStateUntilTheRuleIsInstalled) {
    HubProcess hub(0x0400, hubConfig(8));
    ASSERT_TRUE(hub.running());
    const std::string node = hubNode();
    ASSERT_FALSE(node.empty()) << "the hub has no hidraw node";
    // udev is done with the node's own add event, so nothing of it resets the mode later.
    ASSERT_EQ(std::system("udevadm settle --timeout=120"), 0);
    ASSERT_EQ(chmod(node.c_str(), 0), 0);

    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An ordinary user; root would open any node. Its locks live in a runtime folder of
        // its own, as a login gives it (the guest's /tmp is not open to all).
        const char* runtime = "/tmp/vorn-run-65534";
        if (mkdir(runtime, 0700) != 0 || chown(runtime, 65534, 65534) != 0) _exit(kNoDrop);
        setenv("XDG_RUNTIME_DIR", runtime, 1);
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(kNoDrop);
        vorn.reset();
        ToolLink link;
        if (!waitUntil([] { return vorn.access_denied == 1; }, kPatienceMs)) _exit(kNotDenied);
        if (vorn.deniedNode() != node) _exit(kWrongNode);
        if (vorn.opened != 0 || !link.events().empty()) _exit(kOpenedAnyway);
        char c = 'D';
        if (write(up[1], &c, 1) != 1 || read(down[0], &c, 1) != 1) _exit(kNoConnect);
        if (!link.waitForEvents(1, kPatienceMs)) _exit(kNoConnect);
        if (vorn.access_denied != 0) _exit(kStillDenied);
        _exit(kOk);
    }
    char c = 0;
    const bool denied = read(up[0], &c, 1) == 1;  // EOF when the child ended early
    if (denied) {
        mkdir("/etc", 0755);
        mkdir("/etc/udev", 0755);
        mkdir("/etc/udev/rules.d", 0755);
        std::ofstream("/etc/udev/rules.d/70-vorn-hub.rules")
            << "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"1818\", ATTRS{idProduct}==\"0001\", "
               "MODE=\"0666\"\n";
        // --settle waits for exactly the events this trigger makes, however long they take
        // (a settle with a timeout of its own gave up at load 60).
        EXPECT_EQ(std::system("udevadm control --reload && udevadm trigger --settle "
                              "--action=change --subsystem-match=hidraw"),
                  0);
        struct stat st {};
        EXPECT_TRUE(
            waitUntil([&] { return stat(node.c_str(), &st) == 0 && (st.st_mode & 0777) == 0666u; },
                      kPatienceMs))
            << "udev did not apply the rule: mode " << std::oct << (st.st_mode & 0777);
        EXPECT_EQ(write(down[1], &c, 1), 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kOk)
        << "10 no drop, 11 not denied, 12 wrong node, 13 opened anyway, 14 no connect, "
           "15 still denied";
    std::remove("/etc/udev/rules.d/70-vorn-hub.rules");
}

// Sample images of the given size: the sample marker, then random bytes. The link is the
// simulator, so the transfer may send them.
std::string writeImage(const std::string& path, std::size_t size, std::uint32_t seed) {
    std::vector<char> bytes(size);
    std::mt19937 rng(seed);
    for (char& b : bytes) b = static_cast<char>(rng());
    std::memcpy(bytes.data(), firmware::kSampleMarker, sizeof firmware::kSampleMarker - 1);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
    return path;
}

// The release numbers of the hub as the guest's USB bus shows them, in order of appearance.
class ReleaseWatch {
  public:
    ReleaseWatch() : thread_([this] { run(); }) {}
    ~ReleaseWatch() {
        stop_ = true;
        thread_.join();
    }
    std::vector<std::uint16_t> seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

  private:
    void run() {
        while (!stop_) {
            for (const HidrawNode& n : hidrawNodes()) {
                if (n.vendor_id != kVornVendorId || n.product_id != kVornProductId ||
                    !n.release_known)
                    continue;
                std::lock_guard<std::mutex> lock(mutex_);
                if (seen_.empty() || seen_.back() != n.release) seen_.push_back(n.release);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::uint16_t> seen_;
    std::thread thread_;
};

TEST_F(GuestHub, OldFirmwareIsBroughtToTheCurrentReleaseThroughBothStagesThenRead) {
    const SVorn_Flash config = hubConfig(8);
    firmware::Transfer transfer(vorn);
    transfer.setImagePaths(writeImage("/tmp/vorn_boot_2.bin", 230 * firmware::kPacketSize, 81),
                           writeImage("/tmp/vorn_4.bin", 769 * firmware::kPacketSize, 82));
    transfer.setAllowSampleImages(true);

    // The window thread asks for the update; the transfer thread runs it, as the dialog does.
    std::atomic<bool> update{false}, abandon{false};
    firmware::Result result;
    std::thread transfer_thread([&] {
        while (!update && !abandon) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (update) result = transfer.FirmwareUpdate();
    });
    ReleaseWatch releases;
    HubProcess hub(0x0300, config);
    ToolLink link([&] { update = true; });

    const bool first = link.waitForEvents(1, kConnectTimeoutMs);
    const bool finished =
        first && waitUntil([&] { return transfer.progress().finished.load(); }, 120000);
    abandon = true;
    transfer_thread.join();
    ASSERT_TRUE(first) << "the hub with release 0x0300 was never found";
    const auto old = link.events().front();
    EXPECT_EQ(old.revision, 0x0300);
    EXPECT_FALSE(old.data_ready) << "an old firmware's configuration was read";
    ASSERT_TRUE(finished) << "the update did not end";
    ASSERT_TRUE(result.ok()) << "the update failed: " << static_cast<int>(result.failure);
    EXPECT_EQ(vorn.updating, 0);
    EXPECT_EQ(vorn.acked, 1);

    // Back with the current release, the monitor finds the hub again and reads it.
    ASSERT_TRUE(link.waitForEvents(2, kConnectTimeoutMs)) << "no connect event after the update";
    const auto events = link.events();
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back().revision, 0x0400);
    ASSERT_TRUE(events.back().data_ready);
    const SVorn_Flash expected = imageAfterFullRead(config);
    EXPECT_SAME_IMAGE(events.back().image, expected);
    // The boot loader, the application loader, then the current application.
    EXPECT_EQ(releases.seen(), (std::vector<std::uint16_t>{0x0300, 0x0001, 0x0002, 0x0400}));
}

// The hub's hidraw node now, once its device node exists; empty before.
std::string hubNodeNow() {
    for (const HidrawNode& n : hidrawNodes())
        if (n.vendor_id == kVornVendorId && n.product_id == kVornProductId &&
            access(n.node.c_str(), F_OK) == 0)
            return n.node;
    return {};
}

// The monitor loop of the tool, resting in its hot-plug wait, and the hub replugged:
// from its node appearing to the hub open, sorted.
struct PlugPhases {
    std::vector<double> total, woken, listed, opened;  // ms from the node appearing, sorted
};

PlugPhases hotplugLatencies(HubProcess& hub, int plugs) {
    using clock = std::chrono::steady_clock;
    // The monitor's debug lines, timed here: when it woke, had listed, had the hub open.
    std::mutex marks_mutex;
    clock::time_point woke{}, listed{}, opened{};
    vlog::setLevel(vlog::Level::Debug);
    vlog::setSink([&](const std::string& line) {
        const auto now = clock::now();
        std::lock_guard<std::mutex> lock(marks_mutex);
        if (line.find("hot-plug announcement") != std::string::npos && woke == clock::time_point{})
            woke = now;
        if (line.find("interfaces listed") != std::string::npos && woke != clock::time_point{} &&
            listed == clock::time_point{})
            listed = now;
        if (line.find("hub opened at") != std::string::npos) opened = now;
    });
    std::atomic<bool> stop{false};
    MonitorHandoff handoff;
    std::thread monitor([&] {
        while (!stop) {
            if (monitorCycle(vorn, handoff) && connectEventPending(vorn, handoff)) {
                vorn.connected = 0;
                vorn.lost = 0;
            }
            if (stop) break;
            monitorRest(vorn, handoff);
        }
    });
    PlugPhases phases;
    auto since = [](clock::time_point from, clock::time_point to) {
        return std::chrono::duration<double, std::milli>(to - from).count();
    };
    for (int k = 0; k < plugs; ++k) {
        hub.togglePlugged();  // away
        if (!waitUntil([] { return vorn.opened == 0 && hubNodeNow().empty(); }, 10000)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));  // past the search's grace
        {
            std::lock_guard<std::mutex> lock(marks_mutex);
            woke = listed = opened = {};
        }
        hub.togglePlugged();  // back
        auto appeared = clock::now();
        const auto give_up = appeared + std::chrono::seconds(10);
        while (hubNodeNow().empty() && clock::now() < give_up) appeared = clock::now();
        while (vorn.opened == 0 && clock::now() < give_up) std::this_thread::yield();
        if (vorn.opened == 0) break;
        phases.total.push_back(since(appeared, clock::now()));
        {
            std::lock_guard<std::mutex> lock(marks_mutex);
            phases.woken.push_back(since(appeared, woke));
            phases.listed.push_back(since(appeared, listed));
            phases.opened.push_back(since(appeared, opened));
        }
        waitUntil([&] { return handoff.data_ready.load(); }, 5000);
        handoff.data_ready = false;
    }
    stop = true;
    hidTransport().interruptWait();
    monitor.join();
    vlog::setSink(nullptr);
    vlog::setLevel(vlog::Level::Off);
    for (auto* v : {&phases.total, &phases.woken, &phases.listed, &phases.opened})
        std::sort(v->begin(), v->end());
    return phases;
}

// Figures for the closing note: read exchanges through the guest's stack, the full read and
// the hot-plug latency.
int measure(int rounds) {
    using clock = std::chrono::steady_clock;
    auto ms = [](clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    vorn.reset();
    resetFlash();
    HubProcess hub(0x0400, hubConfig(7));
    MonitorHandoff handoff;
    double connect_ms = -1;
    const auto give_up = clock::now() + std::chrono::seconds(15);
    vorn.acked = 0;
    while (vorn.opened == 0 && clock::now() < give_up) {
        const auto t0 = clock::now();
        monitorCycle(vorn, handoff);
        if (vorn.opened == 1)
            connect_ms = ms(clock::now() - t0);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!handoff.data_ready || vorn.acked == 0) {
        std::printf("FIGURE error: no hub, or no answer to the full read\n");
        return 1;
    }
    std::vector<double> full, rtt;
    for (int i = 0; i < 20; ++i) {
        const auto t0 = clock::now();
        fullReadSequence(vorn);
        full.push_back(ms(clock::now() - t0));
    }
    int lost = 0;
    for (int i = 0; i < rounds; ++i) {
        vorn.acked = 0;
        const auto t0 = clock::now();
        vorn.GetCar();
        rtt.push_back(ms(clock::now() - t0));
        if (vorn.acked == 0) ++lost;
    }
    const PlugPhases phases = hotplugLatencies(hub, 20);
    const std::vector<double>& plug = phases.total;
    // What a search costs here: one full listing by a fresh backend.
    std::vector<double> listing;
    for (int i = 0; i < 5; ++i) {
        const std::shared_ptr<HidTransport> fresh = makeHidapiTransport();
        const auto t0 = clock::now();
        fresh->list();
        listing.push_back(ms(clock::now() - t0));
    }
    std::sort(listing.begin(), listing.end());
    std::sort(full.begin(), full.end());
    std::sort(rtt.begin(), rtt.end());
    std::printf("FIGURE search, open and full read at connect: %.1f ms\n", connect_ms);
    std::printf("FIGURE full read (8 exchanges), 20 runs: median %.1f ms, max %.1f ms\n",
                full[full.size() / 2], full.back());
    std::printf(
        "FIGURE read exchange round trip, %d runs: median %.2f ms, p99 %.2f ms, max %.2f ms, "
        "unanswered %d\n",
        rounds, rtt[rtt.size() / 2], rtt[rtt.size() * 99 / 100], rtt.back(), lost);
    if (plug.empty()) {
        std::printf("FIGURE error: the replugged hub was not opened\n");
        return 1;
    }
    std::printf(
        "FIGURE hot-plug, hidraw node appears -> hub opened, %zu plugs: median %.2f ms, "
        "worst %.2f ms\n",
        plug.size(), plug[plug.size() / 2], plug.back());
    std::printf(
        "FIGURE hot-plug phases (medians from the node appearing): monitor woken %.2f ms, "
        "listed %.2f ms, opened %.2f ms\n",
        phases.woken[plug.size() / 2], phases.listed[plug.size() / 2],
        phases.opened[plug.size() / 2]);
    std::printf("FIGURE one listing of the HID devices (hid_enumerate), 5 runs: median %.2f ms\n",
                listing[2]);
    vorn.reset();
    return lost == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    unsetenv("VORN_HUB_SOCKET");  // the real HID path only
    setHidTransport(makeHidapiTransport());
    if (argc > 1 && std::strcmp(argv[1], "--measure") == 0) {
        return measure(argc > 2 ? std::atoi(argv[2]) : 1000);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
