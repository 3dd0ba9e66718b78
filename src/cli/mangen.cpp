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
    // Works line by line, because the rule for a leading character applies to each line of a text.
    // For example ".B a-b" becomes "\&.B a\-b". An empty text gives an empty result.
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::string escaped;
        for (char c : line) {
            // The input is read character by character and the result goes to another string, so
            // the backslashes added here are not escaped again. An escaped hyphen prints as a
            // plain minus, which keeps options such as --boot fit for copying from the page.
            if (c == '\\')
                escaped += "\\e";
            else if (c == '-')
                escaped += "\\-";
            else
                escaped += c;
        }
        // The \& is an empty, zero-width character: it moves the dot or quote away from the line's
        // start without showing. Testing the escaped text is enough, since the loop leaves both
        // characters as they are.
        if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\''))
            escaped = "\\&" + escaped;
        // Each line gets its newline, even a last one that came without. The callers rely on this:
        // what they append next begins on a new line, where a request has to stand.
        out += escaped + "\n";
    }
    return out;
}

// Collects the page in one string and writes it at the end. Texts from the tables go through
// roff(); the literals hold requests of their own, so they bypass it and carry their escapes
// already written in.
void manPage() {
    std::string out;
    // The arguments of .TH are the title, the section, the date, the footer and the manual's name.
    // The date is left empty, so the page does not change from one build day to the next.
    out += ".TH VORN-HUB 1 \"\" \"vorn-hub " + std::string(vornHubVersion()) +
           "\" \"User Commands\"\n";
    out += ".SH NAME\nvorn-hub \\- configure a Vorn-Hub from the command line\n";
    // The .nf turns filling off, so every synopsis keeps its own line; the .fi that begins the
    // DESCRIPTION literal turns it on again. Both must stay paired, or the running text below
    // would not be wrapped.
    out += ".SH SYNOPSIS\n.nf\nvorn\\-hub \\-\\-version | \\-\\-help | COMMAND \\-\\-help\n";
    // A synopsis may have several lines, and each is given the program's name. "presets\npresets
    // delete NAME" would give "vorn-hub presets" and "vorn-hub presets delete NAME", with the
    // hyphens escaped.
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
        // The newline from roff() ends the heading line, so none is added here. The help is set
        // between .nf and .fi because its own line breaks and indents would be lost in filled
        // text.
        out += ".SS " + roff(row.name);
        out += ".nf\n" + roff(commandHelp(row)) + ".fi\n";
    }
    out += ".SH EXIT STATUS\n";
    // .TP takes the next line as the tag and what follows as its indented text, so the status and
    // its meaning must be on separate lines.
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
    // Written with fputs because the text contains percent signs, as in %command%, which printf
    // would read as conversions.
    std::fputs(out.c_str(), stdout);
}

// The options a command takes: every --word in its synopsis, and --help.
std::string optionsOf(const CommandRow& row) {
    // A set drops options that a synopsis names twice and sorts the rest, so the generated scripts
    // do not depend on the order in the synopsis.
    std::set<std::string> options{"--help"};
    const std::string s = row.synopsis;
    // From "flash [--boot FILE] [--force]" this takes "--boot" and "--force", each ending at the
    // first character that is neither alphanumeric nor a hyphen; with --help the result is "--boot
    // --force --help". The search goes on two characters later, inside the same word, where a
    // single hyphen as in --steam-appid does not match.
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

// Bash completion, on bash-completion's own helpers: names with spaces come back quoted,
// files and folders through _filedir, the wrapped command of run through _command_offset.
constexpr const char* kBashCompletion =
    R"BASH(# bash completion for vorn-hub (generated from its help)
# Offers each line of a command's output that begins with the word being completed.
_vorn_hub_lines() {
    local line word
    word=$(dequote "$cur" 2>/dev/null) || word=$cur
    COMPREPLY=()
    while IFS= read -r line; do
        [[ -n $line && $line == "$word"* ]] && COMPREPLY+=("$(printf '%q' "$line")")
    done < <("$@" 2>/dev/null)
}
_vorn_hub_car_option() {  # --car ID as given on the line, for the preset and function lists
    local i
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
            --car) printf '%s\n' --car "$(dequote "${words[i + 1]}" 2>/dev/null)"; return ;;
            --car=*) printf '%s\n' --car "$(dequote "${words[i]#--car=}" 2>/dev/null)"; return ;;
        esac
    done
}
_vorn_hub_presets() {
    local car
    mapfile -t car < <(_vorn_hub_car_option)
    _vorn_hub_lines "$1" presets "${car[@]}"
}
_vorn_hub() {
    local cur prev words cword cmd opts i
    _init_completion -n = || return
    local self=${words[0]}
    # The command word: the first word after the program that is not --device and its node.
    local at=1
    while [[ ${words[at]} == --device ]]; do at=$((at + 2)); done
    [[ ${words[at]} == --device=* ]] && at=$((at + 1))
    case $prev in
        --device) _vorn_hub_lines "$self" list; mapfile -t COMPREPLY < <(printf '%s\n' "${COMPREPLY[@]}" | cut -d' ' -f1); return ;;
    esac
    if ((cword <= at)); then
        COMPREPLY=($(compgen -W "@COMMANDS@ --help --version --device" -- "$cur"))
        return
    fi
    cmd=${words[at]}
    # n: which of the command's own words (options and their values left out) this is.
    local n=1 pos=()
    for ((i = at + 1; i < cword; i++)); do
        case ${words[i]} in
            --) break ;;
            --car|--as|--boot|--app|--preset|--exe|--cmdline|--steam-appid|--start-delay|--device) i=$((i + 1)) ;;
            -*) ;;
            *) pos+=("${words[i]}"); n=$((n + 1)) ;;
        esac
    done
    case $cmd in
        run)
            for ((i = at + 1; i < cword; i++)); do
                if [[ ${words[i]} == -- ]]; then
                    _command_offset $((i + 1))
                    return
                fi
            done ;;
    esac
    case $prev in
        --boot|--app) _filedir; return ;;
        --car) _vorn_hub_lines "$self" cars; mapfile -t COMPREPLY < <(printf '%s\n' "${COMPREPLY[@]}" | awk '{print $1}'); return ;;
        --preset) _vorn_hub_presets "$self"; return ;;
        --as|--exe|--cmdline|--steam-appid|--start-delay) return ;;
    esac
    case $cmd in
@CASES@        *) opts=--help ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$opts" -- "$cur"))
        return
    fi
    case $cmd in
        set)
            case $n in
                1) COMPREPLY=($(compgen -W "car brightness effect led function name" -- "$cur")) ;;
                2) case $prev in
                       brightness) COMPREPLY=($(compgen -W "day night" -- "$cur")) ;;
                       function) COMPREPLY=($(compgen -W "@CONTROLS@" -- "$cur")) ;;
                       led) COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur")) ;;
                       car) _vorn_hub_lines "$self" cars
                            mapfile -t COMPREPLY < <(printf '%s\n' "${COMPREPLY[@]}" | awk '{print $1}') ;;
                   esac ;;
                3) case ${pos[0]} in
                       led) COMPREPLY=($(compgen -W "off on" -- "$cur")) ;;
                       function)
                           _vorn_hub_lines sh -c '"$0" functions | sed "s/^ *[0-9]*  //"' "$self" ;;
                   esac ;;
            esac ;;
        apply|run) ((n == 1)) && _vorn_hub_presets "$self" ;;
        export) if ((n == 1)); then _vorn_hub_presets "$self"; else _filedir; fi ;;
        import|backup|restore) _filedir ;;
        presets)
            case $n in
                1) COMPREPLY=($(compgen -W "delete rename" -- "$cur")) ;;
                2) [[ ${pos[0]} == delete || ${pos[0]} == rename ]] &&
                       _vorn_hub_presets "$self" ;;
            esac ;;
        games) ((n == 1)) && COMPREPLY=($(compgen -W "add remove list" -- "$cur")) ;;
    esac
}
complete -F _vorn_hub vorn-hub
)BASH";

// Works on its own copy of the text and continues after the inserted value, so a value that
// contains the key is not replaced again and cannot keep the loop running. The key must not be
// empty, since an empty one is found at every position.
std::string replaced(std::string text, const std::string& key, const std::string& value) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at))
        text.replace(at, key.size(), value), at += value.size();
    return text;
}

// Fills the three placeholders of the bash script from the command table and the named inputs, so
// a new command or control is offered without editing the script.
void completion() {
    std::string commands, cases, controls;
    for (const CommandRow& row : commandTable()) {
        commands += std::string(commands.empty() ? "" : " ") + row.name;
        // One branch of the script's case, such as: flash) opts="--app --boot --help" ;; The
        // placeholder stands directly before the *) branch and each row ends its line, so the
        // catch-all remains last. Bash takes the first branch that matches, so it would hide any
        // that came after it.
        cases += "        " + std::string(row.name) + ") opts=\"" + optionsOf(row) + "\" ;;\n";
    }
    for (const control::NamedInput& in : control::kNamedInputs)
        controls += std::string(controls.empty() ? "" : " ") + in.name;
    std::string script = replaced(kBashCompletion, "@COMMANDS@", commands);
    script = replaced(script, "@CASES@", cases);
    script = replaced(script, "@CONTROLS@", controls);
    std::fputs(script.c_str(), stdout);
}

// Fish completion: fish quotes what a command substitution offers by itself.
void fishCompletion() {
    // The -f switches file names off for the whole program; the lines with -F below bring them
    // back where a file is expected. For --device, -x demands a value, and the string replace cuts
    // each line of `list` at its first blank, leaving the node.
    std::string out =
        "# fish completion for vorn-hub (generated from its help)\n"
        "complete -c vorn-hub -f\n"
        "complete -c vorn-hub -l help -d 'show the help'\n"
        "complete -c vorn-hub -n __fish_use_subcommand -l version -d 'show the version'\n"
        "complete -c vorn-hub -l device -x -d 'the hub at this node' -a '(vorn-hub list "
        "2>/dev/null | string replace -r \" .*\" \"\")'\n";
    for (const CommandRow& row : commandTable()) {
        // The summary goes between single quotes, so a quote inside it must be escaped. The search
        // resumes two characters on, past the new backslash and the quote it protects; one
        // character less and it would find the same quote again, without end.
        std::string summary = row.summary;
        for (std::size_t at = summary.find('\''); at != std::string::npos;
             at = summary.find('\'', at + 2))
            summary.replace(at, 1, "\\'");
        out += "complete -c vorn-hub -n __fish_use_subcommand -a " + std::string(row.name) +
               " -d '" + summary + "'\n";
        // Splits the list from optionsOf at its blanks. --help is skipped because the general -l
        // help line already offers it, and substr(2) removes the two hyphens that -l does not
        // want: "--boot" becomes "boot".
        std::istringstream options(optionsOf(row));
        std::string option;
        while (options >> option)
            if (option != "--help")
                out += "complete -c vorn-hub -n '__fish_seen_subcommand_from " +
                       std::string(row.name) + "' -l " + option.substr(2) + "\n";
    }
    std::string controls;
    for (const control::NamedInput& in : control::kNamedInputs)
        controls += std::string(controls.empty() ? "" : " ") + in.name;
    // The command substitution is stored in single quotes, so fish runs it at each completion and
    // not when the script is loaded. It passes a --car from the current command line on to
    // `presets`, turning --car=3 into the two words --car and 3; with no --car there, nothing is
    // added. Backslashes are doubled once for C++ and, before S+ and s.*, again for fish's single
    // quotes.
    out +=
        "set -l __vorn_presets '(vorn-hub presets (string match -r -- \"--car[= ]\\\\S+\" "
        "(commandline -p) | string replace -r -- \"--car[= ]\" \"--car\\n\" | string split "
        "\\n) 2>/dev/null)'\n"
        "complete -c vorn-hub -n '__fish_seen_subcommand_from apply run export' -a "
        "$__vorn_presets\n"
        "complete -c vorn-hub -n '__fish_seen_subcommand_from presets' -a 'delete rename'\n"
        "complete -c vorn-hub -n '__fish_seen_subcommand_from delete rename' -a $__vorn_presets\n"
        "complete -c vorn-hub -n '__fish_seen_subcommand_from games' -a 'add remove list'\n"
        "complete -c vorn-hub -n '__fish_seen_subcommand_from games' -l preset -x -a "
        "$__vorn_presets\n"
        "complete -c vorn-hub -n '__fish_seen_subcommand_from import backup restore export' -F\n"
        "complete -c vorn-hub -l boot -l app -r -F\n"
        "complete -c vorn-hub -l car -x -a '(vorn-hub cars 2>/dev/null | string trim | string "
        "replace -r \"\\\\s.*\" \"\")'\n"
        "complete -c vorn-hub -n '__fish_seen_subcommand_from set; and not "
        "__fish_seen_subcommand_from car brightness effect led function name' -a 'car "
        "brightness effect led function name'\n"
        "complete -c vorn-hub -n '__fish_seen_subcommand_from function' -a '" +
        controls + " (vorn-hub functions 2>/dev/null | string replace -r \"^ *[0-9]+  \" \"\")'\n";
    std::fputs(out.c_str(), stdout);
}

}  // namespace

// Takes exactly one argument; argc is tested first, so argv[1] is read only when it is there. Each
// generator writes to standard output alone, which the build can redirect into a file.
int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--man") == 0) {
        manPage();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--completion") == 0) {
        completion();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--fish") == 0) {
        fishCompletion();
        return 0;
    }
    // The usage goes to standard error, so a wrong call leaves standard output empty, and the
    // status 2 lets a build step fail.
    std::fprintf(stderr, "usage: vorn-hub-mangen --man | --completion | --fish\n");
    return 2;
}
