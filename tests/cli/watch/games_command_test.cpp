// `games add|remove|list` and the arguments of `watch`, run as a user runs them: every
// refusal leaves games.json as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "child_process.h"

namespace fs = std::filesystem;

namespace {

// What one run of the driver left behind: the status from wait(), and the whole text of its
// standard output and its standard error.
struct Result {
    int status;
    std::string out, err;
};

// Each test gets a fresh folder that holds a program folder and, once something is stored, the
// configuration. The child is pointed at both through its environment, so the games.json of the
// person running the tests is not involved. The path in rules must stay in step with the
// XDG_CONFIG_HOME that run() passes.
class GamesCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vorn-games-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        rules = root / "config" / "vorn-hub" / "games.json";
        // A program folder with the shipped catalogue and one preset of car 2.
        fs::create_directories(root / "program" / "files" / "Rally Hatchback");
        // The real catalogue is what gives car 2 the name "Rally Hatchback", which the folder made
        // above and a message expected further down both depend on.
        fs::copy_file(fs::path(VORN_SOURCE_FILES) / "garage.json",
                      root / "program" / "files" / "garage.json");
        std::ofstream(root / "program" / "files" / "Rally Hatchback" / "Wet race")
            << std::string(117, '\x20');
    }
    void TearDown() override { fs::remove_all(root); }

    // Runs the driver once with args after the program name, waits for it, then reads what it
    // wrote. Several runs in one test share the same folder, so a later command sees the rules an
    // earlier one stored.
    Result run(const std::vector<std::string>& args) {
        const std::string out = (root / "out").string(), err = (root / "err").string();
        // Output of the previous run goes first, so that it cannot be taken for output of this
        // one.
        fs::remove(out);
        fs::remove(err);
        std::vector<std::string> argv{"vorn-hub"};
        argv.insert(argv.end(), args.begin(), args.end());
        // The socket path names something no test creates, so no hub answers. The warning expected
        // from an add without --car rests on this.
        ChildProcess child =
            ChildProcess::start(WATCH_DRIVER, argv,
                                {{"VORN_TEST_PROGRAM_DIR", (root / "program").string()},
                                 {"XDG_CONFIG_HOME", (root / "config").string()},
                                 {"XDG_STATE_HOME", (root / "state").string()},
                                 {"XDG_RUNTIME_DIR", (root / "run").string()},
                                 {"VORN_HUB_SOCKET", (root / "no-hub.sock").string()}},
                                out, err);
        // The output files are complete only when the child has ended, so the wait comes before
        // the reading.
        const int status = child.wait();
        return {status, readText(out), readText(err)};
    }

    fs::path root, rules;
};

// Stores one rule of each kind, then follows the numbering: rules count from 1 in the order they
// were added, and the list closes up when one is removed.
TEST_F(GamesCommandTest, AddListRemove) {
    // Without --car and without a hub, the preset cannot be checked: stored, with a warning.
    Result r = run({"games", "add", "--exe", "acs.exe", "--preset", "Dry"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("warning: no car given and no hub to ask"), std::string::npos) << r.err;
    // With --car 2 the preset is looked up in the program folder, where "Wet race" exists, so
    // nothing may appear on standard error. The printed 2 is the new rule's number.
    r = run({"games", "add", "--steam-appid", "805550", "--preset", "Wet race", "--car", "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "2  steam-appid 805550\n");
    // The value itself starts with dashes. It must be taken as the text for --cmdline, not as
    // another option.
    EXPECT_EQ(run({"games", "add", "--cmdline", "--track monza", "--preset", "Monza"}).status, 0);

    r = run({"games", "list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("1  exe acs.exe"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("preset \"Wet race\", car 2"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3  cmdline --track monza"), std::string::npos) << r.out;

    r = run({"games", "remove", "1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "removed exe acs.exe\n");
    r = run({"games", "list", "--json"});
    EXPECT_EQ(r.status, 0);
    // The AppID is stored as text and the car as a number, and a rule added without --car has no
    // "car" key at all. Key order does not matter in this comparison, but the order of the rules
    // does.
    const nlohmann::json want = nlohmann::json::parse(R"({"version": 1, "rules": [
        {"steam_appid": "805550", "preset": "Wet race", "car": 2},
        {"cmdline": "--track monza", "preset": "Monza"}]})");
    EXPECT_EQ(nlohmann::json::parse(r.out), want);
    EXPECT_EQ(nlohmann::json::parse(readText(rules.string())), want) << "list --json is the file";
}

// One rule is stored first, so that a wrong write would have something to damage and "remove" has
// exactly one valid number.
TEST_F(GamesCommandTest, RefusalsChangeNothing) {
    ASSERT_EQ(run({"games", "add", "--exe", "acs.exe", "--preset", "Dry"}).status, 0);
    const std::string before = readText(rules.string());
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Numbers are tried just past their limits: 255 and -1 for a range of 0 to 254, and rules 0
    // and 2 when only 1 exists. "80x" and "5s" catch a parser that stops at the first letter and
    // accepts the rest. "nan" compares false with both bounds, so a check that only rejects values
    // below 0 or above 3600 would let it through.
    const Case cases[] = {
        {{"games"}, "add, remove or list"},
        {{"games", "rename"}, "unknown games command"},
        {{"games", "add", "--preset", "X"}, "exactly one of"},
        {{"games", "add", "--exe", "a.exe", "--cmdline", "b", "--preset", "X"}, "exactly one of"},
        {{"games", "add", "--exe", "a.exe"}, "--preset NAME is missing"},
        {{"games", "add", "--exe", "a.exe", "--preset"}, "needs a value"},
        {{"games", "add", "--steam-appid", "80x", "--preset", "X"}, "a Steam AppID is a number"},
        {{"games", "add", "--exe", "bin/a.exe", "--preset", "X"}, "without a folder"},
        {{"games", "add", "--exe", "a.exe", "--preset", "../X"}, "cannot be a preset's name"},
        {{"games", "add", "--exe", "a.exe", "--preset", "X", "--car", "255"}, "0 to 254"},
        {{"games", "add", "--exe", "a.exe", "--preset", "X", "--car", "-1"}, "0 to 254"},
        {{"games", "add", "--exe", "a.exe", "--preset", "X", "--colour", "red"}, "unknown option"},
        {{"games", "remove"}, "the rule's number"},
        {{"games", "remove", "x"}, "the rule's number"},
        {{"games", "remove", "0"}, "there is no rule 0 (the list has 1)"},
        {{"games", "remove", "2"}, "there is no rule 2 (the list has 1)"},
        {{"games", "list", "--yaml"}, "unknown option"},
        {{"watch", "--start-delay"}, "seconds from 0 to 3600"},
        {{"watch", "--start-delay", "-1"}, "seconds from 0 to 3600"},
        {{"watch", "--start-delay", "5s"}, "seconds from 0 to 3600"},
        {{"watch", "--start-delay", "nan"}, "seconds from 0 to 3600"},
        {{"watch", "--once"}, "unknown option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Result r = run(c.args);
        // Bad arguments end with 2; a refusal because of what is in the files, as in the next two
        // tests, ends with 7.
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Two lines: what is wrong, and where the help is.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        EXPECT_NE(r.err.find("see 'vorn-hub " + c.args[0] + " --help'"), std::string::npos);
        EXPECT_TRUE(r.out.empty());
        // The text is compared byte for byte, so even rewriting the same rules in another layout
        // counts as a change.
        EXPECT_EQ(readText(rules.string()), before);
    }
}

// Here the car is named, so the preset can be checked without a hub. Car 2 has only "Wet race",
// and the add fails where an unchecked one would merely warn.
TEST_F(GamesCommandTest, ARuleForAPresetTheCarDoesNotHaveIsRefused) {
    const Result r = run({"games", "add", "--exe", "a.exe", "--preset", "Dry race", "--car", "2"});
    EXPECT_EQ(r.status, 7);
    EXPECT_NE(r.err.find("no preset \"Dry race\" for car 2 (Rally Hatchback)"), std::string::npos)
        << r.err;
    // No rule was stored before, so a refused add must not even create the file.
    EXPECT_FALSE(fs::exists(rules));
}

TEST_F(GamesCommandTest, AMalformedFileIsRefusedByEveryCommandAndKept) {
    fs::create_directories(rules.parent_path());
    const std::string broken =
        "{\"version\": 1,\n  \"rules\": [{\"exe\": \"a.exe\", \"preset\": 4}]}\n";
    std::ofstream(rules) << broken;
    // Commands that only read the file are tried beside those that would rewrite it, since an add
    // that treated a broken file as an empty list would wipe the user's rules.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"games", "list"},
          {"games", "add", "--exe", "b.exe", "--preset", "X"},
          {"games", "remove", "1"},
          {"watch", "--dry-run"}}) {
        SCOPED_TRACE(args[1]);
        const Result r = run(args);
        EXPECT_EQ(r.status, 7);
        // The position is line and column, both counted from 1: the 4 that stands where a text
        // belongs is the 40th character of the second line.
        EXPECT_NE(r.err.find(rules.string() + ":2:40: \"preset\" is a text"), std::string::npos)
            << r.err;
        EXPECT_EQ(readText(rules.string()), broken);
    }
}

TEST_F(GamesCommandTest, HelpOnEveryCommand) {
    for (const char* command : {"watch", "games"}) {
        SCOPED_TRACE(command);
        const Result r = run({command, "--help"});
        EXPECT_EQ(r.status, 0);
        // rfind with start position 0 can match only at the very beginning, so this checks that
        // the output starts with the usage line.
        EXPECT_EQ(r.out.rfind(std::string("usage: vorn-hub ") + command, 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty());
    }
    EXPECT_FALSE(fs::exists(rules)) << "help writes nothing";
}

}  // namespace
