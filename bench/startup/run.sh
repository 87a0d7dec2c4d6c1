#!/usr/bin/env bash
# Start-up of the shell against a minimal WebKitGTK window, side by side (not a test).
#   bench/startup/run.sh [RUNS] [--compositing] [--trace]
# Uses the build in $BUILD_DIR (default build/), configured and built first with -DTARVO_BENCH=ON,
# which adds bench/tarvo-startup-minimal. Starts its own Xvfb when DISPLAY is unset. Both
# programs use the fixed port 18784: run it while no shell or shell test is running.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BUILD_DIR:-$here/build}
runs=7
extra=()
for arg in "$@"; do
  case $arg in
    --compositing | --trace) extra+=("$arg") ;;
    *) runs=$arg ;;
  esac
done
# The minimal window is built only with the benchmarks' option: turn it on in this build folder
# and bring both programs up to date.
generator=()
[[ -f $build/CMakeCache.txt ]] || generator=(-G Ninja)
cmake -S "$here" -B "$build" "${generator[@]}" -DTARVO_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target tarvodesk tarvo-startup-minimal >/dev/null
build=$(cd "$build" && pwd)
shell="$build/shell/bin/tarvodesk"
minimal="$build/bench/tarvo-startup-minimal"
script="$build/shell/share/tarvodesk/reader/reader.py"
for f in "$shell" "$minimal" "$script"; do
  [[ -e $f ]] || { echo "missing $f: build $build first (cmake --build $build)" >&2; exit 1; }
done

# A display of our own when there is none.
source "$here/scripts/xvfb.sh"

python3 -B "$here/bench/startup/measure.py" --shell "$shell" --minimal "$minimal" \
  --script "$script" --runs "$runs" "${extra[@]}"
