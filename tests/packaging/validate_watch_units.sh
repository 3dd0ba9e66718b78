#!/usr/bin/env bash
# The watcher's systemd user unit and autostart entry, as configured in the build tree:
# they run `vorn-hub watch` from the install prefix, and nothing turns them on by itself.
set -u
dir=$1
unit="$dir/vorn-hub-watch.service"
entry="$dir/vorn-hub-watch.desktop"
status=0
fail() { echo "$1"; status=1; }

grep -Eq '^ExecStart=/.*/vorn-hub watch$' "$unit" || fail "unit: ExecStart is not vorn-hub watch"
grep -q '^WantedBy=default.target$' "$unit" || fail "unit: not installable for the user session"
grep -q '^RestartPreventExitStatus=.*\b7\b' "$unit" || fail "unit: restarts on a refused games.json"
grep -Eq '^Exec=/.*/vorn-hub watch$' "$entry" || fail "entry: Exec is not vorn-hub watch"
if grep -Eq '^(Hidden|X-GNOME-Autostart-enabled)=' "$entry"; then
  fail "entry: on/off is the user's copy into ~/.config/autostart, not a key"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || status=1
fi
if command -v systemd-analyze >/dev/null; then
  # The installed program and its manual are not here: check the syntax with stand-ins.
  tmp=$(mktemp -d)
  sed -e "s#^ExecStart=.*#ExecStart=/bin/true watch#" -e "/^Documentation=/d" "$unit" > "$tmp/vorn-hub-watch.service"
  out=$(systemd-analyze verify "$tmp/vorn-hub-watch.service" 2>&1)
  echo "$out" | grep -i "vorn-hub-watch.service:" && status=1
  # The sandbox: the exposure systemd rates must stay below 5 (it was 9.6 without one).
  mkdir -m 700 "$tmp/run"
  score=$(XDG_RUNTIME_DIR="$tmp/run" systemd-analyze security --offline=true --user \
            "$tmp/vorn-hub-watch.service" 2>&1 | sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  if [ -z "$score" ]; then
    fail "unit: systemd-analyze security gave no rating"
  elif ! awk -v s="$score" 'BEGIN { exit !(s < 5) }'; then
    fail "unit: exposure $score, not below 5"
  fi
  rm -rf "$tmp"
fi
exit "$status"
