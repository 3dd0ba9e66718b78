#!/usr/bin/env bash
# The window and vorn-hub at the same time against one vorn-hub-sim: every read request of
# either program is answered on its own connection before any other request reaches the hub,
# and after each vorn-hub set the window reads the hub again within a second.
set -u
bin=$1
within_ms=${2:-1000}  # a second; sanitizer builds run the window several times slower
work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- simulator log"; tail -30 "$work/sim.log"; exit 1; }

export XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen VORN_HUB_SERVER=
mkdir -m 700 "$XDG_RUNTIME_DIR"
"$bin/vorn-hub-sim" --socket "$work/hub.sock" --trace 2>"$work/sim.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$work/hub.sock" ] && break; sleep 0.05; done
export VORN_HUB_SOCKET="$work/hub.sock"

reads_on() {  # reads_on CONN: read requests the hub got on that connection
  grep -c "^request type=0x11 .* conn=$1\$" "$work/sim.log"
}
"$bin/vorn-hub-studio" >"$work/studio.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do [ "$(grep -c '^request type=0x11' "$work/sim.log")" -ge 8 ] && break; sleep 0.05; done
window=$(grep -m1 '^request type=0x11' "$work/sim.log" | sed 's/.* conn=//')
[ -n "$window" ] && [ "$(reads_on "$window")" -ge 8 ] || fail "the window did not read the hub"

for effect in 2 3 4 5 1; do
  before=$(reads_on "$window")
  start=$(date +%s%N)
  "$bin/vorn-hub" show --json >/dev/null &   # reads while the window reads
  show=$!
  "$bin/vorn-hub" set effect "$effect" || fail "set effect $effect"
  until [ "$(reads_on "$window")" -ge $((before + 8)) ]; do
    [ $(( ($(date +%s%N) - start) / 1000000 )) -lt "$within_ms" ] ||
      fail "the window did not read again within $within_ms ms"
    sleep 0.01
  done
  wait "$show" || fail "show next to the window"
done

# Each read request is answered on its own connection before any other request arrives.
python3 - "$work/sim.log" <<'PY' || fail "a request was not paired with its own answer"
import re, sys
waiting = None
for line in open(sys.argv[1]):
    r = re.match(r"request type=0x(\w+) command=(\d+) .* conn=(\d+)$", line)
    a = re.match(r"answer conn=(\d+) to=0x(\w+)/(\d+)$", line)
    if r:
        if waiting:
            sys.exit("request %s arrived while %s waited for its answer" % (r.groups(), waiting))
        if r.group(1) == "11":
            waiting = (r.group(3), r.group(2))
    elif a and waiting:
        if (a.group(1), a.group(3)) != waiting:
            sys.exit("answer %s while %s waited" % (a.groups(), waiting))
        waiting = None
print("every read answered on its own connection before the next request")
PY
echo "window and vorn-hub side by side: requests paired, window refreshed within a second"
