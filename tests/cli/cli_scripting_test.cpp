// vorn-hub for scripts: the catalogue listings, deleting and renaming presets, and imports
// that never replace a stored preset by accident, against a real vorn-hub-sim process.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "cli_fixture.h"
#include "core/device/flash.h"

namespace clitest {
namespace {

using Json = nlohmann::json;

// Gives each test state, runtime and configuration folders inside its own folder, and helpers to
// make presets and compare what the hub holds.
class Scripting : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        // The kept configuration, the watcher's lock and the rules stay in the test's folder.
        for (const char* name : {"state", "run", "config"}) fs::create_directories(dir / name);
        // create_directories follows the umask, which may let a group write. The program refuses a
        // runtime folder that others may write to, with status 7, as cli_lock_test.cpp checks.
        fs::permissions(dir / "run", fs::perms::owner_all);
        // The children get these through environ, which the fixture reads at each spawn, so they
        // must be set before the first run() or startHub().
        setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    }
    // Where a run keeps the hub's own configuration while a preset stands in for it. The file
    // being there means it has still to be put back.
    fs::path kept() const { return dir / "state" / "vorn-hub" / "original"; }
    // The hub's configuration as JSON text. Two calls give equal strings when nothing that show
    // prints has changed.
    std::string shown() { return run({"show", "--json"}).out; }
    // A preset of the window's defaults, told apart by its day brightness.
    static std::vector<std::uint8_t> preset(std::uint8_t day) {
        // preset(1) has day brightness 101 and preset(2) has 102, so the bytes tell which one a
        // file holds; day may go up to 155 before the sum leaves a byte. Only the part from
        // kPresetOffset on belongs in a preset file.
        SVorn_Flash f = initialFlash();
        f.day_brightness = static_cast<std::uint8_t>(100 + day);
        return {flashBytes(f) + kPresetOffset, flashBytes(f) + sizeof f};
    }
};

// Compares the listings with the JSON files copied into the test's folder, so the expected values
// follow the catalogue and are not written out here.
TEST_F(Scripting, CarsAndFunctionsListTheCatalogueAsTheDropDownsShowIt) {
    const RunResult cars = run({"cars", "--json"});
    ASSERT_EQ(cars.status, 0) << cars.err;
    const Json list = Json::parse(cars.out);
    // Car 1 is put on the hub further down, so one car would not do.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], 0);
    EXPECT_EQ(list[0]["name"], "Touring Coupe");
    // Each car's count is its list; the list is the car's file, in file order.
    const Json garage = Json::parse(std::ifstream(dir / "files" / "garage.json"));
    ASSERT_EQ(list.size(), garage["Data"].size());
    for (const Json& car : list) {
        SCOPED_TRACE(car.dump());
        const std::string name = car["name"];
        // A car's id is its position in garage.json, and its name is also the name of the file
        // with its functions.
        EXPECT_EQ(name, garage["Data"][car["id"].get<std::size_t>()]["CarTypeName"]);
        const RunResult f =
            run({"functions", "--car", std::to_string(car["id"].get<int>()), "--json"});
        ASSERT_EQ(f.status, 0) << f.err;
        const Json doc = Json::parse(f.out);
        EXPECT_EQ(doc["car"]["name"], name);
        const Json file = Json::parse(std::ifstream(dir / "files" / (name + ".json")));
        ASSERT_EQ(doc["functions"].size(), file["Data"].size());
        // In the cars listing "functions" is a number, while in the functions listing it is the
        // array itself.
        ASSERT_EQ(car["functions"], file["Data"].size());
        for (std::size_t k = 0; k < file["Data"].size(); ++k) {
            EXPECT_EQ(doc["functions"][k]["code"], file["Data"][k]["SortNo"]);
            EXPECT_EQ(doc["functions"][k]["name"], file["Data"][k]["CustomizeName"]);
        }
    }
    // The text forms: one car or function per line.
    const RunResult text = run({"cars"});
    EXPECT_NE(text.out.find("  0  Touring Coupe  ("), std::string::npos) << text.out;
    const RunResult byName = run({"functions", "--car", "Touring Coupe"});
    ASSERT_EQ(byName.status, 0) << byName.err;
    // A car given by name or by id must lead to the same text.
    EXPECT_EQ(byName.out, run({"functions", "--car", "0"}).out);

    // Without --car: the hub's car, and no hub is then an error.
    EXPECT_EQ(run({"functions"}).status, 3);
    // An unknown car is a wrong argument, status 2, even with no hub running; status 3 is for a
    // missing hub.
    EXPECT_EQ(run({"functions", "--car", "99"}).status, 2);
    EXPECT_EQ(run({"cars", "extra"}).status, 2);
    // Started only now: the listings above had to work from the files alone.
    startHub();
    ASSERT_EQ(run({"set", "car", "1"}).status, 0);
    EXPECT_EQ(run({"functions"}).out, run({"functions", "--car", "1"}).out);
    // The hints of set point at them.
    EXPECT_NE(run({"set", "car", "No Such"}).err.find("vorn-hub cars"), std::string::npos);
    EXPECT_NE(run({"set", "function", "button1", "No Such"}).err.find("vorn-hub functions"),
              std::string::npos);
}

// Refused calls first, then one rename and one delete that succeed. Status 2 stands for arguments
// that are wrong in themselves, and 7 for a valid request the stored presets do not allow.
TEST_F(Scripting, PresetsAreDeletedAndRenamedWithTheNameChecksOfNew) {
    writeBytes(presetFile("Touring Coupe", "Dry"), preset(1));
    writeBytes(presetFile("Touring Coupe", "Wet"), preset(2));
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    const Case refused[] = {
        {{"presets", "rename", "Dry", "", "--car", "0"}, 2},
        {{"presets", "rename", "Dry", "a/b", "--car", "0"}, 2},
        {{"presets", "rename", "Dry", ".hidden", "--car", "0"}, 2},
        {{"presets", "rename", "Dry", std::string(51, 'x'), "--car", "0"}, 2},
        {{"presets", "rename", "Dry", "\u9ed8\u8ba4\u8bbe\u7f6e", "--car", "0"}, 2},
        {{"presets", "rename", "Dry", "Wet", "--car", "0"}, 7},  // never replaces another
        {{"presets", "rename", "Nope", "New", "--car", "0"}, 7},
        {{"presets", "rename", "Dry", "--car", "0"}, 2},
        {{"presets", "delete", "Nope", "--car", "0"}, 7},
        {{"presets", "delete", "../Dry", "--car", "0"}, 2},
        {{"presets", "delete", "Dry", "--car", "99"}, 2},
        {{"presets", "frobnicate", "--car", "0"}, 2},
    };
    // Both presets are compared after each refusal, so a refused command may not change either of
    // them, and each case starts from the same files.
    for (const Case& c : refused) {
        // The shortest case has four arguments, so args[2] is there for all of them.
        SCOPED_TRACE(c.args[1] + " '" + c.args[2] + "' '" + (c.args.size() > 3 ? c.args[3] : "") +
                     "'");
        const RunResult r = run(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(readBytes(presetFile("Touring Coupe", "Dry")), preset(1));
        EXPECT_EQ(readBytes(presetFile("Touring Coupe", "Wet")), preset(2));
    }

    ASSERT_EQ(run({"presets", "rename", "Dry", "Dry at night", "--car", "0"}).status, 0);
    EXPECT_FALSE(fs::exists(presetFile("Touring Coupe", "Dry")));
    // The bytes are those written under the old name: renaming moves the preset and does not
    // rewrite it.
    EXPECT_EQ(readBytes(presetFile("Touring Coupe", "Dry at night")), preset(1));
    ASSERT_EQ(run({"presets", "delete", "Wet", "--car", "0"}).status, 0);
    EXPECT_FALSE(fs::exists(presetFile("Touring Coupe", "Wet")));
    // Compares the whole listing, so a leftover of the old name or of the deleted preset would
    // show.
    EXPECT_EQ(run({"presets", "--car", "0"}).out, "Dry at night\n");
}

TEST_F(Scripting, ImportNeverReplacesAStoredPresetUnlessForced) {
    startHub();
    writeBytes(presetFile("Touring Coupe", "Good"), preset(3));
    const fs::path file = dir / "good.json";
    ASSERT_EQ(run({"export", "Good", file.string()}).status, 0);
    // The stored preset now differs from the exported file, day brightness 104 against 103.
    // Without this the checks below could not tell whether the import replaced it.
    writeBytes(presetFile("Touring Coupe", "Good"), preset(4));

    const RunResult again = run({"import", file.string()});
    EXPECT_EQ(again.status, 7);
    EXPECT_NE(again.err.find("preset Good exists: use --force to replace it"), std::string::npos)
        << again.err;
    EXPECT_EQ(readBytes(presetFile("Touring Coupe", "Good")), preset(4));
    ASSERT_EQ(run({"import", file.string(), "--force"}).status, 0);
    EXPECT_EQ(readBytes(presetFile("Touring Coupe", "Good")), preset(3));
}

// Takes a good export and adds one unknown field at a time, at the top, in an object and in a list
// entry, so that the added field is the only reason to refuse.
TEST_F(Scripting, ImportNamesAnUnknownFieldAndWhereTheSyntaxBreaks) {
    startHub();
    writeBytes(presetFile("Touring Coupe", "Good"), preset(3));
    const fs::path good = dir / "good.json";
    ASSERT_EQ(run({"export", "Good", good.string()}).status, 0);
    Json doc = Json::parse(std::ifstream(good));
    struct Case {
        const char* path;
        std::function<void(Json&)> change;
    };
    const Case unknown[] = {
        {"brightness.dayy", [](Json& d) { d["brightness"]["dayy"] = 100; }},
        {"colour", [](Json& d) { d["colour"] = 1; }},
        {"leds[3].hue", [](Json& d) { d["leds"][3]["hue"] = 1; }},
        {"car.model", [](Json& d) { d["car"]["model"] = "x"; }},
    };
    for (const Case& c : unknown) {
        SCOPED_TRACE(c.path);
        // Each case changes a fresh copy, so an earlier unknown field cannot be the one reported.
        Json bad = doc;
        c.change(bad);
        const fs::path file = dir / "bad.json";
        std::ofstream(file) << bad.dump(2);
        // --force allows replacing a preset but does not excuse an unknown field.
        for (const char* force : {"", "--force"}) {
            std::vector<std::string> args{"import", file.string(), "--as", "Bad"};
            // The empty string stands for no flag and must not reach the program as an argument of
            // its own.
            if (*force) args.push_back(force);
            const RunResult r = run(args);
            EXPECT_EQ(r.status, 7);
            EXPECT_NE(r.err.find(std::string("unknown field ") + c.path), std::string::npos)
                << r.err;
        }
        // No preset is stored as Bad beforehand, so a file there could only come from a refused
        // import.
        EXPECT_FALSE(fs::exists(presetFile("Touring Coupe", "Bad")));
    }

    const fs::path broken = dir / "broken.json";
    std::ofstream(broken) << "{\n  \"format\": \"vorn-hub-preset\",\n  \"version\": 1 x\n}\n";
    const RunResult r = run({"import", broken.string()});
    EXPECT_EQ(r.status, 7);
    EXPECT_TRUE(std::regex_search(r.err, std::regex(broken.string() + ":3:16: "))) << r.err;
    // The JSON library's own exception text is not to reach the user.
    EXPECT_EQ(r.err.find("json.exception"), std::string::npos) << r.err;
}

// Covers the option as two words and with an equals sign, before and after the command.
TEST_F(Scripting, DevicePicksTheHubAtANodeBeforeOrAfterTheCommand) {
    startHub();
    const RunResult before = run({"--device", socket.string(), "show", "--json"});
    ASSERT_EQ(before.status, 0) << before.err;
    const RunResult after = run({"show", "--json", "--device=" + socket.string()});
    ASSERT_EQ(after.status, 0) << after.err;
    EXPECT_EQ(before.out, after.out);

    // VORN_HUB_SOCKET still points at the running simulator here, so status 3 shows that --device
    // wins over it and that the program does not fall back to another hub.
    const RunResult other = run({"--device", "/dev/hidraw-none", "set", "effect", "2"});
    EXPECT_EQ(other.status, 3);
    EXPECT_NE(other.err.find("no hub at /dev/hidraw-none"), std::string::npos) << other.err;
    EXPECT_EQ(run({"show", "--device"}).status, 2);
    // An empty value is a wrong argument, just like a missing one, and not a hub that was not
    // found.
    EXPECT_EQ(run({"--device=", "show"}).status, 2);
}

TEST_F(Scripting, RunPutsBackWhatWasOnTheHubWhateverTheCommandDoes) {
    startHub();
    // The preset gets day brightness 200 and the hub's own configuration 50 with another name, so
    // it is plain at each point which of the two the hub holds.
    ASSERT_EQ(run({"set", "brightness", "day", "200"}).status, 0);
    ASSERT_EQ(run({"save", "Wet race"}).status, 0);
    ASSERT_EQ(run({"set", "brightness", "day", "50"}).status, 0);
    ASSERT_EQ(run({"set", "name", "my own"}).status, 0);
    const std::string own = shown();
    const fs::path seen = dir / "seen.json";
    // Run by the command itself, so seen.json records what the hub held in the middle of the run.
    const std::string show = (dir / "vorn-hub").string() + " show --json > " + seen.string();
    struct Case {
        const char* what;
        std::string script;
        int status;
    };
    // The command's end must come through as the run's own status. In the second case the shell
    // kills itself, $$ being its own pid, which gives 128 + 15 = 143.
    const Case cases[] = {
        {"exits 3", show + "; exit 3", 3},
        {"killed by a signal", show + "; kill -TERM $$", 128 + SIGTERM},
        {"exits 0", show, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Otherwise the file from the case before could satisfy the check when show did not write
        // one.
        fs::remove(seen);
        const RunResult r = run({"run", "Wet race", "--", "/bin/sh", "-c", c.script});
        EXPECT_EQ(r.status, c.status) << r.err;
        // While the command ran the hub held the preset; after it, its own, byte for byte.
        EXPECT_EQ(Json::parse(std::ifstream(seen))["brightness"]["day"], 200);
        EXPECT_EQ(shown(), own);
        EXPECT_FALSE(fs::exists(kept()));
    }
    // A command that does not exist: the shell's 127, and nothing left on the hub.
    EXPECT_EQ(run({"run", "Wet race", "--", "/no/such/program"}).status, 127);
    EXPECT_EQ(shown(), own);
    // Without the preset, or without a hub, the command still runs.
    EXPECT_EQ(run({"run", "No such", "--", "/bin/sh", "-c", "exit 4"}).status, 4);
    EXPECT_EQ(shown(), own);
    // From here on no hub answers, and the command's own exit code must still come back.
    sim.stop();
    EXPECT_EQ(run({"run", "Wet race", "--", "/bin/sh", "-c", "exit 5"}).status, 5);
    // In turn no preset name, no command and an unknown option: all are wrong arguments, refused
    // with 2.
    EXPECT_EQ(run({"run", "--", "true"}).status, 2);
    EXPECT_EQ(run({"run", "Wet race"}).status, 2);
    EXPECT_EQ(run({"run", "Wet race", "--bogus", "--", "true"}).status, 2);
}

// Kills a run in the middle, so that it cannot put anything back, and checks that the next run
// does it. Three day brightness values tell the states apart: 200 for Wet race, 120 for Dry race
// and 50 for the hub's own.
TEST_F(Scripting, AKilledRunsConfigurationComesBackAtTheNextRun) {
    startHub();
    ASSERT_EQ(run({"set", "brightness", "day", "200"}).status, 0);
    ASSERT_EQ(run({"save", "Wet race"}).status, 0);
    ASSERT_EQ(run({"set", "brightness", "day", "120"}).status, 0);
    ASSERT_EQ(run({"save", "Dry race"}).status, 0);
    ASSERT_EQ(run({"set", "brightness", "day", "50"}).status, 0);
    const std::string own = shown();

    const fs::path started = dir / "started";
    // The marker file appears once the command runs, and the sleep then keeps the run open until
    // it is killed.
    const int pid = start(
        {"run", "Wet race", "--", "/bin/sh", "-c", "touch " + started.string() + "; exec sleep 60"},
        dir / "run.out");
    // Waits up to 2000 times 10 ms, about 20 seconds.
    for (int k = 0; k < 2000 && !fs::exists(started); ++k) usleep(10000);
    ASSERT_TRUE(fs::exists(started));
    // SIGKILL cannot be caught, so the run has no chance to restore the hub or remove the kept
    // file.
    kill(pid, SIGKILL);
    // Also reaps the process, so the first run is gone before the next one starts.
    EXPECT_EQ(wait(pid), 128 + SIGKILL);
    EXPECT_TRUE(fs::exists(kept()));
    EXPECT_EQ(Json::parse(shown())["brightness"]["day"], 200);

    // The next run keeps the older configuration and puts that one back.
    EXPECT_EQ(run({"run", "Dry race", "--", "true"}).status, 0);
    // Had the second run kept what it found on the hub, this would show 200 and not 50.
    EXPECT_EQ(shown(), own);
    EXPECT_FALSE(fs::exists(kept()));
}

}  // namespace
}  // namespace clitest
