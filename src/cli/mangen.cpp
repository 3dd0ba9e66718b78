// vorn-hub-mangen: writes the manual page (--man) or the bash completion (--completion)
// of vorn-hub from its own command table and help texts, at build time.

#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>

#include "cli/cli.h"
#include "core/device/control_map.h"

namespace {

// roff: a leading dot or quote would be a request, a backslash an escape.
std::string roff(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string escaped;
        for (char c : line) {
            if (c == '\\')
                escaped += "\\e";
            else if (c == '-')
                escaped += "\\-";
            else
                escaped += c;
        }
        if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\''))
            escaped = "\\&" + escaped;
        out += escaped + "\n";
    }
    return out;
}

void manPage() {
    std::string out;
    out += ".TH VORN-HUB 1 \"\" \"vorn-hub " + std::string(vornHubVersion()) +
           "\" \"User Commands\"\n";
    out += ".SH NAME\nvorn-hub \\- configure a Vorn-Hub from the command line\n";
    out += ".SH SYNOPSIS\n.nf\nvorn\\-hub \\-\\-version | \\-\\-help | COMMAND \\-\\-help\n";
    for (const CommandRow& row : commandTable()) {
        std::istringstream lines(row.synopsis);
        std::string line;
        while (std::getline(lines, line)) out += roff("vorn-hub " + line);
    }
    out +=
        ".fi\n.SH DESCRIPTION\nConfigures a Vorn\\-Hub from the command line: results go to "
        "standard output, messages to standard error; no colours.\n";
    out += ".SH COMMANDS\n";
    for (const CommandRow& row : commandTable()) {
        out += ".SS " + roff(row.name);
        out += ".nf\n" + roff(commandHelp(row)) + ".fi\n";
    }
    out += ".SH EXIT STATUS\n";
    for (const ExitStatusText& e : exitStatusTexts())
        out += ".TP\n" + std::to_string(e.status) + "\n" + roff(e.meaning);
    out +=
        ".SH ENVIRONMENT\n.TP\nVORN_HUB_SOCKET\nuse the simulated hub at this socket instead "
        "of USB\n.TP\nVORN_HUB_LOG\ninfo or debug: log lines on standard error\n";
    out +=
        ".SH EXAMPLES\nApply a preset from a game's Steam launch options:\n.nf\n"
        "vorn\\-hub apply \"Rally night\" && %command%\n.fi\n";
    out +=
        ".SH FILES\n"
        ".TP\n$XDG_DATA_HOME/vorn\\-hub\\-studio/ (~/.local/share/vorn\\-hub\\-studio/)\n"
        "presets (one folder per car), colour slots and the downloaded car catalogue, shared "
        "with the window; read before the shipped catalogue\n"
        ".TP\n/usr/share/vorn\\-hub\\-studio/files/\n"
        "the shipped car catalogue and, where installed, the firmware images\n"
        ".TP\n$XDG_CONFIG_HOME/vorn\\-hub/games.json (~/.config/vorn\\-hub/games.json)\n"
        "the per\\-game rules of \\fBwatch\\fR and \\fBgames\\fR\n"
        ".TP\n$XDG_STATE_HOME/vorn\\-hub/ (~/.local/state/vorn\\-hub/)\n"
        "what \\fBwatch\\fR puts back on the hub when a game ends, kept across a crash\n"
        ".TP\n$XDG_RUNTIME_DIR/\n"
        "the locks shared with the window while a program talks to the hub or updates its "
        "firmware\n"
        ".TP\n/usr/lib/udev/rules.d/70\\-vorn\\-hub.rules\n"
        "lets the user at the seat open the hub without root\n";
    out +=
        ".SH SEE ALSO\n.BR vorn\\-hub\\-studio (1),\n.BR vorn\\-hub\\-sim (1),\n"
        ".BR systemctl (1),\n.BR journalctl (1)\n";
    std::fputs(out.c_str(), stdout);
}

// The options a command takes: every --word in its synopsis, and --help.
std::string optionsOf(const CommandRow& row) {
    std::set<std::string> options{"--help"};
    const std::string s = row.synopsis;
    for (std::size_t at = s.find("--"); at != std::string::npos; at = s.find("--", at + 2)) {
        std::size_t end = at + 2;
        while (end < s.size() &&
               (std::isalnum(static_cast<unsigned char>(s[end])) || s[end] == '-'))
            ++end;
        options.insert(s.substr(at, end - at));
    }
    std::string out;
    for (const std::string& o : options) out += (out.empty() ? "" : " ") + o;
    return out;
}

void completion() {
    std::string commands, cases, controls;
    for (const CommandRow& row : commandTable()) {
        commands += std::string(commands.empty() ? "" : " ") + row.name;
        cases += "        " + std::string(row.name) + ") opts=\"" + optionsOf(row) + "\" ;;\n";
    }
    for (const control::NamedInput& in : control::kNamedInputs)
        controls += std::string(controls.empty() ? "" : " ") + in.name;
    std::printf(
        "# bash completion for vorn-hub (generated from its help)\n"
        "_vorn_hub() {\n"
        "    local cur prev cmd opts\n"
        "    cur=${COMP_WORDS[COMP_CWORD]}\n"
        "    prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
        "        COMPREPLY=($(compgen -W \"%s --help --version\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    cmd=${COMP_WORDS[1]}\n"
        "    case $prev in\n"
        "        --boot|--app|--as) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n"
        "    esac\n"
        "    if [ \"$cmd\" = set ]; then\n"
        "        case $COMP_CWORD in\n"
        "            2) COMPREPLY=($(compgen -W \"car brightness effect led function name\" -- "
        "\"$cur\")); return ;;\n"
        "            3) case $prev in\n"
        "                   brightness) COMPREPLY=($(compgen -W \"day night\" -- \"$cur\")) ;;\n"
        "                   function) COMPREPLY=($(compgen -W \"%s\" -- \"$cur\")) ;;\n"
        "                   led) COMPREPLY=($(compgen -W \"1 2 3 4 5 6 7 8\" -- \"$cur\")) ;;\n"
        "               esac; return ;;\n"
        "            4) [ \"${COMP_WORDS[2]}\" = led ] && COMPREPLY=($(compgen -W \"off on\" -- "
        "\"$cur\")); return ;;\n"
        "        esac\n"
        "    fi\n"
        "    case $cmd in\n"
        "%s"
        "        *) opts=--help ;;\n"
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n"
        "    else\n"
        "        case $cmd in\n"
        "            export|import|backup|restore) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
        "        esac\n"
        "    fi\n"
        "}\n"
        "complete -F _vorn_hub vorn-hub\n",
        commands.c_str(), controls.c_str(), cases.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--man") == 0) {
        manPage();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--completion") == 0) {
        completion();
        return 0;
    }
    std::fprintf(stderr, "usage: vorn-hub-mangen --man | --completion\n");
    return 2;
}
