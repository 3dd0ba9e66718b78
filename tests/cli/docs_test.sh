#!/usr/bin/env bash
# The generated manual page and bash completion: every command is in both, the page renders
# without warnings, and the completion completes commands, set keys and control names.
set -u
man_page=$1
completion=$2
fish_completion=${3:-}
fail() { echo "FAIL: $*"; exit 1; }
commands="list show cars functions set presets apply save export import backup restore flash watch-events watch run games"
for c in $commands; do
  grep -q "^\.SS $c\$" "$man_page" || grep -q "^\.SS ${c//-/\\\\-}\$" "$man_page" || fail "man page lacks $c"
done
grep -q '^\.SH EXIT STATUS' "$man_page" || fail "man page lacks the exit statuses"
if command -v groff >/dev/null; then
  warnings=$(groff -man -Tutf8 -ww -z "$man_page" 2>&1)
  [ -z "$warnings" ] || fail "groff: $warnings"
fi
[ -f /usr/share/bash-completion/bash_completion ] || { echo "SKIPPED: no bash-completion"; exit 77; }
complete_words() {  # complete_words WORD... : what the completion offers for the last word
  bash -c 'source /usr/share/bash-completion/bash_completion; source "$0"
           COMP_WORDS=("$@"); COMP_CWORD=$(( $# - 1 )); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _vorn_hub; echo "${COMPREPLY[*]}"' "$completion" "$@"
}
[ "$(complete_words vorn-hub wa)" = "watch-events watch" ] || fail "command: $(complete_words vorn-hub wa)"
[ "$(complete_words vorn-hub ga)" = "games" ] || fail "command: $(complete_words vorn-hub ga)"
[ "$(complete_words vorn-hub set br)" = "brightness" ] || fail "set key"
[ "$(complete_words vorn-hub set function clutch-)" = "clutch-left clutch-right" ] || fail "controls"
[ "$(complete_words vorn-hub import x --a)" = "--apply --as" ] || fail "options: $(complete_words vorn-hub import x --a)"
[ "$(complete_words vorn-hub --device /dev/x se)" = "set" ] || fail "command after --device"
[ "$(complete_words vorn-hub presets d)" = "delete" ] || fail "presets delete"
[ -z "$(complete_words vorn-hub import x --as ./)" ] || fail "a file name offered for --as"
if command -v fish >/dev/null && [ -n "$fish_completion" ]; then
  fish -n "$fish_completion" || fail "fish completion does not parse"
  offered=$(fish --no-config -c "source $fish_completion; complete -C 'vorn-hub wa'" | cut -f1 | tr '\n' ' ')
  [ "$offered" = "watch-events watch " ] || [ "$offered" = "watch watch-events " ] || fail "fish commands: $offered"
fi
echo "manual page and completion hold every command"
