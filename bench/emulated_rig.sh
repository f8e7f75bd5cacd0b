# What the benchmarks on the emulated Arduino share; sourced, not run. Makes a work folder and an
# X server of their own, and ends what they started on exit: the panel ($pid), the emulated board
# ($hpid) and the X server.
work=$(mktemp -d)
xvfb="" hpid="" pid=""
cleanup() {
  kill -KILL $pid $hpid 2> /dev/null || true
  if [[ -n "$xvfb" ]] && kill -TERM "$xvfb" 2> /dev/null; then wait "$xvfb" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

display=$((600 + $$ % 300))
while [[ -e /tmp/.X$display-lock ]]; do display=$((display + 1)); done
export DISPLAY=:$display QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset WAYLAND_DISPLAY
Xvfb "$DISPLAY" -screen 0 1024x768x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.05; done

# Ends the panel and the emulated board, whose commands go to descriptor $commands.
end_run() {
  kill -TERM "$pid" 2> /dev/null || true
  wait "$pid" 2> /dev/null || true
  pid=""
  echo quit >&"$commands"
  exec {commands}>&-
  wait "$hpid" 2> /dev/null || true
  hpid=""
}
