#!/usr/bin/env bash
# The blinking's edge error on an Arduino, and the guardian's wake-ups: the real StandardFirmata on
# the firmware tests' emulated Uno behind a pseudo-terminal, the left switch closed, the left lamp
# (D13) blinking at V = 200 ms for SECONDS. Each span between two of D13's edges, as the emulator
# stamps them, is set against what it should last (lit 100 ms, dark 200 ms): the error's median,
# p99 and max in ms. Each panel binary given is run in turn, so that
# two builds (before and after a change) are measured in one sitting. While the lamp blinks, the
# panel's guardian's context switches are counted: a guardian that sleeps has none.
# Usage: bench/firmata_edges.sh SECONDS MERIDAN...
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=$1
shift
cmake --preset release > /dev/null
cmake --build --preset release --target meridan-avr-board > /dev/null
build=build/release
images=$(tests/firmware/fetch-firmware "$build/firmware")

. bench/emulated_rig.sh

switches() { # the guardian's context switches so far, voluntary and not
  awk '/ctxt_switches/ { n += $2 } END { print n + 0 }' "/proc/$1/status"
}

for meridan in "$@"; do
  rm -f "$work/in"
  mkfifo "$work/in"
  "$build/tests/support/meridan-avr-board" "$images/StandardFirmata.cpp.hex" < "$work/in" \
    > "$work/events" 2> "$work/avr.log" &
  hpid=$!
  exec {commands}> "$work/in"
  pty=""
  for _ in $(seq 100); do
    pty=$(awk '$1 == "pty" { print $2 }' "$work/events")
    [[ -n "$pty" ]] && break
    sleep 0.02
  done
  MERIDAN_BOARD="firmata:$pty,out0=12,out1=13,in0=D2,in1=D3,bias=pull-up,active-low" "$meridan" \
    2> "$work/stderr" &
  pid=$!
  for _ in $(seq 200); do
    echo "state D2" >&"$commands"
    sleep 0.05
    grep -q "^state D2 input pull-up 1" "$work/events" && break
  done
  sleep 1
  guardian=$(pgrep -x -P "$pid" meridan-guard || true)
  before=$([[ -n "$guardian" ]] && switches "$guardian" || echo 0)
  from=$(wc -l < "$work/events")
  echo "switch D2 low" >&"$commands"
  sleep "$seconds"
  after=$([[ -n "$guardian" ]] && switches "$guardian" || echo 0)
  echo "switch D2 open" >&"$commands"
  end_run
  tail -n +"$((from + 1))" "$work/events" | awk '$2 == "pin" && $3 == "D13" { print $1, $4 }' \
    > "$work/edges"
  # Each span between two edges against what it should last: lit V/2 = 100 ms, dark V = 200 ms.
  awk 'prev != "" { want = $2 == 0 ? 100 : 200; e = $1 - prev - want; print (e < 0 ? -e : e) }
       { prev = $1 }' "$work/edges" | sort -g > "$work/errors"
  n=$(wc -l < "$work/errors")
  pick() { awk -v q="$1" -v n="$n" 'NR == (int(q * n) > 0 ? int(q * n) : 1) { printf "%.3f", $1 }' "$work/errors"; }
  echo "$meridan: $n spans in $seconds s, error median $(pick 0.5) / p99 $(pick 0.99) / max $(tail -n 1 "$work/errors") ms;" \
    "guardian ${guardian:-none}: $((after - before)) context switches while it blinked"
done
