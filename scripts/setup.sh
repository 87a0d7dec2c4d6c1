#!/usr/bin/env bash
# Installs the Debian 12 packages one set needs (only those missing), then configures and builds
# what that set is for. Safe to run again: quiet when everything is in place.
#
#   scripts/setup.sh [shell | fetcher | all | bench]      (default: all)
#     shell    build and run Tarvodesk only (what scripts/run.sh uses)
#     fetcher  build and run Mervane only
#     all      both programs and every test's tools (what scripts/test.sh uses)
#     bench    all, and the tools of the benchmarks (bench/) and of packaging/fresh-root-check.sh
#
# Installs as root, or through sudo; with neither it names what is missing and how to
# install it, in one line, and stops.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BUILD_DIR:-"$here/build"}
set_name=${1:-all}

build_tools=(build-essential cmake ninja-build pkg-config)
# Building and running the shell.
shell_packages=(
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libwayland-dev  # the shell asks a Wayland compositor itself whether it can raise windows
  python3         # the market service's interpreter
  fonts-wqy-microhei  # the Chinese interface text (the smallest CJK font)
  librsvg2-common # GDK's SVG loader, for the icon at sizes it has no PNG rendition of
  bubblewrap      # the shell runs WebKit's web process in its sandbox and quits without it
  xdg-dbus-proxy  # the sandboxed web process reaches D-Bus only through this filter
  libc-l10n       # the C library's error reasons in Chinese (the save failure's alert)
)
# Building and running the fetcher.
fetcher_packages=(
  libcurl4-openssl-dev libsimdjson-dev
  ca-certificates  # every fetch is verified against the system's trust store
)
# The tests' tools, on top of both programs' packages.
test_packages=(
  libgtest-dev libgmock-dev
  openssl         # the fetcher tests make a throwaway CA
  python3-h2      # the fetcher tests' HTTP/2-only stand-in
  xvfb xauth xdotool x11-utils
  desktop-file-utils
  clang libclang-rt-14-dev  # the fuzz targets (libFuzzer) and their pass in scripts/test.sh
  file       # CPack's scan of the binaries for their library dependencies
  lintian    # the package test's verdict on the .deb files
  appstream  # appstreamcli: the package test checks the store metadata with it
  man-db     # man --warnings: the package test renders the man pages with it
  weston          # the Wayland smoke test runs the shell under a headless weston
  openbox         # the window manager of the desktop tests (minimise, maximise, raise)
  metacity        # the desktop tests again under a window manager that places windows itself
  wmctrl          # desktop tests: maximise and restore windows through the window manager
  dbus-daemon     # desktop tests: a private session bus for the one-copy test
  libglib2.0-bin  # gdbus: the Wayland smoke test quits the shell through its quit action
  mutter          # desktop tests: hide and a second launch under a headless mutter (Wayland)
  at-spi2-core    # desktop tests: the accessibility bus the tests read windows and texts from
  python3-gi gir1.2-atspi-2.0  # desktop tests: the AT-SPI reader (testing/desktop/atspi_tree.py)
  iproute2        # ip: the containment test's private network; ss: who holds the service's port
  procps          # ps, for a failed test's report
)
# The benchmarks' tools and the fresh-root check's, on top of the tests' set. Debian's nginx starts a server of its own on
# port 80 when installed; the benchmarks run theirs in a private network namespace.
bench_packages=(
  curl            # the fetcher benchmarks run curl beside mervane
  nginx libnginx-mod-http-echo  # the fetcher benchmarks' stand-in exchange (HTTP/2, gzip, delay)
  time            # GNU time: each side's peak resident memory
  debootstrap     # packaging/fresh-root-check.sh makes its minimal Debian roots with it
)

case $set_name in
  shell)
    packages=("${build_tools[@]}" "${shell_packages[@]}")
    options=(-DTARVO_SHELL=ON -DTARVO_FETCHER=OFF -DBUILD_TESTING=OFF) ;;
  fetcher)
    packages=("${build_tools[@]}" "${fetcher_packages[@]}")
    options=(-DTARVO_SHELL=OFF -DTARVO_FETCHER=ON -DBUILD_TESTING=OFF) ;;
  all)
    packages=("${build_tools[@]}" "${shell_packages[@]}" "${fetcher_packages[@]}" "${test_packages[@]}")
    options=(-DTARVO_SHELL=ON -DTARVO_FETCHER=ON -DBUILD_TESTING=ON) ;;
  bench)
    packages=("${build_tools[@]}" "${shell_packages[@]}" "${fetcher_packages[@]}" "${test_packages[@]}"
              "${bench_packages[@]}")
    options=(-DTARVO_SHELL=ON -DTARVO_FETCHER=ON -DBUILD_TESTING=ON) ;;
  *)
    echo "setup: unknown set '$set_name' (shell, fetcher, all or bench)" >&2
    exit 2 ;;
esac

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

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${options[@]}" ${CMAKE_ARGS:-} >/dev/null
# Ninja says "ninja: no work to do." of an up-to-date tree even when asked to be quiet.
cmake --build "$build" -j "$(nproc)" -- --quiet | { grep --line-buffered -vx 'ninja: no work to do\.' || true; }
