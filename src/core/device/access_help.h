#pragma once
// What to tell a user whose hub is there but may not be opened: it depends on whether the
// udev rule that grants the access is installed (a package did it) or not (a build tree).

#include <filesystem>
#include <string>
#include <vector>

struct AccessHelp {
    std::string action;                 // a short line for the window: what to do
    std::vector<std::string> commands;  // to run in a shell, in order
    std::string sentence;               // the same for an error line, after "...: "
};

// node: the hub's node that could not be opened (/dev/hidraw3). Without rules_dirs: the
// build's udev folder and the usual ones; rule_source: the rule in the source tree.
AccessHelp accessHelp(const std::string& node);
AccessHelp accessHelp(const std::string& node, const std::vector<std::filesystem::path>& rules_dirs,
                      const std::filesystem::path& rule_source);
