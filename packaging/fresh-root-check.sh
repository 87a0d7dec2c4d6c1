#!/usr/bin/env bash
# Installs each Debian package in a fresh minimal Debian 12 root, as a new user of it would, and
# runs what was installed: what each install costs (new packages, download, disk), with and
# without Recommends, then `mervane --options BTC` against the local stand-in of the exchange and
# the shell up to its start page under Xvfb. Then the README's removal: what the shell's run left
# in the home folder, and each package purged with what apt installed for it.
#
#   packaging/fresh-root-check.sh [--cache DIR] [--work DIR] [--keep] [--scripts]
#
# With --scripts it also runs the set-up scripts in a fresh root, as a new developer would:
# scripts/run.sh (the packages it names, the shell built, and its one line for a missing
# display), then scripts/setup.sh all and the unit tests there.
#
# Needs root, debootstrap and Debian's mirror (the roots install from it), and on this machine
# python3, openssl, bubblewrap, Xvfb and xdotool. Not a CTest test: it reaches the network and
# takes minutes. The minimal root (debootstrap --variant=minbase bookworm, with its package
# lists) is made once and kept as a tarball in the cache folder (default ~/.cache/tarvo-roots),
# and so are the downloaded archives, which does not change the figures: apt's "Need to get"
# total counts cached archives too.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tarvo-roots
work=
keep=0
scripts=0
while (($#)); do
  case $1 in
    --scripts) scripts=1; shift ;;
    --cache) cache=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) sed -n '2,19p' "$0" >&2; exit 2 ;;
  esac
done
[[ $(id -u) -eq 0 ]] || { echo "fresh-root-check: needs root (chroot, mounts)" >&2; exit 1; }
for tool in debootstrap python3 openssl bwrap Xvfb xdotool unshare cmake cpack; do
  command -v "$tool" >/dev/null || { echo "fresh-root-check: $tool is missing" >&2; exit 1; }
done

mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
port=28443  # the stand-in's port, compiled into this check's build of mervane
mkdir -p "$cache/archives/partial"
work=${work:-$(mktemp -d /tmp/tarvo-fresh-root.XXXXXX)}
mkdir -p "$work"
rm -f "$work/figures.txt"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  ((keep)) || rm -rf --one-file-system "$work"
}
trap cleanup EXIT
say() { printf '%s\n' "$*" >&2; }

# The minimal root, made once.
base=$cache/bookworm-minbase.tar.gz
if [[ ! -f $base ]]; then
  say "== making a minimal bookworm root (once)"
  debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log"
  chroot "$work/base" apt-get update -qq
  tar -C "$work/base" -czf "$base.part" . && mv "$base.part" "$base"
  rm -rf --one-file-system "$work/base"
fi

# The packages, from a Release build whose fetcher asks the stand-in.
say "== building the packages (Release, origin https://127.0.0.1:$port/)"
cmake -S "$here" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DMERVANE_REST_ORIGIN="https://127.0.0.1:$port/" >"$work/configure.log"
cmake --build "$work/build" -j "${JOBS:-6}" >"$work/build.log"
(cd "$work" && cpack -G DEB --config "$work/build/CPackConfig.cmake" -B "$work/debs" >"$work/cpack.log")

new_root() {  # a fresh copy of the minimal root in $root, with /proc and the archive cache
  root=$work/root-$1
  rm -rf --one-file-system "$root"
  mkdir -p "$root"
  tar -C "$root" -xzf "$base"
  mount -t proc proc "$root/proc"; mounted+=("$root/proc")
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  mounted+=("$root/var/cache/apt/archives")
  cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# apt-get's own account of an install: new packages, download total, disk space.
figures() {
  local log=$1 new download disk
  new=$(sed -n 's/.* \([0-9]\+\) newly installed.*/\1/p' "$log")
  download=$(sed -n 's/^Need to get \(.*\) of archives\./\1/p' "$log" | sed 's,.*/,,')
  disk=$(sed -n 's/^After this operation, \(.*\) of additional disk space will be used\./\1/p' "$log")
  printf '%s new packages (ours included), %s download, %s installed\n' "$new" "$download" "$disk"
}

install_case() {  # name package [--no-install-recommends]
  local name=$1 package=$2 deb
  shift 2
  new_root "$name"
  deb=$(basename "$work"/debs/"${package}"_*.deb)
  cp "$work/debs/$deb" "$root/tmp/"
  DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get install -y "$@" "/tmp/$deb" \
    >"$work/install-$name.log" 2>&1 || { cat "$work/install-$name.log" >&2; return 1; }
  printf '%-40s %s\n' "$package ${*:-(with Recommends)}" "$(figures "$work/install-$name.log")" \
    | tee -a "$work/figures.txt"
}

say "== installing each package in a fresh root"
install_case mervane mervane --no-install-recommends
install_case mervane-recommends mervane
install_case tarvodesk tarvodesk --no-install-recommends
install_case tarvodesk-recommends tarvodesk

# The fetcher in its root, against the stand-in on a private loopback, trusting the stand-in's
# throwaway CA through the root's own trust store.
say "== mervane --options BTC in its root"
certs=$work/certs
mkdir -p "$certs" "$work/standin"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=fresh-root-check CA" \
  -keyout "$certs/ca.key" -out "$certs/ca.pem" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout "$certs/host.key" \
  -out "$certs/host.csr" 2>/dev/null
openssl x509 -req -in "$certs/host.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" \
  -CAcreateserial -days 2 -extfile <(printf 'subjectAltName=IP:127.0.0.1\n') \
  -out "$certs/host.pem" 2>/dev/null
root=$work/root-mervane
cp "$certs/ca.pem" "$root/usr/local/share/ca-certificates/fresh-root-check.crt"
chroot "$root" update-ca-certificates >/dev/null 2>&1
printf '[{"instFamily":"BTC-USD","instId":"BTC-USD-250101-100000-C"}]' >"$work/standin/rows"
python3 - "$work/standin" <<'EOF'
import json, sys
rows = open(sys.argv[1] + "/rows").read()
with open(sys.argv[1] + "/body", "w") as f:
    f.write('{"code":"0","msg":"","data":' + rows + '}')
answer = {"status": 200, "body_file": "body"}
routes = {"/api/v5/market/tickers?instType=OPTION&instFamily=BTC-USD": answer,
          "/api/v5/public/opt-summary?instFamily=BTC-USD": answer,
          "/api/v5/market/index-tickers?instId=BTC-USD": answer}
json.dump({"routes": routes}, open(sys.argv[1] + "/script.json", "w"))
EOF
output=$(unshare -n -- bash -c '
  ip link set lo up
  python3 "$1/fetcher/tests/standin.py" --dir "$2" --cert "$3/host.pem" --key "$3/host.key" \
    --port "$4" >"$2/port" &
  standin=$!
  for _ in $(seq 100); do [[ -s $2/port ]] && break; sleep 0.1; done
  chroot "$5" env -i PATH=/usr/bin:/bin mervane --options BTC
  kill $standin' check "$here" "$work/standin" "$certs" "$port" "$root")
printf 'mervane --options BTC: %s\n' "$output" | tee -a "$work/figures.txt"
python3 -c 'import json,sys; d=json.loads(sys.argv[1]); assert sorted(d)==["greeks","index","tickers"], d' \
  "$output" || { say "mervane did not give the three keys"; exit 1; }

# The shell in its root under an Xvfb of this check, on a private loopback and X socket folder.
# bwrap rather than chroot enters the root: WebKit's own sandbox needs user namespaces, which
# the kernel refuses to a chrooted process.
say "== tarvodesk in its root under Xvfb"
root=$work/root-tarvodesk
title="BTCUSDT · 1h · 公开版"
unshare -n -m --propagation private -- bash -c '
  set -e
  ip link set lo up
  mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  Xvfb :5 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 100); do [[ -S /tmp/.X11-unix/X5 ]] && break; sleep 0.1; done
  mkdir -p "$1/root/home"
  bwrap --bind "$1" / --proc /proc --dev /dev --ro-bind /sys /sys --tmpfs /tmp \
    --bind /tmp/.X11-unix /tmp/.X11-unix \
    --setenv HOME /root/home --setenv DISPLAY :5 --setenv PATH /usr/bin:/bin \
    --setenv XDG_RUNTIME_DIR /tmp --setenv LANG C.UTF-8 \
    tarvodesk >"$3/shell.log" 2>&1 &
  shell=$!
  found=
  for _ in $(seq 300); do
    if DISPLAY=:5 xdotool search --name "^$2\$" >/dev/null 2>&1; then found=1; break; fi
    sleep 0.2
  done
  if [[ -n $found ]] && command -v import >/dev/null; then
    DISPLAY=:5 import -window root "$3/tarvodesk.png" 2>/dev/null || true
  fi
  kill $shell 2>/dev/null || true; wait $shell 2>/dev/null || true
  kill $xvfb; wait $xvfb 2>/dev/null || true
  [[ -n $found ]]' check "$root" "$title" "$work" \
  || { say "tarvodesk never showed its start page:"; cat "$work/shell.log" >&2; exit 1; }
printf 'tarvodesk: start page shown ("%s")\n' "$title" | tee -a "$work/figures.txt"

# What the run left in the home folder: only the two folders the README names, whose removal
# empties it again.
home=$root/root/home
left=$(cd "$home" && find . -type f -printf '%P\n' | sort)
printf 'tarvodesk left in the home folder: %s\n' "$(paste -sd ' ' <<<"$left")" \
  | tee -a "$work/figures.txt"
if grep -v -e '^\.config/tarvodesk/' -e '^\.local/share/Tarvo Markets Public/' <<<"$left" \
  | grep -q .; then
  say "tarvodesk left files outside the folders the README names"; exit 1
fi
rm -r "$home/.local/share/Tarvo Markets Public" "$home/.config/tarvodesk"
[[ -z $(find "$home" -type f) ]] || { say "the README's removal left files in the home folder"; exit 1; }

# The README's removal: purging the package and what apt installed for it leaves no file of the
# package and nothing apt would still remove. What stays beyond the minimal root's packages is
# only what that root's own packages want (its apt recommends ca-certificates): none of it is
# marked as asked for, so it stays only for them.
installed_packages() {  # the packages installed in a dpkg status file
  awk '/^Package:/ { p = $2 } /^Status: install ok installed$/ { print p }' "$1" | sort
}
tar -C "$work" -xzf "$base" ./var/lib/dpkg/status --transform 's,.*,base-status,'
removal_case() {  # name package
  local root=$work/root-$1 package=$2 files=() f extra kept
  while read -r f; do
    [[ -d $root$f ]] || files+=("$f")
  done < <(chroot "$root" dpkg-query -L "$package")
  DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get purge -y "$package" \
    >"$work/purge-$1.log" 2>&1 || { cat "$work/purge-$1.log" >&2; exit 1; }
  DEBIAN_FRONTEND=noninteractive chroot "$root" apt-get autoremove --purge -y \
    >>"$work/purge-$1.log" 2>&1 || { cat "$work/purge-$1.log" >&2; exit 1; }
  for f in "${files[@]}" "/usr/share/$package" "/usr/lib/$package" "/usr/share/doc/$package"; do
    [[ ! -e $root$f ]] || { say "$package: $f is left after the purge"; exit 1; }
  done
  chroot "$root" apt-get autoremove -s | grep -q '^Remv ' \
    && { say "$package: apt would still remove packages after autoremove"; exit 1; }
  extra=$(comm -13 <(installed_packages "$work/base-status") \
    <(installed_packages "$root/var/lib/dpkg/status"))
  mapfile -t kept <<<"$extra"
  if [[ -n $extra ]] && chroot "$root" apt-mark showmanual "${kept[@]}" | grep -q .; then
    say "$package: packages left marked as asked for: $extra"; exit 1
  fi
  printf '%s: purge and autoremove leave none of its files; left for the root'"'"'s own packages: %s\n' \
    "$package" "$(paste -sd ' ' <<<"${extra:-nothing}")" | tee -a "$work/figures.txt"
}
say "== the README's removal in each root"
removal_case mervane mervane
removal_case tarvodesk tarvodesk
if ((scripts)); then
  say "== scripts/run.sh, then scripts/setup.sh all, in a fresh root"
  new_root scripts
  mkdir -p "$root/src"
  git -C "$here" archive HEAD | tar -C "$root/src" -x
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root /src/scripts/run.sh \
    >"$work/run-sh.log" 2>&1 && { say "run.sh started a shell without a display"; exit 1; }
  grep -q 'needs a graphical session' "$work/run-sh.log" \
    || { cat "$work/run-sh.log" >&2; say "run.sh did not build and start the shell"; exit 1; }
  printf 'run.sh installed: %s\n' "$(sed -n 's/^setup: installing //p' "$work/run-sh.log")" \
    | tee -a "$work/figures.txt"
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash -c \
    'cd /src && scripts/setup.sh all && ctest --test-dir build -L unit' >"$work/setup-all.log" 2>&1 \
    || { tail -30 "$work/setup-all.log" >&2; say "setup.sh all or the unit tests failed"; exit 1; }
  printf 'setup.sh all added: %s\n' "$(sed -n 's/^setup: installing //p' "$work/setup-all.log")" \
    | tee -a "$work/figures.txt"
  grep 'tests passed' "$work/setup-all.log" | tee -a "$work/figures.txt"
fi
say "== done; figures in $work/figures.txt"
((keep)) && cp "$work/figures.txt" "$cache/figures.txt" || true
