// Runs `watch` and `games` the way vorn-hub runs them, for the tests. VORN_TEST_PROGRAM_DIR
// stands in for the folder beside the program (catalogue and presets).

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/watch_command.h"
#include "core/base/paths.h"

int main(int argc, char** argv) {
    if (const char* dir = std::getenv("VORN_TEST_PROGRAM_DIR")) setProgramDir(dir);
    const std::vector<std::string> rest(argv + (argc > 1 ? 2 : 1), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "watch") return runWatchCommand(rest);
    if (command == "games") return runGamesCommand(rest);
    std::fprintf(stderr, "usage: %s watch|games ...\n", argv[0]);
    return 2;
}
