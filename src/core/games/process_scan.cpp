/*
 * Finds the owner's processes that match a rule, reading each process's files as seldom as
 * possible. scan walks the process folders and reuses what known_ holds for a pid with the same
 * inode; otherwise readProcess gathers the facts and matchRule picks the first fitting rule. The
 * results carry indexes into rules_, so they hold only until setRules replaces the list. Processes
 * that matched nothing are remembered too, with a count of the rereads they have left.
 */
#include "core/games/process_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/base/log.h"

namespace {

// Scans after its appearance during which a process that matched nothing is read again:
// a launcher may exec the game in the same process right after it started.
constexpr int kRereadScans = 5;
// Enough for any game's command line; the rest is not looked at.
constexpr std::size_t kMaxRead = 128 * 1024;

// False means only that the file could not be opened; a read that fails later leaves what was
// gathered so far in out.
bool readAll(int dirFd, const std::string& name, std::string& out) {
    out.clear();
    const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[8192];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Sixteen full buffers reach the limit: 16 * 8192 = 131072.
        out.append(buffer, static_cast<std::size_t>(n));
        // /proc's cmdline, environ and stat fill a read as far as they go: short is the end.
        if (static_cast<std::size_t>(n) < sizeof buffer || out.size() >= kMaxRead) break;
    }
    close(fd);
    return true;
}

// The closing NUL adds no word, but an empty argument in between is kept: "a", NUL, NUL, "b", NUL
// gives "a", "" and "b".
std::vector<std::string> splitNul(const std::string& block) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < block.size()) {
        std::size_t end = block.find('\0', start);
        if (end == std::string::npos) end = block.size();
        words.push_back(block.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Both kinds of slash count, since Wine command lines carry Windows paths: "C:\Games\x.exe" gives
// "x.exe".
std::string fileNameOf(const std::string& word) {
    const std::size_t slash = word.find_last_of("/\\");
    return slash == std::string::npos ? word : word.substr(slash + 1);
}

bool endsWithExe(const std::string& s) {
    if (s.size() < 4) return false;
    const char* tail = s.c_str() + s.size() - 4;
    return strcasecmp(tail, ".exe") == 0;
}

// Windows file names ignore case; Linux ones do not.
bool sameProgram(const std::string& name, const std::string& wanted) {
    // The rule's value decides how to compare, not the process's name.
    if (endsWithExe(wanted)) return strcasecmp(name.c_str(), wanted.c_str()) == 0;
    return name == wanted;
}

bool allDigits(const char* s) {
    if (*s == '\0') return false;
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// stat's field 22, in clock ticks since boot; the name in parentheses may hold anything.
bool startTicks(const std::string& stat, unsigned long long& ticks) {
    // Searching from the end skips any parenthesis inside the name: in "7 (a) b) S 1" the fields
    // go on after the second one.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    const char* p = stat.c_str() + close + 1;
    // Steps over fields 3 to 21 and stops at the space before field 22, which strtoull skips
    // itself. A line that ends sooner is refused.
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ') ++p;
        while (*p != ' ' && *p != '\0') ++p;
        if (*p == '\0') return false;
    }
    char* end = nullptr;
    ticks = std::strtoull(p, &end, 10);
    return end != p;
}

}  // namespace

// The order of the rules is their priority: the first that fits wins, whatever its kind.
std::size_t matchRule(const std::vector<GameRule>& rules, const ProcessFacts& facts) {
    std::string joined;
    for (std::size_t rule = 0; rule < rules.size(); ++rule) {
        const GameRule& r = rules[rule];
        switch (r.kind) {
            case MatchKind::SteamAppId:
                if (!facts.steamAppId.empty() && facts.steamAppId == r.value) return rule;
                break;
            case MatchKind::Exe:
                for (std::size_t w = 0; w < facts.args.size(); ++w) {
                    // For "wine64 C:\x\Game.exe save.txt" the first and second words are compared
                    // and the third is skipped, so a plain argument cannot pass for a program.
                    if (w > 0 && !endsWithExe(facts.args[w])) continue;
                    if (sameProgram(fileNameOf(facts.args[w]), r.value)) return rule;
                }
                break;
            case MatchKind::Cmdline:
                // Joined only when a cmdline rule is reached, then reused for the later ones.
                if (joined.empty()) {
                    for (const std::string& word : facts.args) {
                        if (!joined.empty()) joined += ' ';
                        joined += word;
                    }
                }
                if (joined.find(r.value) != std::string::npos) return rule;
                break;
        }
    }
    return rules.size();
}

ProcessScanner::ProcessScanner(std::filesystem::path procRoot, uid_t owner)
    : root_(std::move(procRoot)), owner_(owner) {
    const long hz = sysconf(_SC_CLK_TCK);
    ticks_ = hz > 0 ? static_cast<double>(hz) : 100.0;
}

void ProcessScanner::setRules(std::vector<GameRule> rules) {
    rules_ = std::move(rules);
    // The environment is read only when some rule asks for the id, which spares a file per process
    // otherwise.
    wantEnviron_ = false;
    for (const GameRule& r : rules_)
        if (r.kind == MatchKind::SteamAppId) wantEnviron_ = true;
    // The entries hold indexes into the old list. Emptying them also makes the next scan count as
    // a first one, where processes that match nothing are read once.
    known_.clear();
}

// Each early return still carries the inode, so scan can remember the process as one that matched
// nothing.
ProcessScanner::Known ProcessScanner::readProcess(int procFd, const char* pidName, pid_t pid,
                                                  std::uint64_t inode) {
    Known known;
    known.inode = inode;
    ++lastReads_;
    const std::string dir = std::string(pidName) + "/";
    std::string block;
    ProcessFacts facts;
    if (!readAll(procFd, dir + "cmdline", block)) return known;
    facts.args = splitNul(block);
    if (facts.args.empty()) return known;  // kernel threads and zombies
    if (wantEnviron_ && readAll(procFd, dir + "environ", block)) {
        static const std::string kKey("SteamAppId=");
        for (std::size_t at = block.find(kKey); at != std::string::npos;
             at = block.find(kKey, at + 1)) {
            // The key must begin a variable: in "MySteamAppId=5" a letter stands before it, so the
            // search goes on.
            if (at != 0 && block[at - 1] != '\0') continue;
            const std::size_t end = block.find('\0', at);
            // For "SteamAppId=123" at position 0 the NUL is at 14, and 14 - 0 - 11 leaves the
            // three digits.
            facts.steamAppId =
                block.substr(at + kKey.size(),
                             end == std::string::npos ? std::string::npos : end - at - kKey.size());
            break;
        }
    }
    const std::size_t rule = matchRule(rules_, facts);
    if (rule == rules_.size()) return known;

    known.matches = true;
    known.game.pid = pid;
    known.game.rule = rule;
    known.game.name = fileNameOf(facts.args[0]);
    // The first word may be only the loader, so an exe rule shows the word it matched; if several
    // match, the last one gives the name.
    if (rules_[rule].kind == MatchKind::Exe) {
        for (const std::string& word : facts.args)
            if (sameProgram(fileNameOf(word), rules_[rule].value))
                known.game.name = fileNameOf(word);
    }
    unsigned long long ticks = 0;
    // If this fails, started stays 0 and GameWatcher counts the delay from when it first saw the
    // process. 12345 ticks at 100 per second give 123.45.
    if (readAll(procFd, dir + "stat", block) && startTicks(block, ticks))
        known.game.started = static_cast<double>(ticks) / ticks_;
    return known;
}

std::vector<GameProcess> ProcessScanner::scan() {
    lastReads_ = 0;
    std::vector<GameProcess> games;
    const int fd = open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        vlog::info("process list %s: %s", root_.c_str(), vlog::errnoText(errno).c_str());
        return games;
    }
    // closedir closes the descriptor it was given, so the listing gets a duplicate and fd stays
    // usable for fstatat and readProcess.
    DIR* dir = fdopendir(dup(fd));
    if (dir == nullptr) {
        close(fd);
        return games;
    }
    const bool firstScan = known_.empty();
    std::unordered_map<pid_t, Known> seen;
    seen.reserve(known_.size() + 16);
    while (const dirent* entry = readdir(dir)) {
        if (!allDigits(entry->d_name)) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(entry->d_name));
        const std::uint64_t inode = entry->d_ino;
        auto old = known_.find(pid);
        // A pid used again by a new process comes with another inode, so the old result is not
        // taken for it.
        const bool same = old != known_.end() && old->second.inode == inode;
        Known k;
        if (same && (old->second.matches || old->second.rereads == 0)) {
            k = old->second;
        } else {
            struct stat st {};
            // The process may have ended since it was listed; it is then skipped and not
            // remembered.
            if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
                continue;
            if (st.st_uid != owner_) {
                k.inode = inode;  // another user's: never read
            } else {
                // A newcomer that matches nothing starts at 5 and counts down by one per scan, so
                // it is read six times in all before the result is reused. Those already there at
                // the first scan start at 0.
                const int left = same ? old->second.rereads - 1 : (firstScan ? 0 : kRereadScans);
                k = readProcess(fd, entry->d_name, pid, inode);
                if (!k.matches) k.rereads = left;
            }
        }
        // The game is copied out before k is moved into the map.
        if (k.matches) games.push_back(k.game);
        seen.emplace(pid, std::move(k));
    }
    closedir(dir);
    close(fd);
    // Only processes met in this scan are carried over, so ended ones are forgotten.
    known_.swap(seen);
    return games;
}
