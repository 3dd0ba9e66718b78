#!/usr/bin/env bash
# The installed program, run by an ordinary user with a fresh HOME against vorn-hub-sim:
# a preset and a colour slot made through the real window land under the user's data folder,
# and so does the downloaded catalogue; nothing new appears under the (root-owned) prefix.
# Usage: installed_run_test.sh BUILD_DIR SOURCE_DIR COLOUR_SLOTS_FILE_SIZE
set -u
build=$1
src=$2
slots_size=$3  # the colour slots file
[ "$(id -u)" -eq 0 ] || { echo "SKIP: needs root to run as another user"; exit 77; }
user=nobody
id "$user" >/dev/null 2>&1 || { echo "SKIP: no user $user"; exit 77; }
for tool in Xvfb xdotool setpriv python3; do
  command -v $tool >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

work=$(mktemp -d)
chmod 755 "$work"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- program log"; tail -20 "$work/studio.log"; exit 1; }

prefix="$work/prefix"
for component in studio simulator; do
  cmake --install "$build" --prefix "$prefix" --component $component >/dev/null || fail "install"
done
[ -x "$prefix/bin/vorn-hub-studio" ] && [ -x "$prefix/bin/vorn-hub-sim" ] || fail "no programs in bin/"
[ -f "$prefix/share/vorn-hub-studio/files/garage.json" ] || fail "no shipped catalogue"
[ -f "$prefix/share/vorn-hub-studio/images/home.png.argb32" ] || fail "no picture copies"
[ -f "$prefix/share/applications/io.github.vornhub.Studio.desktop" ] || fail "no desktop file"
[ -d "$prefix/libexec" ] && fail "programs under libexec/"
[ -e "$prefix/lib/udev" ] && fail "udev rule under the prefix"
"$prefix/bin/vorn-hub-studio" --version | grep -qx "vorn-hub-studio [0-9.]*" || fail "--version"
touch "$work/stamp"
sleep 1.1  # file times have whole seconds on some file systems

home="$work/home"
run="$work/run"
mkdir -p "$home" "$run"
chown "$user" "$home" "$run"
# A command line prefix, not a function: $! must be the program's own process.
as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups
         env -i HOME="$home" PATH=/usr/bin:/bin)

python3 "$src/tests/install/catalogue_server.py" >"$work/port" 2>"$work/server.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
port=$(cat "$work/port")

n=$((90 + RANDOM % 400))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
display=:$n
Xvfb "$display" -ac -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do xdotool -display "$display" getmouselocation >/dev/null 2>&1 && break; sleep 0.05; done

"${as_user[@]}" "$prefix/bin/vorn-hub-sim" --socket "$run/hub.sock" --trace >"$work/sim.out" 2>"$work/sim.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$run/hub.sock" ] && break; sleep 0.05; done
[ -S "$run/hub.sock" ] || fail "simulator did not start"

"${as_user[@]}" DISPLAY="$display" QT_QPA_PLATFORM=xcb VORN_HUB_SOCKET="$run/hub.sock" \
  VORN_HUB_SERVER="http://127.0.0.1:$port" VORN_HUB_LOG=info XDG_RUNTIME_DIR="$run" \
  "$prefix/bin/vorn-hub-studio" >"$work/studio.log" 2>&1 &
studio=$!
pids+=($studio)
for _ in $(seq 200); do [ "$(grep -c 'type=0x11' "$work/sim.log")" -ge 8 ] && break; sleep 0.05; done
[ "$(grep -c 'type=0x11' "$work/sim.log")" -ge 8 ] || fail "no full read"

export DISPLAY="$display"
window=$(xdotool search --sync --name '^VORN_HUB_STUDIO$' | head -1)
[ -n "$window" ] || fail "no window"
sleep 0.5
xdotool mousemove --window "$window" 1000 201 click 1   # Start Settings
sleep 0.5
xdotool mousemove --window "$window" 887 551 click 1    # New
dialog=""
for _ in $(seq 50); do
  dialog=$(xdotool search --onlyvisible --class vorn-hub-studio 2>/dev/null | grep -vx "$window" | tail -1)
  [ -n "$dialog" ] && break; sleep 0.1
done
[ -n "$dialog" ] || fail "the name dialog did not open"
xdotool windowfocus --sync "$dialog" 2>/dev/null
xdotool type --delay 20 "Track day"
xdotool key Return
data="$home/.local/share/vorn-hub-studio"
preset=""
for _ in $(seq 50); do
  preset=$(find "$data" -type f -name 'Track day' 2>/dev/null | head -1)
  [ -n "$preset" ] && break; sleep 0.1
done
[ -n "$preset" ] || fail "no preset file under $data"
[ "$(stat -c %s "$preset")" -eq 117 ] || fail "preset is $(stat -c %s "$preset") bytes"
[ "$(stat -c %U "$preset")" = "$user" ] || fail "preset not the user's"

# A colour slot: pick the first button's marker, then a left click on the empty second slot
# stores the LED's colour there.
xdotool mousemove --window "$window" 190 220 click 1
sleep 0.5
xdotool mousemove --window "$window" 904 483 click 1
slots="$data/color_slots"
for _ in $(seq 50); do [ -f "$slots" ] && break; sleep 0.1; done
[ -f "$slots" ] || fail "no colour slots file under $data"
[ "$(stat -c %s "$slots")" -eq "$slots_size" ] || fail "colour slots file is $(stat -c %s "$slots") bytes"

# The download at start: the catalogue and every car's list, saved for the next start.
for _ in $(seq 100); do [ -f "$data/Hill Climber.json" ] && break; sleep 0.1; done
grep -q "Hill Climber" "$data/garage.json" 2>/dev/null || fail "downloaded catalogue not saved"
[ -f "$data/Hill Climber.json" ] || fail "car list not saved"
[ -d "$data/Hill Climber" ] || fail "car folder not made"

# Copied without its folders: a message on standard error and in a dialog, then a clean end.
mkdir -p "$work/lonely/bin" && cp "$prefix/bin/vorn-hub-studio" "$work/lonely/bin/"
QT_QPA_PLATFORM=xcb HOME="$home" VORN_HUB_SERVER= "$work/lonely/bin/vorn-hub-studio" \
  >"$work/lonely.log" 2>&1 &
lonely=$!
pids+=($lonely)
box=""
for _ in $(seq 50); do
  box=$(xdotool search --onlyvisible --name '^Vorn-Hub Studio$' 2>/dev/null | head -1)
  [ -n "$box" ] && break; sleep 0.1
done
[ -n "$box" ] || fail "no dialog for the missing folders"
xdotool windowfocus --sync "$box" 2>/dev/null
xdotool key Return 2>/dev/null
for _ in $(seq 50); do kill -0 $lonely 2>/dev/null || break; sleep 0.1; done
kill -0 $lonely 2>/dev/null && fail "the program without its folders did not end"
wait $lonely; status=$?
[ $status -eq 1 ] || fail "ended with $status"
grep -q "$work/lonely/share/vorn-hub-studio/images, is missing" "$work/lonely.log" \
  || fail "the message does not name the folder: $(cat "$work/lonely.log")"
[ -e "$work/lonely/bin/files" ] && fail "made a files folder beside itself"
kill -0 $studio 2>/dev/null || fail "the copy that could not start ended the running one"

new=$(find "$prefix" -newer "$work/stamp")
[ -z "$new" ] || fail "written under the prefix: $new"
echo "preset $preset (117 bytes), colour slots and the download under the user's folder; prefix untouched"
