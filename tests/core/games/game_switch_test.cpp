// The watcher's switches against the in-process hub over a fixture /proc: the preset as the
// window's Load sends it, the hub's own configuration kept on disk and put back byte for
// byte, a watcher restarted in between, no hub, refusals, the dry run.

#include "core/games/game_switch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/base/log.h"
#include "core/base/paths.h"
#include "core/base/zfile.h"
#include "core/catalogue/function_list.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"
#include "core/games/proc_fixture.h"
#include "core/presets/presets.h"
#include "hub_model.h"
#include "inprocess_link.h"
#include "test_clock.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint8_t kCar = 2;

// A configuration of the hub's own that differs from every preset in every field sent.
SVorn_Flash usersOwn() {
    SVorn_Flash c = HubModel::demoConfig();
    c.car = kCar;
    std::strncpy(c.config_name, "my own\r", kNameSize);
    c.animation = 3;
    return c;
}

// A preset whose every sent field differs from the user's own.
std::string presetBytes(int seed) {
    SVorn_Flash c = usersOwn();
    c.day_brightness = static_cast<std::uint8_t>(10 + seed);
    c.night_brightness = static_cast<std::uint8_t>(5 + seed);
    for (int k = 0; k < 6; ++k)
        c.button[k] = {static_cast<std::uint8_t>(40 + seed + k),
                       SLed{static_cast<std::uint16_t>(7 * seed + k), 50, 60}};
    for (int k = 0; k < 2; ++k)
        c.toggle[k] = {static_cast<std::uint8_t>(60 + seed), static_cast<std::uint8_t>(70 + seed),
                       SLed{static_cast<std::uint16_t>(300 + seed), 20, 30}};
    c.clutch[0] = c.clutch[1] = static_cast<std::uint8_t>(80 + seed);
    for (auto& k : c.knob) k = static_cast<std::uint8_t>(85 + seed);
    for (auto& s : c.multi_switch)
        for (auto& k : s) k = static_cast<std::uint8_t>(90 + seed);
    c.animation = 0;
    std::strncpy(c.config_name, "stored name", kNameSize);
    return {reinterpret_cast<const char*>(flashBytes(c)) + kPresetOffset, kPresetSize};
}

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string raw(const SVorn_Flash& c) { return {reinterpret_cast<const char*>(&c), sizeof c}; }

class SwitchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        vorn.reset();
        resetFlash();
        CfunctionList::reset();
        char tmpl[] = "/tmp/vorn-watch-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        fs::copy(VORN_DATA_FILES, root / "files", fs::copy_options::recursive);
        setProgramDir(root);
        CfunctionList::loadFrom(root / "files");
        ASSERT_GT(CfunctionList::car_number, kCar);
        carFolder = root / "files" / CfunctionList::carsInfo[kCar].name;
        fs::create_directories(carFolder);
        writePresetFile("Dry", presetBytes(1));
        writePresetFile("Wet", presetBytes(2));

        model.setConfig(usersOwn());
        hub = std::make_shared<InProcessHub>(model);
        setHidTransport(hub);
        vlog::setLevel(vlog::Level::Info);
        vlog::setSink([this](const std::string& line) { log.push_back(line); });

        settings.procRoot = proc.root();
        settings.rules = root / "config" / "games.json";
        settings.stateDir = root / "state";
        settings.owner = getuid();
        settings.startDelay = 5;
        setRules({{MatchKind::Exe, "acs.exe", "Dry", std::nullopt},
                  {MatchKind::SteamAppId, "805550", "Wet", std::nullopt}});
    }
    void TearDown() override {
        vlog::setSink({});
        vlog::setLevel(vlog::Level::Off);
        setHidTransport(nullptr);
        vorn.reset();
        setProgramDir({});
        CfunctionList::reset();
        fs::remove_all(root);
    }

    void writePresetFile(const std::string& name, const std::string& bytes) {
        std::ofstream(carFolder / name, std::ios::binary) << bytes;
    }
    void setRules(const std::vector<GameRule>& rules) {
        std::string error;
        ASSERT_TRUE(saveRules(settings.rules, rules, error)) << error;
    }
    void startGame(int pid, const std::vector<std::string>& args, double started,
                   const std::vector<std::string>& env = {}) {
        proc.add(pid, args, env, static_cast<unsigned long long>(started * sysconf(_SC_CLK_TCK)));
    }
    // What the hub holds where a preset goes, but for the effect, which SetAll leaves.
    std::string hubSent() const {
        SVorn_Flash c = model.config();
        c.animation = 0;
        return raw(c).substr(kPresetOffset);
    }
    // The preset as Load sends it: its own name and a carriage return in the name field.
    static std::string asLoaded(const std::string& bytes, const std::string& name) {
        SVorn_Flash c{};
        std::memcpy(flashBytes(c) + kPresetOffset, bytes.data(), kPresetSize);
        setLoadedName(c, name);
        c.animation = 0;
        return raw(c).substr(kPresetOffset);
    }
    std::size_t writes() const {
        std::size_t n = 0;
        for (const HidData_t& r : model.received()) n += r.type == 0x12 ? 1 : 0;
        return n;
    }
    bool logged(const std::string& part) const {
        for (const std::string& line : log)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }
    fs::path originalFile() const { return settings.stateDir / "original"; }

    TestClock clock;
    fs::path root, carFolder;
    ProcFixture proc;
    HubModel model;
    std::shared_ptr<InProcessHub> hub;
    WatchSettings settings;
    std::vector<std::string> log;
};

TEST_F(SwitchTest, AGameGetsItsPresetAndTheOwnConfigurationComesBackByteForByte) {
    const SVorn_Flash own = usersOwn();
    GameSwitcher w(settings);
    EXPECT_DOUBLE_EQ(w.tick(1000), 1001);
    EXPECT_TRUE(model.received().empty()) << "nothing to do touches no hub";

    startGame(50, {"wine64", "Z:\\AC\\acs.exe"}, 1000.2);
    EXPECT_DOUBLE_EQ(w.tick(1001), 1002);
    EXPECT_DOUBLE_EQ(w.tick(1004.5), 1005.2) << "it wakes when the delay is over";
    EXPECT_EQ(writes(), 0u);
    w.tick(1005.2);
    EXPECT_EQ(writes(), 43u) << "one SetAll";
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    EXPECT_EQ(model.config().animation, own.animation);
    // Load's write-back: the file holds its own name now.
    EXPECT_EQ(fileBytes(carFolder / "Dry"), asLoaded(presetBytes(1), "Dry"));
    // The own configuration waits on disk as the full read found it.
    EXPECT_EQ(fileBytes(originalFile()).substr(9), raw(own).substr(9));
    EXPECT_TRUE(logged("rule 1 (exe acs.exe), process 50 (acs.exe): applied preset \"Dry\""));

    w.tick(1006);
    EXPECT_EQ(writes(), 43u) << "the same game switches once";

    proc.end(50);
    w.tick(1007);
    EXPECT_EQ(writes(), 86u);
    EXPECT_EQ(raw(model.config()), raw(own));
    EXPECT_FALSE(fs::exists(originalFile()));
    EXPECT_TRUE(logged("no game runs: restored the configuration from before (\"my own\r\")"));
}

TEST_F(SwitchTest, NewestGameWinsEndingItReturnsToTheOtherAndARestartLosesNothing) {
    const SVorn_Flash own = usersOwn();
    std::optional<GameSwitcher> w(std::in_place, settings);
    startGame(60, {"/games/acs.exe"}, 100);
    w->tick(106);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    startGame(61, {"/steam/reaper"}, 200, {"SteamAppId=805550"});
    w->tick(204);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    w->tick(205);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(2), "Wet")) << "the newer game wins";
    proc.end(61);
    w->tick(206);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry")) << "back to the other game";
    const std::string kept = fileBytes(originalFile());
    EXPECT_EQ(kept.substr(9), raw(own).substr(9));

    // The watcher dies and starts again while the game runs: the kept original stays.
    w.reset();
    vorn.reset();
    w.emplace(settings);
    w->tick(300);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    EXPECT_EQ(fileBytes(originalFile()), kept);

    // It dies again, and the game ends meanwhile: the next start puts the original back.
    w.reset();
    proc.end(60);
    w.emplace(settings);
    w->tick(400);
    EXPECT_EQ(raw(model.config()), raw(own));
    EXPECT_FALSE(fs::exists(originalFile()));
}

TEST_F(SwitchTest, ALauncherHandingOverToItsGameKeepsThePresetWithoutASecondSwitch) {
    GameSwitcher w(settings);
    startGame(65, {"/games/launcher", "Z:\\AC\\acs.exe"}, 10);
    w.tick(20);
    EXPECT_EQ(writes(), 43u);
    // The launcher ends as the game it started begins.
    proc.end(65);
    startGame(66, {"Z:\\AC\\acs.exe"}, 20.5);
    w.tick(21);
    w.tick(24);
    EXPECT_EQ(writes(), 43u) << "no restore while the successor waits out its delay";
    w.tick(25.5);
    EXPECT_EQ(writes(), 43u) << "nor a second load when it counts";
    // A successor of another game's preset changes nothing: the hub goes back meanwhile.
    proc.end(66);
    startGame(67, {"rf2", "--fallback"}, 26);
    setRules({{MatchKind::Exe, "acs.exe", "Dry", std::nullopt},
              {MatchKind::Cmdline, "--fallback", "Wet", std::nullopt}});
    fs::last_write_time(settings.rules,
                        fs::last_write_time(settings.rules) + std::chrono::seconds(2));
    w.tick(27);
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
}

TEST_F(SwitchTest, WithoutAHubItWaitsQuietlyAndSwitchesWhenTheHubAppears) {
    hub->unplug();
    GameSwitcher w(settings);
    startGame(70, {"acs.exe"}, 10);
    for (double t = 20; t < 25; ++t) EXPECT_DOUBLE_EQ(w.tick(t), t + 1);
    int notes = 0;
    for (const std::string& line : log)
        notes += line.find("no hub is plugged in") != std::string::npos;
    EXPECT_EQ(notes, 1) << "said once, not every second";
    EXPECT_FALSE(fs::exists(originalFile()));
    hub->plug();
    w.tick(26);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
    EXPECT_FALSE(w.waitingForHub());

    // Gone again when the game ends: the original waits on disk until the hub is back.
    hub->unplug();
    proc.end(70);
    w.tick(27);
    EXPECT_TRUE(fs::exists(originalFile()));
    hub->plug();
    w.tick(28);
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
    EXPECT_FALSE(fs::exists(originalFile()));
}

TEST_F(SwitchTest, AFirmwareUpdateElsewhereMakesItWait) {
    bool busy = true;
    settings.hubBusy = [&busy] { return busy; };
    GameSwitcher w(settings);
    startGame(75, {"acs.exe"}, 10);
    w.tick(20);
    EXPECT_TRUE(model.received().empty());
    EXPECT_TRUE(logged("a firmware update is running"));
    busy = false;
    w.tick(21);
    EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
}

TEST_F(SwitchTest, APresetThatCannotBeAppliedIsPassedOverUntilItsGameEnds) {
    struct Case {
        const char* what;
        GameRule rule;
        const char* says;
    };
    const Case cases[] = {
        {"missing preset", {MatchKind::Exe, "acs.exe", "Gone", std::nullopt}, "cannot be read"},
        {"another car's preset",
         {MatchKind::Exe, "acs.exe", "Dry", std::uint8_t{kCar + 1}},
         "its preset is for car 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setRules({c.rule, {MatchKind::Cmdline, "--fallback", "Wet", std::nullopt}});
        model.clearReceived();
        log.clear();
        GameSwitcher w(settings);
        startGame(80, {"acs.exe"}, 10);
        w.tick(20);
        EXPECT_EQ(writes(), 0u);
        EXPECT_TRUE(logged(c.says));
        EXPECT_FALSE(fs::exists(originalFile())) << "nothing kept when nothing was replaced";
        const std::size_t requests = model.received().size();
        w.tick(21);
        EXPECT_EQ(model.received().size(), requests) << "not tried again every second";
        // Another game still switches meanwhile.
        startGame(81, {"rf2", "--fallback"}, 15);
        w.tick(22);
        EXPECT_EQ(hubSent(), asLoaded(presetBytes(2), "Wet"));
        proc.end(80);
        proc.end(81);
        w.tick(23);
        EXPECT_EQ(raw(model.config()), raw(usersOwn()));
    }
}

TEST_F(SwitchTest, TheOwnConfigurationIsNeverReplacedWithoutItsCopyOnDisk) {
    // The state folder cannot be made (a file stands in its way): no preset goes out.
    std::ofstream(root / "blocker") << "x";
    settings.stateDir = root / "blocker" / "state";
    GameSwitcher w(settings);
    startGame(85, {"acs.exe"}, 10);
    w.tick(20);
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
    EXPECT_TRUE(logged("nothing applied, so the hub's configuration is not lost"));
}

TEST_F(SwitchTest, AReadTheHubLeavesUnansweredKeepsNothingAndSendsNothing) {
    for (std::uint8_t command : {1, 2, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(static_cast<int>(command));
        model.clearReceived();
        model.setSilent(command);
        GameSwitcher w(settings);
        startGame(88, {"acs.exe"}, 10);
        w.tick(20);
        EXPECT_EQ(writes(), 0u);
        EXPECT_FALSE(fs::exists(originalFile()));
        EXPECT_TRUE(logged("the hub did not answer (" + readCommandName(command) + ")"));
        // Answered again: the next look switches.
        model.setSilent(command, false);
        w.tick(21);
        EXPECT_EQ(hubSent(), asLoaded(presetBytes(1), "Dry"));
        EXPECT_EQ(fileBytes(originalFile()).substr(9), raw(usersOwn()).substr(9));
        proc.end(88);
        w.tick(22);
        ASSERT_EQ(raw(model.config()), raw(usersOwn()));
    }
}

TEST_F(SwitchTest, TheKeptCopyGoesOnlyOnceTheHubConfirmedItsConfigurationBack) {
    GameSwitcher w(settings);
    startGame(89, {"acs.exe"}, 10);
    w.tick(20);
    ASSERT_TRUE(fs::exists(originalFile()));
    // The hub stops answering while the configuration goes back.
    clock.onSleep = [this] { model.setSilent(5); };
    proc.end(89);
    w.tick(21);
    EXPECT_TRUE(fs::exists(originalFile()));
    EXPECT_TRUE(logged("the hub did not confirm its configuration sent back"));
    clock.onSleep = nullptr;
    model.setSilent(5, false);
    w.tick(22);
    EXPECT_FALSE(fs::exists(originalFile()));
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
}

TEST_F(SwitchTest, ADamagedKeptConfigurationStaysAndIsNotSent) {
    fs::create_directories(settings.stateDir);
    std::ofstream(originalFile(), std::ios::binary) << std::string(100, 'x');
    GameSwitcher w(settings);
    w.tick(20);
    w.tick(21);
    EXPECT_EQ(writes(), 0u);
    EXPECT_EQ(fileBytes(originalFile()), std::string(100, 'x'));
    int notes = 0;
    for (const std::string& line : log) notes += line.find("is damaged") != std::string::npos;
    EXPECT_EQ(notes, 1);
}

TEST_F(SwitchTest, ARefusedEditOfTheRulesKeepsTheRulesInForce) {
    GameSwitcher w(settings);
    startGame(90, {"acs.exe"}, 10);
    w.tick(20);
    EXPECT_EQ(writes(), 43u);
    std::ofstream(settings.rules, std::ios::trunc)
        << "{\"version\": 1, \"rules\": [\n  {\"exe\": }]}";
    fs::last_write_time(settings.rules,
                        fs::last_write_time(settings.rules) + std::chrono::seconds(2));
    w.tick(21);
    EXPECT_EQ(writes(), 43u) << "a file caught half-edited restores nothing";
    EXPECT_TRUE(logged("rules refused: " + settings.rules.string() + ":2:11: "));
    // The mended file without the game's rule: the original comes back.
    setRules({{MatchKind::Exe, "other.exe", "Dry", std::nullopt}});
    fs::last_write_time(settings.rules,
                        fs::last_write_time(settings.rules) + std::chrono::seconds(4));
    w.tick(22);
    EXPECT_EQ(raw(model.config()), raw(usersOwn()));
}

TEST_F(SwitchTest, ADryRunPrintsWhatItWouldDoAndTouchesNothing) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    settings.dryRun = true;
    settings.out = out;
    {
        GameSwitcher w(settings);
        startGame(95, {"Z:\\acs.exe"}, 10);
        w.tick(20);
        w.tick(21);
        proc.end(95);
        w.tick(22);
    }
    std::fclose(out);
    const std::string printed(text, size);
    std::free(text);
    EXPECT_EQ(printed,
              "would apply preset \"Dry\": rule 1 (exe acs.exe), process 95 (acs.exe)\n"
              "would restore the configuration from before: no game runs\n");
    EXPECT_TRUE(model.received().empty());
    EXPECT_FALSE(fs::exists(settings.stateDir));
}

}  // namespace
