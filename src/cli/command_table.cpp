// The command table, the help texts and the dispatcher.

#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/cli.h"
#include "cli/cli_io.h"
#include "cli/commands.h"
#include "cli/hub_session.h"
#include "cli/watch_command.h"
#include "core/device/cvorn.h"

namespace cli {
namespace {

// One row is enough to make a command known to the dispatcher and both help texts, which list the
// rows in this order. A synopsis leaves out "vorn-hub " because synopsisLines puts it before every
// form, and its last form has no newline. The details must end with a newline, since commandHelp
// adds none. Handlers pass their own name to printCommandHelp and usageError, so that name has to
// be spelled as in the row.
const std::vector<CommandRow> kCommands = {
    {"list", "list [--json]", "the hubs found, with node, firmware release and state",
     "Lists every hub interface found, one per line: its node, its firmware release and its\n"
     "state: ready, needs-update (older firmware: run 'vorn-hub flash'), not-accessible (this\n"
     "user may not open it: install the udev rule) or updating (a firmware update owns it).\n"
     "With no hub found it prints nothing (an empty list with --json) and exits 3.\n"
     "  --json   one JSON list of {path, release, state[, reason]}\n",
     runList},
    {"show", "show [--json]", "the hub's whole configuration",
     "Reads the whole configuration from the hub and prints it: car, configuration name, user\n"
     "and distributor names, day and night brightness, start-up effect, each LED (on/off, H, S,\n"
     "V and the RGB it shows) and every control input with its function code and name.\n"
     "  --json   one JSON document (schema 1): schema, release, car {id, name}, config_name,\n"
     "           user_name, distributor_name, brightness {day, night}, effect (1..5), leds (hub\n"
     "           order, {control, on, h, s, v, rgb}), controls ({name, kind, index, input,\n"
     "           code, function})\n",
     runShow},
    {"set",
     "set car ID|NAME\n"
     "set brightness day|night N\n"
     "set effect N\n"
     "set led N H S V | led N '#rrggbb' | led N off|on\n"
     "set function CONTROL CODE|NAME [--force]\n"
     "set name TEXT",
     "change one setting, as the window does",
     "Changes one setting and sends exactly the request the window sends for that edit.\n"
     "Every value is checked first; a bad one is refused with status 2 and nothing is sent.\n"
     "  car ID|NAME           the car by catalogue number or name\n"
     "  brightness day|night N  LED brightness 10..255\n"
     "  effect N              start-up effect 1..5\n"
     "  led N ...             LED 1..8 in hub order (button1..button6, toggle1, toggle2):\n"
     "                        hue 0..360, saturation and value 0..100, or '#rrggbb' (the\n"
     "                        nearest colour the hub shows), or off/on (the light switch)\n"
     "  function CONTROL CODE|NAME  the function of one control input; CONTROL is a name\n"
     "                        that 'show' prints (button1, toggle2-up, clutch-left, knob3,\n"
     "                        multi1-5, ...); CODE 0..99 from the car's function list, or the\n"
     "                        function's name. --force sends a code the list lacks.\n"
     "                        knob1..knob6: top left, bottom left, top right, bottom right,\n"
     "                        middle left, middle right; multiK-1..multiK-7: above, below,\n"
     "                        left, right, lower left, lower right, bottom\n"
     "  name TEXT             the configuration name, at most 50 bytes\n",
     runSet},
    {"cars", "cars [--json]", "the cars of the catalogue, with their ids",
     "Lists the cars of the catalogue in its order: the id that 'set car', --car and the\n"
     "hub take, the name and how many functions the car's list holds. No hub is needed.\n"
     "  --json   one JSON list of {id, name, functions}\n",
     runCars},
    {"functions", "functions [--car ID] [--json]", "a car's functions, with their codes",
     "Lists the functions of the hub's car, or of the car given with --car (then no hub is\n"
     "needed), in the order the window's drop-downs show them: the code that 'set function'\n"
     "takes, and the name it also takes.\n"
     "  --json   {car {id, name}, functions [{code, name}]}\n",
     runFunctions},
    {"presets",
     "presets [--car ID] [--json]\n"
     "presets delete NAME [--car ID]\n"
     "presets rename OLD NEW [--car ID]",
     "list, delete or rename the stored presets of the hub's car",
     "Lists the presets stored for the hub's car, or for the car given with --car (then no\n"
     "hub is needed). delete removes one; rename gives one a new name, checked as the\n"
     "window's New checks it, and never replaces another preset.\n"
     "  --json   {car {id, name}, presets [names]}\n",
     runPresets},
    {"apply", "apply NAME", "load a preset into the hub (the window's Load)",
     "Loads the preset into the hub exactly as the window's Load does: the whole editable\n"
     "configuration in one sequence of 43 requests, named after the preset.\n",
     runApply},
    {"save", "save [NAME]", "store the hub's configuration as a preset",
     "Without NAME: stores the hub's configuration under its own name (the window's Save).\n"
     "With NAME: names the configuration NAME on the hub and stores it under that name (the\n"
     "window's New).\n",
     runSave},
    {"export", "export NAME|--current FILE [--car ID]", "write a preset as a readable JSON file",
     "Writes the stored preset NAME (of the hub's car, or of --car ID), or with --current the\n"
     "hub's configuration, to FILE ('-' is standard output) as a versioned JSON preset: the\n"
     "car's id and name and every field by name.\n",
     runExport},
    {"import", "import FILE [--as NAME] [--apply] [--force]", "store a JSON preset file",
     "Reads a JSON preset ('-' is standard input), checks it field by field and stores it for\n"
     "the hub's car under its own name or NAME. Refused: an unknown version, a code outside\n"
     "0..99, a value outside the window's ranges, a name too long, a car other than the\n"
     "hub's, an unknown field, a stored preset of the same name; --force takes all of these\n"
     "but the name and the fields (and replaces the stored preset). --apply then loads it\n"
     "into the hub.\n",
     runImport},
    {"backup", "backup FILE", "save the hub's whole editable configuration to a file",
     "Writes the hub's whole editable configuration (car, effect and everything a preset\n"
     "holds) to FILE ('-' is standard output) as JSON.\n",
     runBackup},
    {"restore", "restore FILE [--force]", "put a backup back into the hub",
     "Sends a backup back to the hub: its car, its whole preset part (as the window's Load)\n"
     "and its start-up effect. Checked like import.\n",
     runRestore},
    {"flash", "flash [--boot FILE] [--app FILE] [--force] [--yes]", "update the hub's firmware",
     "Updates an older hub to firmware 0x0400 with the window's checks, bounds and failure\n"
     "texts, from vorn_boot_2.bin and vorn_4.bin in the data folders unless given (a missing\n"
     "image names every folder looked in). An image must be whole 52-byte packets, 52 to\n"
     "61360 bytes; any other is refused before anything is sent. Simulator sample images are\n"
     "refused on a real hub. A hub that is current (0x0400 or newer) is left alone unless\n"
     "--force. On a terminal it asks first; answering anything but y sends nothing (status\n"
     "0). Once the transfer has begun, SIGINT, SIGTERM, SIGHUP and SIGQUIT do not stop it:\n"
     "it says how long it still takes and ends with the update's own status. A progress bar\n"
     "per step on a terminal, plain progress lines otherwise.\n"
     "  --force  flash a hub that is current\n"
     "  --yes    do not ask, also on a terminal\n",
     runFlash},
    {"watch-events", "watch-events [--json]", "one line per connect, disconnect and read",
     "Watches for hubs until interrupted and prints one line per event: connect (release and\n"
     "state), read (the full read after a connect finished: car and configuration name) and\n"
     "disconnect.\n"
     "  --json   one JSON object per line: {event, ...}\n",
     runWatchEvents},
    {"watch", "watch [--start-delay SECONDS] [--dry-run] [--notify]",
     "apply a game's preset while it runs (per-game presets)",
     "Runs until interrupted. When a game named in games.json has run for the start delay\n"
     "(default 5 seconds), its preset is loaded into the hub; when the game ends, the hub's\n"
     "own configuration, kept on disk until then, is put back. With two games running, the\n"
     "newest wins. Waits quietly while no hub is plugged in and while a firmware update runs.\n"
     "  --start-delay SECONDS   how long a game must run before its preset is applied\n"
     "  --dry-run               print what would be done, send nothing\n"
     "  --notify                show a desktop notification for every switch and every\n"
     "                          switch that failed\n",
     runWatchCommand},
    {"run", "run PRESET [--car ID] -- COMMAND [ARG...]",
     "load a preset while a command runs, then put back what was there",
     "Loads the preset into the hub (the window's Load), runs COMMAND in the foreground, and\n"
     "when it exits puts the configuration from before back, byte for byte; kept on disk\n"
     "until then, so a killed run gets it back at the next run or watch. COMMAND runs even\n"
     "without a hub; the exit status is COMMAND's. For Steam's launch options:\n"
     "  vorn-hub run \"ACC wet\" -- %command%\n",
     runRunCommand},
    {"games",
     "games add (--steam-appid ID | --exe NAME | --cmdline TEXT) --preset NAME [--car ID]\n"
     "games remove N\n"
     "games list [--json]",
     "edit the per-game rules of games.json",
     "Edits $XDG_CONFIG_HOME/vorn-hub/games.json, the rules that watch follows: a Steam AppID\n"
     "(the game's SteamAppId), an executable name (Proton's Windows name too, such as\n"
     "acs.exe) or a command-line fragment, each naming a preset and optionally its car.\n"
     "A malformed file is refused with its line and column and never half-applied.\n",
     runGamesCommand},
};

// The texts behind the "exit status" part of the top-level help, printed in this order. A status
// added to ExitStatus appears there only when it also gets an entry here.
const std::vector<ExitStatusText> kExitTexts = {
    {kExitOk, "success"},
    {kExitInternal, "internal error"},
    {kExitUsage, "usage error: unknown command or option, or a bad value (nothing was sent)"},
    {kExitNoHub, "no hub found"},
    {kExitDenied, "a hub was found but this user may not open it (udev rule)"},
    {kExitBusy, "hub busy: a firmware update owns it (watch: another watcher runs)"},
    {kExitHubError, "hub error or timeout: it went away, did not answer, or an update failed"},
    {kExitFile,
     "file error: a file could not be read or written, its content was refused, or a lock "
     "cannot be taken"},
    {kExitNeedsUpdate, "the hub's firmware is older than this tool speaks: run 'vorn-hub flash'"},
};

// Compares the whole name, with case: "Show" and "sho" both find nothing and give null. The
// pointer leads into the constant table, so it stays valid while the program runs, and the caller
// must check it for null.
const CommandRow* findCommand(const std::string& name) {
    for (const CommandRow& row : kCommands)
        if (name == row.name) return &row;
    return nullptr;
}

// Turns each form of a synopsis into a full command line. The three forms of games become three
// lines, each starting with the indent and "vorn-hub ".
std::string synopsisLines(const CommandRow& row, const char* indent) {
    std::string out;
    const char* s = row.synopsis;
    // An empty synopsis gives no lines at all.
    while (*s != 0) {
        const char* end = std::strchr(s, '\n');
        // The last form has no newline after it, so its length runs to the terminator.
        const std::size_t n = end != nullptr ? std::size_t(end - s) : std::strlen(s);
        out += std::string(indent) + "vorn-hub " + std::string(s, n) + "\n";
        // Steps over the newline only where there was one; stepping over the terminator would read
        // past the string. For "a\nbc", s first moves by 2 to "bc", then by 2 onto the terminator,
        // which ends the loop.
        s += n + (end != nullptr ? 1 : 0);
    }
    return out;
}

}  // namespace

// Serves both "vorn-hub help NAME" and the --help option of the commands. The name may therefore
// come straight from the user, and an unknown one leaves standard output empty and returns the
// usage status.
int printCommandHelp(const char* command) {
    const CommandRow* row = findCommand(command);
    if (row == nullptr) {
        note("no command '%s'", command);
        note("see 'vorn-hub --help'");
        return kExitUsage;
    }
    // Help that was asked for counts as a result, so failing to write it is a file error.
    return printResult(commandHelp(*row)) ? kExitOk : kExitFile;
}

int usageError(const char* command, const std::string& message) {
    // The message goes in as an argument and not as the format, because it can quote what the user
    // typed: "unknown option --50%" contains a percent sign that must be printed as it is.
    note("%s", message.c_str());
    note("see 'vorn-hub %s --help'", command);
    return kExitUsage;
}

}  // namespace cli

// The tables sit in an unnamed namespace and are reached from other sources only through these
// accessors. They return references to the constant vectors, so nothing is copied and callers may
// keep pointers to the rows.
const std::vector<CommandRow>& commandTable() { return cli::kCommands; }
const std::vector<ExitStatusText>& exitStatusTexts() { return cli::kExitTexts; }

const char* vornHubVersion() { return VORN_HUB_VERSION; }

// The synopsis lines each end with a newline already, so the "\n" after them makes the blank line
// between the usage and the details.
std::string commandHelp(const CommandRow& row) {
    return "usage:\n" + cli::synopsisLines(row, "  ") + "\n" + row.details;
}

// Only builds the text; dispatch decides where it goes: standard output when help was asked for,
// standard error when the command is missing. The command and status lists are read from the
// tables, so they need no upkeep here.
std::string topLevelHelp() {
    std::string out =
        "usage: vorn-hub --version | --help | COMMAND --help\n"
        "       vorn-hub [--device NODE] COMMAND [options]\n\n"
        "Configures a Vorn-Hub from the command line. Results go to standard output, messages\n"
        "to standard error. With several hubs, --device NODE (a node that 'list' prints) picks\n"
        "one; without it, the first is used, as the window does.\n\ncommands:\n";
    for (const CommandRow& row : commandTable()) {
        char line[128];
        // The name fills 14 columns so the summaries line up. With the spaces, the newline and the
        // terminator, 109 characters are left for the summary; a longer one would be cut and lose
        // its newline, joining it to the next command's line.
        std::snprintf(line, sizeof line, "  %-14s %s\n", row.name, row.summary);
        out += line;
    }
    out += "\nexit status:\n";
    for (const ExitStatusText& e : exitStatusTexts()) {
        char line[160];
        // The same limit applies here: a one-digit status leaves 153 characters for the meaning
        // before the line is cut.
        std::snprintf(line, sizeof line, "  %d  %s\n", e.status, e.meaning);
        out += line;
    }
    out +=
        "\nenvironment:\n"
        "  VORN_HUB_SOCKET  use the simulated hub at this socket instead of USB\n"
        "  VORN_HUB_LOG     info or debug: log lines on standard error\n";
    return out;
}

namespace {

// Works in two steps: the first loop takes out --device and collects the remaining arguments, then
// the first of those chooses help, version or a table row. It leaves by returning a status and
// never by exiting, because runVornHub still has to finish the output.
int dispatch(const std::vector<std::string>& given) {
    try {
        std::vector<std::string> args;
        // --device NODE picks one of several hubs, for any command: taken out before the
        // command sees its arguments (but never from a command line after "--").
        for (std::size_t i = 0; i < given.size(); ++i) {
            if (given[i] == "--") {
                // The "--" is copied along with what follows, since the command needs it too: in
                // "run wet -- game --device x" the last two words belong to the game and reach it
                // untouched.
                args.insert(args.end(), given.begin() + long(i), given.end());
                break;
            }
            std::string node;
            if (given[i] == "--device") {
                // Reached when --device is the last argument, with nothing left to take as its
                // node.
                if (i + 1 >= given.size()) {
                    cli::note("--device needs a hub's node (see 'vorn-hub list')");
                    cli::note("see 'vorn-hub --help'");
                    return kExitUsage;
                }
                // Moving i past the node keeps it from being taken for the command: "--device N
                // list" leaves only "list" in args. The next argument is taken as it is, even if
                // it looks like an option.
                node = given[++i];
            } else if (given[i].rfind("--device=", 0) == 0) {
                // 9 is the length of "--device=", so the rest of the argument is the node.
                node = given[i].substr(9);
            } else {
                // Everything else passes through in its order, options included; each command
                // judges its own.
                args.push_back(given[i]);
                continue;
            }
            // Catches both "--device=" with nothing after it and an empty argument after --device.
            if (node.empty()) {
                cli::note("--device needs a hub's node (see 'vorn-hub list')");
                cli::note("see 'vorn-hub --help'");
                return kExitUsage;
            }
            // Has to happen before the handler runs, since the handler is given the remaining
            // arguments and not the node.
            setHubNode(node);
        }
        if (args.empty()) {
            // Nobody asked for help here, so the text goes to standard error and a script reading
            // standard output gets nothing. A line with only --device and its node ends here as
            // well.
            cli::printMessage(topLevelHelp());
            return kExitUsage;
        }
        const std::string& first = args[0];
        if (first == "--help" || first == "-h" || first == "help") {
            // Only the bare word "help" looks at the next argument: "help set" prints the help of
            // set, while "--help set" prints the top-level text. Words after the second are
            // ignored.
            if (first == "help" && args.size() > 1) return cli::printCommandHelp(args[1].c_str());
            return cli::printResult(topLevelHelp()) ? kExitOk : kExitFile;
        }
        if (first == "--version" || first == "-V")
            return cli::printResult(std::string("vorn-hub ") + vornHubVersion() + "\n") ? kExitOk
                                                                                        : kExitFile;
        const CommandRow* row = cli::findCommand(first);
        // Options before the command also end here, because the first remaining argument is always
        // taken as the command: "--json cars" reports '--json' as unknown.
        if (row == nullptr) {
            cli::note("unknown command '%s'", first.c_str());
            cli::note("see 'vorn-hub --help'");
            return kExitUsage;
        }
        // The command's hold on the hub (openHub) ends with the command.
        struct HubRelease {
            // A destructor does this so that it happens on a normal return and also when the
            // handler throws. It is declared after the checks above, so help, version and unknown
            // commands never call closeHub. An exception must not leave closeHub, as one escaping
            // a destructor ends the program.
            ~HubRelease() { cli::closeHub(); }
        } const release{};
        // The handler gets its own vector without the command word: "cars --json" passes one
        // argument, and plain "cars" passes an empty list.
        return row->run({args.begin() + 1, args.end()});
    } catch (const std::exception& e) {
        // By now release has been destroyed, so the hub is closed before the message is printed.
        return cli::fail(kExitInternal, "internal error: %s", e.what());
    }
}

}  // namespace

// Every way out of dispatch passes through finishOutput, so a lost result turns status 0 into 7
// whichever command ran. The hub is released first and standard output closed after it; nothing
// may be written there once this returns.
int runVornHub(const std::vector<std::string>& args) { return cli::finishOutput(dispatch(args)); }
