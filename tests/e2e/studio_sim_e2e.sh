#!/usr/bin/env bash
# The real vorn-hub-studio against a real vorn-hub-sim process over the virtual hub link:
# the full read after connecting, a second start handing over to the first, and a hung first
# copy being replaced.
set -u
bin=$1
work=$(mktemp -d)
sock="$work/hub.sock"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- simulator log"; tail -20 "$work/sim.log"; exit 1; }

"$bin/vorn-hub-sim" --socket "$sock" --trace 2>"$work/sim.log" &
pids+=($!)
for _ in $(seq 100); do [ -S "$sock" ] && break; sleep 0.05; done
[ -S "$sock" ] || fail "simulator did not start"

export QT_QPA_PLATFORM=offscreen VORN_HUB_SOCKET="$sock" VORN_HUB_SERVER=
reads() { grep -o 'type=0x11 command=[0-9]*' "$work/sim.log" | sed 's/.*=//' | tr '\n' ' '; }
wait_reads() {  # wait until the log holds $1 read requests
  for _ in $(seq 200); do
    [ "$(grep -c 'type=0x11' "$work/sim.log")" -ge "$1" ] && return 0
    sleep 0.05
  done
  return 1
}

VORN_HUB_LOG=info "$bin/vorn-hub-studio" 2>"$work/first.log" &
first=$!
pids+=("$first")
wait_reads 8 || fail "no full read; saw: $(reads)"
[ "$(reads)" = "6 4 1 2 5 7 8 9 " ] || fail "read order: $(reads)"
kill -0 "$first" 2>/dev/null || fail "the tool ended"

# A program with the same name, another executable and its own data folder is left alone.
mkdir "$work/other" && cp "$bin/vorn-hub-studio" "$work/other/" && cp -r "$bin/files" "$work/other/" \
  && ln -s "$bin/images" "$work/other/"
"$work/other/vorn-hub-studio" & other=$!
pids+=("$other")
wait_reads 16 || fail "the other copy did not read"

# A second start brings the first to the front and ends at once, without a hub exchange.
timeout 20 "$bin/vorn-hub-studio"
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with $status"
grep -q "brought to the front by a new start" "$work/first.log" || fail "the first copy was not raised"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
[ "$(grep -c 'type=0x11' "$work/sim.log")" -lt 24 ] || fail "the second start read the hub"

# A first copy that hangs (stopped) does not answer: the next start ends it and takes over.
kill -STOP "$first"
"$bin/vorn-hub-studio" &
second=$!
pids+=("$second")
for _ in $(seq 200); do kill -0 "$first" 2>/dev/null || break; sleep 0.05; done
kill -0 "$first" 2>/dev/null && fail "the hung first copy is still running"
wait_reads 24 || fail "the second copy did not read"
kill -0 "$second" 2>/dev/null || fail "the second copy ended"
kill -0 "$other" 2>/dev/null || fail "a different program with the same name was ended"
echo "full read in order; a second start handed over; a hung copy was replaced"
