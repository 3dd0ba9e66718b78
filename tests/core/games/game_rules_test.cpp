// games.json: what a rule is, and that a file with any mistake is refused whole, with the
// line and column of the mistake.

#include "core/games/game_rules.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Texts go through parseRules and files through loadRules, and each test checks the RulesResult:
// either ok() with the rules, or an error and an empty list. Rules also travel the other way,
// through rulesText and saveRules, and must read back equal. The refusal table pins down where
// each mistake is reported. The last test puts things on disk that cannot be read as rules, where
// a careless read would block, run on without end or recurse too deep.
const char* kGood = R"({
  "version": 1,
  "rules": [
    {"steam_appid": "805550", "preset": "ACC wet"},
    {"steam_appid": 244210, "preset": "AC dry", "car": 2},
    {"exe": "acs.exe", "preset": "AC dry"},
    {"cmdline": "--track monza", "preset": "Monza"}
  ]
})";

// An AppID may be written as text or as a number, and both end up as text: 244210 without quotes
// becomes "244210". A rule without "car" carries nullopt, which is different from car 0.
TEST(GameRules, ReadsEveryKindInFileOrder) {
    const RulesResult r = parseRules(kGood);
    ASSERT_TRUE(r.ok()) << r.error;
    const std::vector<GameRule> want{
        {MatchKind::SteamAppId, "805550", "ACC wet", std::nullopt},
        {MatchKind::SteamAppId, "244210", "AC dry", std::uint8_t{2}},
        {MatchKind::Exe, "acs.exe", "AC dry", std::nullopt},
        {MatchKind::Cmdline, "--track monza", "Monza", std::nullopt},
    };
    EXPECT_EQ(r.rules, want);
    // What saveRules writes reads back as the same rules.
    const RulesResult again = parseRules(rulesText(r.rules));
    // The comparison is against the expected rules, not the text, so the written form may differ
    // from the sample as long as the meaning survives.
    ASSERT_TRUE(again.ok()) << again.error;
    EXPECT_EQ(again.rules, want);
}

// A missing "rules" key and an empty list are both accepted and mean the same. A missing "version"
// is not, as the refusal table shows.
TEST(GameRules, AFileWithoutRulesIsNoRules) {
    for (const char* text : {R"({"version": 1})", R"({"version": 1, "rules": []})"}) {
        SCOPED_TRACE(text);
        const RulesResult r = parseRules(text);
        EXPECT_TRUE(r.ok()) << r.error;
        EXPECT_TRUE(r.rules.empty());
    }
}

// Both parts are checked separately: the position must open the message, while the reason may
// stand anywhere in it.
struct Refused {
    std::string text;
    const char* where;  // "games.json:LINE:COLUMN: "
    const char* why;    // a part of the message
};

TEST(GameRules, RefusesAMistakeWithItsLineAndColumn) {
    // The position is that of the offending part. A bad value is reported at its first character:
    // in {"version": 2 the 2 is the 13th. An unknown key is reported at the key, something missing
    // at the brace of the object that lacks it, and a bad byte inside a text at that byte, so
    // column 36 for the \xff and not 34 for the opening quote.
    const Refused cases[] = {
        {"", "games.json:1:1: ", "unexpected end of input"},
        {"{\n  \"version\": 1,\n  \"rules\": [\n    {\"exe\": \"a.exe\" \"preset\": \"x\"}\n  ]\n}",
         "games.json:4:28: ", "unexpected string literal"},
        {"{\"version\": 1, \"rules\": [{\"exe\": \"a.exe\", \"preset\": \"x\"},]}",
         "games.json:1:58: ", "unexpected ']'"},
        {"[1, 2]", "games.json:1:1: ", "one object"},
        {"{\"rules\": []}", "games.json:1:1: ", "\"version\" is missing"},
        {"{\"version\": 2, \"rules\": []}", "games.json:1:13: ", "unknown version 2"},
        {"{\"version\": 1,\n \"rulez\": []}", "games.json:2:2: ", "unknown key \"rulez\""},
        {"{\"version\": 1, \"rules\": {}}", "games.json:1:25: ", "\"rules\" is a list"},
        {"{\"version\": 1, \"rules\": [\n  {\"exe\": \"a.exe\", \"preset\": \"x\"},\n  "
         "\"b.exe\"\n]}",
         "games.json:3:3: ", "a rule is an object"},
        {"{\"version\": 1, \"rules\": [\n  {\"preset\": \"x\"}]}",
         "games.json:2:3: ", "exactly one of"},
        {"{\"version\": 1, \"rules\": [\n  {\"exe\": \"a.exe\", \"cmdline\": \"b\", \"preset\": "
         "\"x\"}]}",
         "games.json:2:3: ", "exactly one of"},
        {"{\"version\": 1, \"rules\": [\n  {\"exe\": \"a.exe\"}]}",
         "games.json:2:3: ", "names its \"preset\""},
        {"{\"version\": 1, \"rules\": [\n  {\"exe\": \"a.exe\", \"presett\": \"x\"}]}",
         "games.json:2:20: ", "unknown key \"presett\""},
        {"{\"version\": 1, \"rules\": [{\"steam_appid\": \"80x\", \"preset\": \"x\"}]}",
         "games.json:1:42: ", "a Steam AppID is a number"},
        {"{\"version\": 1, \"rules\": [{\"steam_appid\": -4, \"preset\": \"x\"}]}",
         "games.json:1:42: ", "is a text"},
        {"{\"version\": 1, \"rules\": [{\"exe\": \"\", \"preset\": \"x\"}]}",
         "games.json:1:34: ", "is empty"},
        {"{\"version\": 1, \"rules\": [{\"exe\": \"/usr/bin/game\", \"preset\": \"x\"}]}",
         "games.json:1:34: ", "without a folder"},
        {"{\"version\": 1, \"rules\": [{\"exe\": \"a.exe\", \"preset\": \"../x\"}]}",
         "games.json:1:53: ", "cannot be a preset's name"},
        {"{\"version\": 1, \"rules\": [{\"exe\": \"a.exe\", \"preset\": \"\"}]}",
         "games.json:1:53: ", "cannot be a preset's name"},
        {"{\"version\": 1, \"rules\": [{\"exe\": \"a.exe\", \"preset\": \"x\", \"car\": 255}]}",
         "games.json:1:65: ", "from 0 to 254"},
        {"{\"version\": 1, \"rules\": [{\"exe\": \"a.exe\", \"preset\": \"x\", \"car\": \"2\"}]}",
         "games.json:1:65: ", "from 0 to 254"},
        {"{\"version\": 1, \"rules\": [{\"exe\": \"a\xff.exe\", \"preset\": \"x\"}]}",
         "games.json:1:36: ", "UTF-8"},
        // Nesting the library would recurse into, once per level, is refused before it does.
        {std::string(100000, '['), "games.json:1:65: ", "nested deeper than 64 levels"},
        {"{\"version\": 1, \"rules\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
         "games.json:1:88: ", "nested deeper than 64 levels"},
        {"{\"version\": " + std::string(65, '[') + std::string(65, ']') + ", \"rules\": []}",
         "games.json:1:76: ", "nested deeper than 64 levels"},
        {"{\"version\": 1, \"rules\": [\n" +
             [] {
                 std::string deep;
                 for (int i = 0; i < 30000; ++i) deep += "{\"exe\": ";
                 // The closing braces match the opening ones, so the depth is what gets this text
                 // refused and not an early end of input.
                 return deep + "1" + std::string(30000, '}');
             }() +
             "]}",
         "games.json:2:497: ", "nested deeper than 64 levels"},
    };
    for (const Refused& c : cases) {
        // Some texts are over 200,000 characters long, so a failure shows the first 200 only.
        SCOPED_TRACE(c.text.substr(0, 200));
        const RulesResult r = parseRules(c.text);
        EXPECT_FALSE(r.ok());
        EXPECT_TRUE(r.rules.empty()) << "a refused file gives no rule at all";
        // Searching backwards from position 0 can match at the very start only, which makes this a
        // test for a prefix.
        EXPECT_EQ(r.error.rfind(c.where, 0), 0u) << r.error;
        EXPECT_NE(r.error.find(c.why), std::string::npos) << r.error;
    }
}

TEST(GameRules, AMissingFileIsNoRulesAndSavingCreatesIt) {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/vorn-rules-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The vorn-hub folder does not exist yet either, so saving has to create the folder as well as
    // the file.
    const fs::path file = fs::path(tmpl) / "vorn-hub" / "games.json";
    RulesResult r = loadRules(file);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.rules.empty());

    const std::vector<GameRule> rules{{MatchKind::Exe, "acs.exe", "Dry", std::uint8_t{1}}};
    std::string error;
    ASSERT_TRUE(saveRules(file, rules, error)) << error;
    r = loadRules(file);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.rules, rules);

    // What cannot be a games.json at all.
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_EQ(loadRules(file).error, file.string() + ": not a file");
    fs::remove(file);
    // Opening a FIFO for reading normally blocks until a writer comes, and none ever does here.
    // The kind of file has to be settled without such a wait.
    ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(loadRules(file).error, file.string() + ": not a file") << "and no hang";
    fs::remove(file);
    fs::create_symlink("/dev/zero", file);
    EXPECT_EQ(loadRules(file).error, file.string() + ": not a file") << "and no endless read";
    fs::remove(file);
    // Deep enough to overflow the stack of a recursive parser, and well within the size bound.
    std::ofstream(file) << std::string(100000, '[');
    EXPECT_EQ(loadRules(file).error, file.string() + ":1:65: nested deeper than 64 levels");
    fs::remove(file);
    // The text is valid JSON followed by blanks, so its size is the one reason to refuse it: 27
    // bytes and 1,048,576 blanks are just over 1024 KiB.
    std::ofstream(file) << "{\"version\": 1, \"rules\": []}" << std::string(1 << 20, ' ');
    EXPECT_NE(loadRules(file).error.find("more than 1024 KiB"), std::string::npos);

    // A refused file names itself.
    std::ofstream(file, std::ios::trunc) << "{\"version\": 1,\n  \"rules\": [}";
    r = loadRules(file);
    EXPECT_EQ(r.error.rfind(file.string() + ":2:13: ", 0), 0u) << r.error;
    fs::remove_all(tmpl);
}

}  // namespace
