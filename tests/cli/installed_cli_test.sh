#!/usr/bin/env bash
# vorn-hub installed into a temporary prefix, run with a fresh HOME: it reads the shipped
# catalogue under share/ and stores presets in the user's data folder, nowhere else.
set -u
build=$1
work=$(mktemp -d)
sim=
cleanup() { [ -n "$sim" ] && kill "$sim" 2>/dev/null; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
for c in cli studio; do
  cmake --install "$build" --prefix "$work/usr" --component "$c" >/dev/null || fail "install $c"
done
[ -x "$work/usr/bin/vorn-hub" ] || fail "no bin/vorn-hub"
[ -f "$work/usr/share/man/man1/vorn-hub.1.gz" ] || fail "no manual page"
[ -f "$work/usr/share/bash-completion/completions/vorn-hub" ] || fail "no completion"
sleep 0.01
touch "$work/installed"
"$build/bin/vorn-hub-sim" --socket "$work/hub.sock" 2>/dev/null &
sim=$!
for _ in $(seq 100); do [ -S "$work/hub.sock" ] && break; sleep 0.05; done
mkdir "$work/home"
export HOME="$work/home" VORN_HUB_SOCKET="$work/hub.sock"
unset XDG_DATA_HOME XDG_CONFIG_HOME XDG_STATE_HOME
"$work/usr/bin/vorn-hub" show | grep -q "Touring Coupe" || fail "show: no car name from the shipped catalogue"
"$work/usr/bin/vorn-hub" save Installed || fail "save"
[ -f "$HOME/.local/share/vorn-hub-studio/Touring Coupe/Installed" ] || fail "preset not in the user's folder"
[ "$("$work/usr/bin/vorn-hub" presets)" = "Installed" ] || fail "presets"
written=$(find "$work/usr" -newer "$work/installed" | head -1)
[ -z "$written" ] || fail "wrote into the prefix: $written"
echo "installed vorn-hub reads share/ and writes only the user's folder"
