// vorn-hub watch against a real vorn-hub-sim process and real processes: a program named
// like a game gets its preset at the hub, never before the start delay; when it ends the
// hub's own configuration is back byte for byte, also when the watcher was killed and
// started again in between. Every wait is for an event (a log line, a traced request, a
// file), with a deadline generous enough for a loaded machine: how fast the watcher is,
// is the benchmarks' to measure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "core/base/state_file.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/device/monitor.h"
#include "core/presets/presets.h"
#include "hub_model.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kDelay = 1.0;
// How long an event may take on a loaded machine before the test gives up on it.
constexpr double kPatience = 30.0;
constexpr std::uint8_t kCar = 2;
// The game's file name is this run's own: the watcher sees every process of the user, and
// another run of these tests (another checkout, the same user) starts games of its own.
const std::string kExe = "vornracer-" + std::to_string(getpid()) + ".exe";
const std::string kGame = "Z:\\Games\\VornRacer\\" + kExe;

std::string raw(const SVorn_Flash& c) { return {reinterpret_cast<const char*>(&c), sizeof c}; }

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

template <class Done>
bool waitFor(Done done, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

class WatchEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vorn-watch-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        socket = (root / "hub.sock").string();
        trace = (root / "sim.trace").string();
        watchLog = (root / "watch.log").string();

        fs::create_directories(root / "prog");
        fs::copy(VORN_DATA_FILES, root / "prog" / "files", fs::copy_options::recursive);
        CfunctionList::loadFrom(root / "prog" / "files");
        ASSERT_GT(CfunctionList::car_number, kCar);
        const fs::path folder = root / "prog" / "files" / CfunctionList::carsInfo[kCar].name;
        fs::create_directories(folder);

        own = HubModel::demoConfig();
        own.car = kCar;
        std::strncpy(own.config_name, "my own", kNameSize);
        own.animation = 2;
        std::ofstream(root / "hub.state", std::ios::binary) << raw(own);

        SVorn_Flash p = own;
        p.day_brightness = 33;
        p.night_brightness = 11;
        for (int k = 0; k < 6; ++k)
            p.button[k] = {static_cast<std::uint8_t>(50 + k),
                           SLed{static_cast<std::uint16_t>(k), 9, 99}};
        p.clutch[0] = 77;
        p.multi_switch[1][6] = 88;
        preset = raw(p).substr(kPresetOffset);
        std::ofstream(folder / "Race", std::ios::binary) << preset;
        setLoadedName(p, "Race");
        p.animation = own.animation;  // SetAll leaves the effect as the hub had it
        presetAtHub = raw(p).substr(kPresetOffset);

        // Before the hub is there: games add then asks it nothing (the trace holds the
        // watcher's requests only).
        ASSERT_EQ(driver({"games", "add", "--exe", kExe, "--preset", "Race"}).wait(), 0);
        sim = ChildProcess::start(VORN_HUB_SIM,
                                  {"vorn-hub-sim", "--socket", socket, "--state",
                                   (root / "hub.state").string(), "--trace"},
                                  {}, "/dev/null", trace);
        ASSERT_TRUE(waitFor([this] { return fs::exists(socket); }, kPatience)) << "no simulator";
    }
    void TearDown() override {
        game = {};
        watcher = {};
        sim = {};
        if (HasFailure()) std::fprintf(stderr, "watcher's log:\n%s", readText(watchLog).c_str());
        CfunctionList::reset();
        fs::remove_all(root);
    }

    ChildProcess driver(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"vorn-hub"};
        argv.insert(argv.end(), args.begin(), args.end());
        return ChildProcess::start(WATCH_DRIVER, argv,
                                   {{"XDG_CONFIG_HOME", (root / "config").string()},
                                    {"XDG_STATE_HOME", (root / "state").string()},
                                    {"XDG_RUNTIME_DIR", (root / "run").string()},
                                    {"VORN_HUB_SOCKET", socket},
                                    {"VORN_HUB_LOG", "info"},
                                    {"VORN_TEST_PROGRAM_DIR", (root / "prog").string()}},
                                   "/dev/null", watchLog);
    }
    // Starts a watcher and waits until it has read its rules (the log is shared by every
    // watcher of a test, so it waits for one more such line).
    void startWatcher() {
        const std::size_t before = count(readText(watchLog), "rule(s) from");
        watcher = driver({"watch", "--start-delay", "1"});
        ASSERT_TRUE(
            waitFor([&] { return count(readText(watchLog), "rule(s) from") > before; }, kPatience));
    }
    bool logged(const std::string& line) const {
        return readText(watchLog).find(line) != std::string::npos;
    }
    std::size_t setRequests() const { return count(readText(trace), "type=0x12"); }
    fs::path kept() const { return root / "state" / "vorn-hub" / "original"; }

    fs::path root;
    std::string socket, trace, watchLog, preset, presetAtHub;
    SVorn_Flash own{};
    ChildProcess sim, watcher, game;
};

TEST_F(WatchEndToEnd, AGameGetsItsPresetAndTheHubsOwnComesBackAcrossAKilledWatcher) {
    startWatcher();
    std::size_t sent = setRequests();
    ASSERT_EQ(sent, 0u);

    // A real process named like a Proton game.
    const auto started = Clock::now();
    game = ChildProcess::start("/bin/sleep", {kGame, "120"});
    ASSERT_TRUE(waitFor([&] { return setRequests() >= sent + 43; }, kDelay + kPatience));
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_GE(took, kDelay - 0.05) << "not before the start delay";
    sent += 43;
    ASSERT_TRUE(waitFor([&] { return fs::exists(kept()); }, kPatience));
    // After the state file's header.
    EXPECT_EQ(readText(kept().string()).substr(statefile::kHeaderSize + kPresetOffset),
              raw(own).substr(kPresetOffset));
    const std::string line = "rule 1 (exe " + kExe + "), process " + std::to_string(game.pid) +
                             " (" + kExe + "): applied preset \"Race\" of car 2";
    EXPECT_TRUE(waitFor([&] { return logged(line); }, kPatience));

    // Killed and started again while the game runs: the game's preset once more, and the
    // configuration kept from before stays what it was.
    const std::string keptBefore = readText(kept().string());
    EXPECT_EQ(watcher.stop(SIGKILL), 128 + SIGKILL);
    startWatcher();
    ASSERT_TRUE(waitFor([&] { return setRequests() >= sent + 43; }, kDelay + kPatience));
    sent += 43;
    EXPECT_EQ(readText(kept().string()), keptBefore);

    // The game ends: the hub's own configuration goes back, and the kept copy goes away.
    game.stop(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return !fs::exists(kept()); }, kPatience));
    // The simulator traces the last request a moment after the watcher sent it.
    EXPECT_TRUE(waitFor([&] { return setRequests() == sent + 43; }, kPatience)) << setRequests();
    sent += 43;

    // Again, now with the game ending while no watcher runs.
    game = ChildProcess::start("/bin/sleep", {kGame, "120"});
    ASSERT_TRUE(waitFor([&] { return setRequests() >= sent + 43; }, kDelay + kPatience));
    sent += 43;
    ASSERT_TRUE(waitFor([&] { return fs::exists(kept()); }, kPatience));
    watcher.stop(SIGKILL);
    game.stop(SIGTERM);
    startWatcher();
    ASSERT_TRUE(waitFor([&] { return !fs::exists(kept()); }, kPatience));
    // The simulator traces the last request a moment after the watcher sent it.
    EXPECT_TRUE(waitFor([&] { return setRequests() == sent + 43; }, kPatience)) << setRequests();

    // A second watcher refuses to run beside the first.
    EXPECT_EQ(driver({"watch"}).wait(), 5);
    EXPECT_EQ(watcher.stop(SIGTERM), 0);

    // The hub's configuration as the simulator stores it on exit: byte for byte the own.
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_EQ(readText((root / "hub.state").string()), raw(own));
}

TEST_F(WatchEndToEnd, ThePresetOnTheHubIsThePresetLoaded) {
    startWatcher();
    game = ChildProcess::start("/bin/sleep", {kGame, "120"});
    // Logged once the hub's read-back has confirmed the preset.
    ASSERT_TRUE(waitFor([&] { return logged("applied preset \"Race\""); }, kDelay + kPatience));
    ASSERT_GE(setRequests(), 43u);
    ASSERT_TRUE(fs::exists(kept()));
    EXPECT_EQ(watcher.stop(SIGTERM), 0);
    EXPECT_EQ(sim.stop(SIGTERM), 0);
    EXPECT_EQ(readText((root / "hub.state").string()).substr(kPresetOffset), presetAtHub);
}

TEST_F(WatchEndToEnd, WithoutAHubTheGameWaitsAndGetsItsPresetWhenTheHubIsPluggedIn) {
    kill(sim.pid, SIGUSR1);  // unplugged
    ASSERT_TRUE(waitFor([this] { return readText(trace).find("unplugged") != std::string::npos; },
                        kPatience));
    startWatcher();
    game = ChildProcess::start("/bin/sleep", {kGame, "120"});
    // The watcher has taken the game, past its start delay, and found no hub to switch.
    ASSERT_TRUE(
        waitFor([&] { return logged("waiting: no hub is plugged in"); }, kDelay + kPatience));
    EXPECT_EQ(setRequests(), 0u);
    EXPECT_FALSE(fs::exists(kept()));
    kill(sim.pid, SIGUSR1);
    ASSERT_TRUE(waitFor([&] { return setRequests() >= 43; }, kPatience));
    EXPECT_TRUE(waitFor([&] { return logged("applied preset \"Race\""); }, kPatience));
    EXPECT_TRUE(fs::exists(kept()));
}

TEST_F(WatchEndToEnd, ADryRunPrintsTheSwitchAndSendsNothing) {
    const std::string out = (root / "dry.out").string();
    std::vector<std::string> argv{"vorn-hub", "watch", "--dry-run", "--start-delay", "0.2"};
    watcher = ChildProcess::start(WATCH_DRIVER, argv,
                                  {{"XDG_CONFIG_HOME", (root / "config").string()},
                                   {"XDG_STATE_HOME", (root / "state").string()},
                                   {"XDG_RUNTIME_DIR", (root / "run").string()},
                                   {"VORN_HUB_SOCKET", socket},
                                   {"VORN_TEST_PROGRAM_DIR", (root / "prog").string()}},
                                  out, watchLog);
    game = ChildProcess::start("/bin/sleep", {kGame, "120"});
    const pid_t pid = game.pid;
    ASSERT_TRUE(
        waitFor([&] { return readText(out).find("would apply") != std::string::npos; }, kPatience));
    game.stop(SIGTERM);
    ASSERT_TRUE(waitFor([&] { return readText(out).find("would restore") != std::string::npos; },
                        kPatience));
    EXPECT_EQ(watcher.stop(SIGTERM), 0);
    EXPECT_EQ(readText(out), "would apply preset \"Race\": rule 1 (exe " + kExe + "), process " +
                                 std::to_string(pid) + " (" + kExe +
                                 ")\nwould restore the configuration from before: "
                                 "no game runs\n");
    EXPECT_EQ(setRequests(), 0u);
    EXPECT_EQ(count(readText(trace), "request"), 0u) << "the hub is not even read";
    EXPECT_FALSE(fs::exists(root / "state"));
}

}  // namespace
