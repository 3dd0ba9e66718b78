#pragma once
// vorn-hub: the hub from the command line. Each command is one row of the command table;
// a row's handler gets the arguments after the command word and returns the exit status.

#include <string>
#include <vector>

// Distinct exit statuses, documented in --help, the manual page and the README.
enum ExitStatus : int {
    kExitOk = 0,
    kExitInternal = 1,     // a fault of the program itself
    kExitUsage = 2,        // unknown command or option, bad value: nothing was sent
    kExitNoHub = 3,        // no hub found
    kExitDenied = 4,       // a hub is there but this user may not open it
    kExitBusy = 5,         // a firmware update (by this tool or the window) owns the hub
    kExitHubError = 6,     // the hub went away, did not answer in time, or an update failed
    kExitFile = 7,         // a file could not be read or written, or its content was refused
    kExitNeedsUpdate = 8,  // the hub's firmware is older than this tool speaks (run flash)
};

using CommandHandler = int (*)(const std::vector<std::string>& args);

struct CommandRow {
    const char* name;
    const char* synopsis;  // lines after "vorn-hub ", separated by '\n'
    const char* summary;   // one line for the command list
    const char* details;   // the body of "vorn-hub COMMAND --help"
    CommandHandler run;
};

const std::vector<CommandRow>& commandTable();

// The whole program: argv without the program name.
int runVornHub(const std::vector<std::string>& args);

// Help texts, shared by --help, the manual page and the completion.
std::string topLevelHelp();
std::string commandHelp(const CommandRow& row);
struct ExitStatusText {
    int status;
    const char* meaning;
};
const std::vector<ExitStatusText>& exitStatusTexts();
const char* vornHubVersion();
