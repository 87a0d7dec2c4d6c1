#!/usr/bin/env bash
# Sets up and builds, then starts the desktop shell.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh"
exec "${BUILD_DIR:-$here/build}/shell/bin/tarvodesk" "$@"
