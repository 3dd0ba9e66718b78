/*
 * Picks the advice for a hub that is there but may not be opened, by looking for the udev rule
 * file on disk. The one-argument form supplies the folders and the source path, and the other form
 * tests them. Both outcomes carry the same commands twice: as a list, and quoted inside the
 * sentence.
 */
#include "core/device/access_help.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kRuleName = "70-vorn-hub.rules";

// The error_code overload makes a missing or unreadable path count as no file instead of throwing.
bool isFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// For {"a", "b"} the text grows from 'a' to 'a'; 'b'.
std::string quoted(const std::vector<std::string>& commands) {
    std::string text;
    for (const std::string& c : commands) text += (text.empty() ? "'" : "; '") + c + "'";
    return text;
}

}  // namespace

AccessHelp accessHelp(const std::string& node) {
    return accessHelp(
        node,
        {VORN_UDEV_RULES_DIR, "/usr/lib/udev/rules.d", "/lib/udev/rules.d", "/etc/udev/rules.d"},
        fs::path(VORN_SOURCE_DIR) / "packaging" / kRuleName);
}

AccessHelp accessHelp(const std::string& node, const std::vector<fs::path>& rules_dirs,
                      const fs::path& rule_source) {
    for (const fs::path& dir : rules_dirs) {
        if (!isFile(dir / kRuleName)) continue;
        // The rule is in place: the node was made before it, or the seat was not granted.
        std::vector<std::string> commands{"getfacl " +
                                          (node.empty() ? std::string("/dev/hidraw*") : node)};
        return {"Plug it in again. To check, run:", commands,
                "plug it in again; to check its access, run " + quoted(commands)};
    }
    // Without the source tree's copy the command names the bare file, relative to the user's
    // current folder.
    const std::string source = isFile(rule_source) ? rule_source.string() : kRuleName;
    std::vector<std::string> commands{"sudo install -m 644 " + source + " /usr/lib/udev/rules.d/",
                                      "sudo udevadm control --reload && sudo udevadm trigger"};
    return {"You may not open it. Run:", commands,
            "install the udev rule, then plug it in again: " + quoted(commands)};
}
