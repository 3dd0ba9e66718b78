#!/usr/bin/env bash
# The real vorn-hub-studio under Xvfb on a session bus with the accessibility bus, against a
# real vorn-hub-sim: a screen reader sees named buttons (atspi_check.py). Skips (77) where
# Xvfb, the session bus, the accessibility bus or pyatspi is not there.
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
skip() { echo "SKIP: $*"; exit 77; }
launcher=""
for l in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$l" ] && launcher=$l && break
done
[ -n "$launcher" ] || skip "at-spi2-core is not installed"
command -v Xvfb >/dev/null || skip "Xvfb is not installed"
command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed"
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || skip "python3-pyatspi is not installed"

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and prints it.
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || skip "Xvfb did not start"
export DISPLAY=":$(head -1 "$work/display")"

sock="$work/hub.sock"
"$bin/vorn-hub-sim" --socket "$sock" 2>"$work/sim.log" &
sim=$!
pids+=($sim)
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
[ -S "$sock" ] || { echo "FAIL: simulator did not start"; exit 1; }

export VORN_HUB_SOCKET="$sock" VORN_HUB_SERVER= QT_QPA_PLATFORM=xcb
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0
dbus-run-session -- bash -c '
  "$1" --launch-immediately >"$3/bus.log" 2>&1 &
  bus=$!
  for _ in $(seq 50); do
    /usr/bin/python3 -c "import pyatspi; pyatspi.Registry.getDesktop(0)" 2>/dev/null && break
    sleep 0.1
  done
  kill -0 $bus 2>/dev/null || { echo "SKIP: the accessibility bus did not start"; exit 77; }
  "$2/vorn-hub-studio" 2>"$3/studio.log" &
  studio=$!
  /usr/bin/python3 "$4/atspi_check.py" "$5"
  rc=$?
  kill $studio $bus 2>/dev/null
  wait 2>/dev/null
  exit $rc
' _ "$launcher" "$bin" "$work" "$here" "$sim" 2>"$work/session.log"
rc=$?
[ $rc -eq 0 ] || [ $rc -eq 77 ] || { echo "--- studio log"; tail -20 "$work/studio.log"; }
exit $rc
