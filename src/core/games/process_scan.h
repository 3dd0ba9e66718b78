#pragma once
// Lists the user's own processes that a rule of games.json stands for.
//
// The /proc root is a parameter, so tests run it over a fixture tree. A process is
// identified by its folder (pid and the inode the listing gives): its owner, cmdline,
// environ and stat are read once, when the process first shows up, so a scan of processes
// already seen costs the folder listing alone. (A process whose user changes later, by a
// set-user-id exec, keeps the owner it was first seen with.)

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/games/game_rules.h"

struct GameProcess {
    pid_t pid = 0;
    double started = 0;    // seconds since boot (stat's starttime)
    std::size_t rule = 0;  // the first rule of the list that matches it
    std::string name;      // the program's file name, as the log shows it
};

// What the rules look at in one process.
struct ProcessFacts {
    std::vector<std::string> args;  // the command line's words
    std::string steamAppId;         // SteamAppId from the environment, empty when unset
};

// The first rule that stands for the process, or rules.size() when none does. An "exe"
// rule matches the file name of any word of the command line that names a program: the
// first word, or a word ending in ".exe" (how a Proton or Wine game shows its Windows
// program); a "cmdline" rule matches a fragment of the words joined by single spaces.
std::size_t matchRule(const std::vector<GameRule>& rules, const ProcessFacts& facts);

class ProcessScanner {
  public:
    ProcessScanner(std::filesystem::path procRoot, uid_t owner);

    // A new rule list forgets what was matched before.
    void setRules(std::vector<GameRule> rules);
    const std::vector<GameRule>& rules() const { return rules_; }

    // The owner's processes that match a rule now.
    std::vector<GameProcess> scan();

    // Processes read in full by the last scan (benchmarks, tests).
    std::size_t lastReads() const { return lastReads_; }

  private:
    struct Known {
        std::uint64_t inode = 0;
        bool matches = false;
        int rereads = 0;  // scans left in which a process that matched nothing is read again
        GameProcess game;
    };
    Known readProcess(int procFd, const char* pidName, pid_t pid, std::uint64_t inode);

    std::filesystem::path root_;
    uid_t owner_;
    std::vector<GameRule> rules_;
    bool wantEnviron_ = false;
    double ticks_;
    std::unordered_map<pid_t, Known> known_;
    std::size_t lastReads_ = 0;
};
