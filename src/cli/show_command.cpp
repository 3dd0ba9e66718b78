// list and show.

#include <cstdio>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/config_json.h"
#include "cli/hub_session.h"
#include "core/device/cvorn.h"
#include "core/device/flash.h"

namespace cli {

// Lists hubs without opening one itself. checkUpdateLockOrFail() comes before the search, so when
// it fails no hub is looked for.
int runList(const Argv& argv) {
    const Args args(argv, {"--json"}, {});
    if (args.help()) return printCommandHelp("list");
    if (!args.ok()) return usageError("list", args.error());
    if (!args.positional().empty()) return usageError("list", "list takes no arguments");

    if (int rc = checkUpdateLockOrFail(false); rc != kExitOk) return rc;
    const std::vector<HubEntry> hubs = listHubs();
    std::string out;
    if (args.has("--json")) {
        Json list = Json::array();
        for (const HubEntry& h : hubs) {
            // 0x and four hex digits take seven bytes with the closing zero, so eight are enough
            // for a 16-bit release.
            char release[8];
            std::snprintf(release, sizeof release, "0x%04x", h.release);
            Json e{{"path", h.path}, {"release", release}, {"state", h.state}};
            if (!h.reason.empty()) e["reason"] = h.reason;
            list.push_back(e);
        }
        out = dumpJson(list) + "\n";
    } else {
        for (const HubEntry& h : hubs) {
            char line[64];
            std::snprintf(line, sizeof line, "  0x%04x  %s", h.release, h.state.c_str());
            out += h.path + line + (h.reason.empty() ? "" : " (" + h.reason + ")") + "\n";
        }
    }
    // The result is printed even when no hub was found, so a script using --json still gets an
    // empty array, along with the exit status kExitNoHub.
    if (!printResult(out)) return kExitFile;
    if (hubs.empty()) return fail(kExitNoHub, "no hub found");
    return kExitOk;
}

int runShow(const Argv& argv) {
    const Args args(argv, {"--json"}, {});
    if (args.help()) return printCommandHelp("show");
    if (!args.ok()) return usageError("show", args.error());
    if (!args.positional().empty()) return usageError("show", "show takes no arguments");
    if (int rc = openHub(); rc != kExitOk) return rc;
    if (int rc = readAll(); rc != kExitOk) return rc;
    // Both output forms come from one model built after readAll(), so they show the same reading
    // of the hub.
    const ShowModel model = showModel(flash, vorn.revision);
    const std::string out = args.has("--json") ? showJson(model) : showText(model);
    return printResult(out) ? kExitOk : kExitFile;
}

}  // namespace cli
