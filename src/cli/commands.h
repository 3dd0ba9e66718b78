#pragma once
// The handlers of the command table; each takes the arguments after its command word.

#include <string>
#include <vector>

namespace cli {

using Argv = std::vector<std::string>;

int runList(const Argv& args);
int runShow(const Argv& args);
int runSet(const Argv& args);
int runPresets(const Argv& args);
int runApply(const Argv& args);
int runSave(const Argv& args);
int runExport(const Argv& args);
int runImport(const Argv& args);
int runBackup(const Argv& args);
int runRestore(const Argv& args);
int runFlash(const Argv& args);
int runWatchEvents(const Argv& args);
int runCars(const Argv& args);
int runFunctions(const Argv& args);

// "vorn-hub COMMAND --help" on standard output, status 0.
int printCommandHelp(const char* command);
// A usage error: the message, then where to find the command's help.
int usageError(const char* command, const std::string& message);

}  // namespace cli
