#!/usr/bin/env bash
# Installs what building and running the desktop shell need, builds it alone, then starts it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh" shell
exec "${BUILD_DIR:-$here/build}/shell/bin/tarvodesk" "$@"
