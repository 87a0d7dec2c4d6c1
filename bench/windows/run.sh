#!/usr/bin/env bash
# The shell against a plain WebKitGTK program, side by side in one run (not a test):
#   bench/windows/run.sh [RUNS] [MEASURE-OPTIONS...]
# Start, one window's PSS, the PSS a further window adds, Ctrl+N → page, processes at 8
# windows. Uses the build in $BUILD_DIR (default build/), configured with -DTARVO_BENCH=ON and
# brought up to date first. Starts its own Xvfb (1600×1000) and openbox: run it with no DISPLAY,
# best in a network namespace of its own with its loopback up (the shell's service takes the
# fixed port 18784) and a socket folder of its own for the display: the web processes'
# sandbox reaches the display through the socket file only, which another X server with the
# same display number (in another network namespace) would take over. As root:
#   unshare -n -m sh -c 'ip link set lo up && mount -t tmpfs tmpfs /tmp/.X11-unix &&
#                        exec bench/windows/run.sh 5'
# and on cores of its own (taskset -c …) when the machine is shared.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$here/build}
runs=${1:-5}
shift || true
generator=()
[[ -f $build/CMakeCache.txt ]] || generator=(-G Ninja)
cmake -S "$here" -B "$build" "${generator[@]}" -DTARVO_BENCH=ON >/dev/null
cmake --build "$build" -j 6 --target tarvodesk tarvo-windows-minimal >/dev/null
build=$(cd "$build" && pwd)
shell="$build/shell/bin/tarvodesk"
minimal="$build/bench/tarvo-windows-minimal"
script="$build/shell/share/tarvodesk/reader/reader.py"
for f in "$shell" "$minimal" "$script"; do
  [[ -e $f ]] || { echo "missing $f: build $build first (cmake --build $build)" >&2; exit 1; }
done
for tool in Xvfb openbox xdotool dbus-daemon; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
done

# The minimal program's page: a static copy of the service's start page on another port,
# running before it starts (the shell starts its own service).
port=18799
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then
  exec {fd}< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp -noreset 2>/dev/null)
  pids+=($!)
  read -r -u "$fd" number
  export DISPLAY=":$number"
fi
openbox >/dev/null 2>&1 &
pids+=($!)
coproc pages { exec python3 -B "$here/bench/windows/static_pages.py" "$script" "$port"; }
pids+=("$pages_PID")
read -r -u "${pages[0]}" _
sleep 1  # the window manager has taken the screen

# Further options go to measure.py; its --shell and --minimal (commands, @URL@ for the page)
# measure variants of the programs against each other.
python3 -B "$here/bench/windows/measure.py" --runs "$runs" --url "http://127.0.0.1:$port/" \
  --shell "$shell" --minimal "$minimal @URL@" "$@"
