// Detection over a fixture /proc tree: which processes stand for a game, and which game
// the hub should follow (start delay, newest wins, back to the other, back to none).

#include "core/games/process_scan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "core/games/game_watcher.h"
#include "core/games/proc_fixture.h"

namespace fs = std::filesystem;

namespace {

const std::vector<GameRule> kRules{
    {MatchKind::SteamAppId, "805550", "ACC", std::nullopt},
    {MatchKind::Exe, "acs.exe", "AC", std::nullopt},
    {MatchKind::Exe, "rbr", "RBR", std::nullopt},
    {MatchKind::Cmdline, "--track monza", "Monza", std::nullopt},
};
constexpr std::size_t kNone = 4;

TEST(GameMatch, EachKindOfRule) {
    struct Case {
        const char* what;
        ProcessFacts facts;
        std::size_t rule;
    };
    const Case cases[] = {
        {"AppID from the environment", {{"/opt/steam/reaper", "SteamLaunch"}, "805550"}, 0},
        {"another AppID", {{"/opt/steam/reaper"}, "805551"}, kNone},
        {"Proton's Windows name", {{"/usr/bin/wine64-preloader", "Z:\\games\\AC\\acs.exe"}, ""}, 1},
        {"Windows names ignore case", {{"C:\\Program Files\\AC\\ACS.EXE"}, ""}, 1},
        {"the program's own path", {{"/home/u/rbr/rbr", "-w"}, ""}, 2},
        {"Linux names keep case", {{"/home/u/rbr/RBR"}, ""}, kNone},
        {"a later word that is no .exe is an argument", {{"/bin/ls", "rbr"}, ""}, kNone},
        {"a name inside a longer one", {{"/games/acs.exe.bak"}, ""}, kNone},
        {"command-line fragment across words", {{"/games/ac2", "--track", "monza"}, ""}, 3},
        {"fragment not there", {{"/games/ac2", "--track", "spa"}, ""}, kNone},
        {"first rule wins", {{"Z:\\acs.exe", "--track", "monza"}, "805550"}, 0},
        {"no words", {{}, ""}, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(matchRule(kRules, c.facts), c.rule);
    }
}

class ScanTest : public ::testing::Test {
  protected:
    std::vector<GameProcess> scan() {
        std::vector<GameProcess> games = scanner.scan();
        std::sort(games.begin(), games.end(),
                  [](const GameProcess& a, const GameProcess& b) { return a.pid < b.pid; });
        return games;
    }
    ProcFixture proc;
    ProcessScanner scanner{proc.root(), getuid()};
};

TEST_F(ScanTest, FindsTheUsersGamesOnly) {
    const long hz = sysconf(_SC_CLK_TCK);
    proc.add(10, {"/usr/bin/bash"});
    proc.add(11, {"steam", "-silent"}, {"HOME=/home/u", "SteamAppId=805550", "X=1"}, 30 * hz);
    proc.add(12, {"wine", "Z:\\g\\acs.exe"}, {}, 40 * hz);
    proc.add(13, {"/games/ac2", "--track", "monza"}, {"SteamAppIdx=805550"}, 50 * hz);
    proc.add(14, {});                                  // a kernel thread
    proc.add(15, {"Z:\\acs.exe"}, {}, 60 * hz, 4242);  // another user's game
    proc.add(16, {"/bin/sleep", "1"}, {"SteamAppId=1"});
    proc.addOther("self");
    proc.addOther("sys");
    scanner.setRules(kRules);

    const std::vector<GameProcess> games = scan();
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].pid, 11);
    EXPECT_EQ(games[0].rule, 0u);
    EXPECT_EQ(games[0].name, "steam");
    EXPECT_DOUBLE_EQ(games[0].started, 30.0);
    EXPECT_EQ(games[1].pid, 12);
    EXPECT_EQ(games[1].rule, 1u);
    EXPECT_EQ(games[1].name, "acs.exe");
    EXPECT_EQ(games[2].pid, 13);
    EXPECT_EQ(games[2].rule, 3u);
}

TEST_F(ScanTest, ReadsAProcessOnceAndAgainWhenItIsAnotherOne) {
    proc.add(20, {"/usr/bin/bash"});
    proc.add(21, {"Z:\\acs.exe"});
    scanner.setRules(kRules);
    EXPECT_EQ(scan().size(), 1u);
    EXPECT_EQ(scanner.lastReads(), 2u);
    EXPECT_EQ(scan().size(), 1u);
    EXPECT_EQ(scanner.lastReads(), 0u) << "processes seen before cost no file read";

    // The pid comes back as another process: a new folder is another process.
    proc.end(21);
    EXPECT_TRUE(scan().empty());
    proc.add(21, {"/usr/bin/rbr"});
    const std::vector<GameProcess> games = scan();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].rule, 2u);
}

TEST_F(ScanTest, ALauncherThatExecsTheGameIsSeen) {
    proc.add(30, {"/usr/bin/bash"});
    scanner.setRules(kRules);
    EXPECT_TRUE(scan().empty());
    proc.add(31, {"/bin/sh", "start-game.sh"});
    EXPECT_TRUE(scan().empty());
    proc.exec(31, {"/games/rbr"});
    const std::vector<GameProcess> games = scan();
    ASSERT_EQ(games.size(), 1u);
    EXPECT_EQ(games[0].pid, 31);
    // Once settled, a process is not read again.
    for (int n = 0; n < 6; ++n) scan();
    EXPECT_EQ(scanner.lastReads(), 0u);
}

TEST_F(ScanTest, DamagedProcessFilesGiveADefinedResult) {
    proc.add(40, {"Z:\\acs.exe"});
    proc.put(40, "stat", "40 (acs.exe");  // cut short: start unknown
    proc.add(41, {});
    proc.put(41, "cmdline", "/games/rbr");  // no closing NUL
    proc.add(42, {"/bin/steam"});
    proc.put(42, "environ",
             std::string(200000, 'x') + '\0' + "SteamAppId=805550");  // past the read limit
    proc.add(43, {"/bin/steam"});
    proc.put(43, "environ", "XSteamAppId=805550\0SteamAppId=\0");
    proc.add(44, {"/bin/steam"}, {"A=1", "SteamAppId=805550"});
    fs::remove(proc.root() / "44" / "stat");
    scanner.setRules(kRules);
    const std::vector<GameProcess> games = scan();
    ASSERT_EQ(games.size(), 3u);
    EXPECT_EQ(games[0].pid, 40);
    EXPECT_EQ(games[0].started, 0.0);
    EXPECT_EQ(games[1].pid, 41);
    EXPECT_EQ(games[1].rule, 2u);
    EXPECT_EQ(games[2].pid, 44);
    EXPECT_EQ(games[2].started, 0.0);
}

TEST_F(ScanTest, AMissingRootFindsNothing) {
    ProcessScanner none{proc.root() / "absent", getuid()};
    none.setRules(kRules);
    EXPECT_TRUE(none.scan().empty());
}

GameProcess game(pid_t pid, double started, std::size_t rule = 1) {
    return GameProcess{pid, started, rule, "g"};
}

TEST(GameWatcherDecision, StartDelayNewestWinsAndBack) {
    GameWatcher w(5.0);
    // A game started at 100 counts from 105; until then the original stays.
    GameWatcher::Decision d = w.decide({game(1, 100)}, 101);
    EXPECT_FALSE(d.game);
    EXPECT_DOUBLE_EQ(d.nextDue, 105);
    d = w.decide({game(1, 100)}, 105);
    ASSERT_TRUE(d.game);
    EXPECT_EQ(d.game->pid, 1);

    // A second game counts after its own delay, then wins as the newer one.
    d = w.decide({game(1, 100), game(2, 200, 3)}, 203);
    ASSERT_TRUE(d.game);
    EXPECT_EQ(d.game->pid, 1);
    EXPECT_DOUBLE_EQ(d.nextDue, 205);
    d = w.decide({game(2, 200, 3), game(1, 100)}, 205);
    ASSERT_TRUE(d.game);
    EXPECT_EQ(d.game->pid, 2);

    // Ending the newer one goes back to the other; ending both, to the original.
    d = w.decide({game(1, 100)}, 300);
    ASSERT_TRUE(d.game);
    EXPECT_EQ(d.game->pid, 1);
    d = w.decide({}, 301);
    EXPECT_FALSE(d.game);
    EXPECT_EQ(d.nextDue, std::numeric_limits<double>::infinity());
}

TEST(GameWatcherDecision, ALauncherThatEndsAtOnceSwitchesNothing) {
    GameWatcher w(5.0);
    EXPECT_FALSE(w.decide({game(1, 100)}, 100.5).game);
    EXPECT_FALSE(w.decide({}, 101.5).game);
    // A game that ran long before the watcher started counts at once.
    EXPECT_TRUE(w.decide({game(2, 10)}, 102).game);
}

TEST(GameWatcherDecision, UnknownStartCountsFromFirstSightAndPassedOverGamesWait) {
    GameWatcher w(2.0);
    EXPECT_FALSE(w.decide({game(1, 0)}, 50).game);
    EXPECT_FALSE(w.decide({game(1, 0)}, 51).game);
    EXPECT_TRUE(w.decide({game(1, 0)}, 52).game);
    // A start after now (a clock that disagrees) counts from first sight as well.
    EXPECT_FALSE(w.decide({game(3, 900)}, 53).game);
    EXPECT_TRUE(w.decide({game(3, 900)}, 55).game);

    w.passOver(3);
    GameWatcher::Decision d = w.decide({game(3, 900), game(4, 20)}, 56);
    ASSERT_TRUE(d.game);
    EXPECT_EQ(d.game->pid, 4);
    // Once the passed-over process ended, its pid is a new process again.
    w.decide({game(4, 20)}, 57);
    d = w.decide({game(3, 56), game(4, 20)}, 59);
    ASSERT_TRUE(d.game);
    EXPECT_EQ(d.game->pid, 3);
}

}  // namespace
