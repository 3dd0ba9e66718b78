#pragma once
// `vorn-hub watch` and `vorn-hub games`: per-game presets. Each takes the words after its
// command word and handles --help itself.

#include <string>
#include <vector>

// Exit status of the two commands.
constexpr int kWatchExitOk = 0;
constexpr int kWatchExitUsage = 2;
constexpr int kWatchExitBusy = 5;  // another watcher runs already
constexpr int kWatchExitFile = 7;  // games.json refused, or cannot be written

// vorn-hub watch [--start-delay SECONDS] [--dry-run]
int runWatchCommand(const std::vector<std::string>& args);
// vorn-hub games add (--steam-appid ID | --exe NAME | --cmdline TEXT) --preset NAME [--car ID]
//                games remove N | games list [--json]
int runGamesCommand(const std::vector<std::string>& args);
// vorn-hub run PRESET [--car ID] -- COMMAND [ARG...]: the command's own exit status
int runRunCommand(const std::vector<std::string>& args);
