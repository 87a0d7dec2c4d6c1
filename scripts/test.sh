#!/usr/bin/env bash
# Sets up and builds, then runs every test. Starts its own Xvfb when there is no
# display, so it also works on a headless CI machine.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-"$here/build"}
"$here/scripts/setup.sh"

xvfb_pid=
cleanup() { [[ -z $xvfb_pid ]] || kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1440x900x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s $displayfile ]] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '\n' <"$displayfile")"
  rm -f "$displayfile"
fi
# WebKitGTK and GTK in a bare X server: no session bus, no dconf.
export GSETTINGS_BACKEND=memory
export WEBKIT_DISABLE_COMPOSITING_MODE=1
export NO_AT_BRIDGE=1

cd "$build"
ctest --output-on-failure -j "${TEST_JOBS:-$(nproc)}" "$@"
