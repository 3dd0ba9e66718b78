#!/usr/bin/env bash
# The real vorn-hub-studio against a real vorn-hub-sim process over the virtual hub link:
# the full read after connecting, and a second copy replacing the first.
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

"$bin/vorn-hub-studio" &
first=$!
pids+=("$first")
wait_reads 8 || fail "no full read; saw: $(reads)"
[ "$(reads)" = "6 4 1 2 5 7 8 9 " ] || fail "read order: $(reads)"
kill -0 "$first" 2>/dev/null || fail "the tool ended"

# A program with the same name but another executable is left alone.
mkdir "$work/other" && cp "$bin/vorn-hub-studio" "$work/other/" && ln -s "$bin/files" "$bin/images" "$work/other/"
"$work/other/vorn-hub-studio" & other=$!
pids+=("$other")
wait_reads 16 || fail "the other copy did not read"

# A second start of the same program replaces the first.
"$bin/vorn-hub-studio" &
second=$!
pids+=("$second")
for _ in $(seq 100); do kill -0 "$first" 2>/dev/null || break; sleep 0.05; done
kill -0 "$first" 2>/dev/null && fail "the first copy is still running"
wait_reads 24 || fail "the second copy did not read"
kill -0 "$second" 2>/dev/null || fail "the second copy ended"
kill -0 "$other" 2>/dev/null || fail "a different program with the same name was ended"
echo "full read in order; second start replaced the first"
