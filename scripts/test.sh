#!/usr/bin/env bash
# Sets up and builds, then runs every test: the whole suite, a short pass of every fuzz target,
# and the whole suite again built with AddressSanitizer and UndefinedBehaviorSanitizer.
# Starts its own Xvfb when there is no display, so it also works on a headless CI machine.
#
#   TARVO_TEST_SANITIZE=0   skip the sanitizer build     FUZZ_SECONDS=N   seconds per fuzz target (3)
#   TARVO_TEST_FUZZ=0       skip the fuzz pass           extra arguments go to ctest
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-"$here/build"}
# Warnings are errors here and in CI (a user's own build only shows them); the benchmarks'
# programs are built too, so they keep compiling.
CMAKE_ARGS="-DTARVO_WERROR=ON -DTARVO_BENCH=ON ${CMAKE_ARGS:-}" "$here/scripts/setup.sh" all

# A display of our own when there is none.
source "$here/scripts/xvfb.sh"
# WebKitGTK and GTK in a bare X server: no session bus, no dconf. The shell runs with its own
# rendering settings, as a user's does: they are part of what the tests check.
export GSETTINGS_BACKEND=memory
export NO_AT_BRIDGE=1

jobs=${TEST_JOBS:-$(nproc)}
# The end-to-end tests drive real toolkits, compositors and WebKit's processes on a loaded
# machine; a test that fails is run once more, and the failed run's output stays in the log.
retry=(--repeat until-pass:2)
echo "== tests" >&2
ctest --test-dir "$build" --output-on-failure "${retry[@]}" -j "$jobs" "$@"

if [[ ${TARVO_TEST_FUZZ:-1} != 0 ]]; then
  echo "== fuzz targets, ${FUZZ_SECONDS:-3} s each" >&2
  FUZZ_SECONDS=${FUZZ_SECONDS:-3} "$here/scripts/fuzz.sh"
fi

if [[ ${TARVO_TEST_SANITIZE:-1} != 0 ]]; then
  echo "== tests, built with AddressSanitizer and UndefinedBehaviorSanitizer" >&2
  BUILD_DIR="${SANITIZE_BUILD_DIR:-$build-sanitize}" CMAKE_ARGS="-DTARVO_WERROR=ON -DTARVO_SANITIZE=ON ${CMAKE_ARGS:-}" \
    "$here/scripts/setup.sh" all
  # The programs carry their own sanitizer defaults (cmake/sanitizer_defaults.cpp).
  ctest --test-dir "${SANITIZE_BUILD_DIR:-$build-sanitize}" --output-on-failure "${retry[@]}" -j "$jobs" "$@"
fi
