#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs (only those missing), then
# configures and builds. Safe to run again: quiet when everything is in place.
# Installs as root, or through sudo; with neither it names what is missing and how to
# install it, in one line, and stops.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-"$here/build"}

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev
  libcurl4-openssl-dev libsimdjson-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libwayland-dev  # the shell asks a Wayland compositor itself whether it can raise windows
  python3 openssl curl
  xvfb xauth xdotool x11-utils
  desktop-file-utils
  fonts-wqy-microhei librsvg2-common
  clang libclang-rt-14-dev
  file       # CPack's scan of the binaries for their library dependencies
  lintian    # the package test's verdict on the .deb
  appstream  # appstreamcli: the package test checks the store metadata with it
  man-db     # man --warnings: the package test renders the man pages with it
  weston          # the Wayland smoke test runs the shell under a headless weston
  openbox         # the window manager of the desktop tests (minimise, maximise, raise)
  metacity        # the desktop tests again under a window manager that places windows itself
  wmctrl          # desktop tests: maximise and restore windows through the window manager
  dbus-daemon     # desktop tests: a private session bus for the one-copy test
  libglib2.0-bin  # gdbus: the Wayland smoke test quits the shell through its quit action
  python3-h2      # the fetcher tests' HTTP/2-only stand-in
  bubblewrap      # the shell runs WebKit's web process in its sandbox and quits without it
  xdg-dbus-proxy  # the sandboxed web process reaches D-Bus only through this filter
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo=()
  if [[ $(id -u) -ne 0 ]]; then
    if ! command -v sudo >/dev/null; then
      echo "setup: missing Debian packages: ${missing[*]}; install them as root with: apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "setup: installing ${missing[*]}" >&2
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} ${CMAKE_ARGS:-} >/dev/null
# Ninja says "ninja: no work to do." of an up-to-date tree even when asked to be quiet.
cmake --build "$build" -j "$(nproc)" -- --quiet | { grep --line-buffered -vx 'ninja: no work to do\.' || true; }
